#include "audio/ogg_pages.h"

#include "audio/vorbis_setup.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace platform::audio {

namespace {

constexpr std::size_t PageHeaderBytes = 27;
constexpr std::uint8_t FlagContinued = 0x01;
constexpr std::uint8_t FlagFirst = 0x02;
constexpr std::uint8_t FlagLast = 0x04;
constexpr std::size_t ChecksumAt = 22;
constexpr std::size_t ReadAheadBytes = std::size_t{1} << 16;
// Streams side by side in one file: an audio stream and a few others at most in a real one.
constexpr std::size_t MaxOpenStreams = 16;

// What the decoder gets in place of a comment header: no vendor, no tags, the framing bit.
constexpr std::array<std::uint8_t, 16> EmptyComment{3, 'v', 'o', 'r', 'b', 'i', 's', 0, 0, 0, 0, 0, 0, 0, 0, 1};

std::uint32_t ReadU32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

constexpr std::array<std::uint32_t, 256> MakeChecksumTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t value = i << 24;
        for (int bit = 0; bit < 8; ++bit) {
            value = (value & 0x80000000U) != 0 ? value << 1 ^ 0x04C11DB7U : value << 1;
        }
        table[i] = value;
    }
    return table;
}

// Ogg's CRC-32 of a whole page, its own checksum field counted as zeros.
std::uint32_t PageChecksum(const std::uint8_t* page, std::size_t bytes) {
    static constexpr auto table = MakeChecksumTable();
    std::uint32_t checksum = 0;
    for (std::size_t i = 0; i < bytes; ++i) {
        const std::uint8_t byte = i >= ChecksumAt && i < ChecksumAt + 4 ? 0 : page[i];
        checksum = checksum << 8 ^ table[(checksum >> 24 ^ byte) & 0xFF];
    }
    return checksum;
}

// Whether the first packet of a first page is a Vorbis identification header.
bool StartsVorbisStream(const std::uint8_t* page) {
    const std::uint8_t segments = page[26];
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < segments; ++i) {
        bytes += page[PageHeaderBytes + i];
        if (page[PageHeaderBytes + i] < 255) {
            return bytes >= 7 && std::memcmp(page + PageHeaderBytes + segments, "\x01vorbis", 7) == 0;
        }
    }
    return false;
}

}  // namespace

std::size_t OggPageFilter::Read(void* destination, std::size_t count) {
    auto* out = static_cast<std::uint8_t*>(destination);
    std::size_t done = 0;
    while (done < count) {
        if (pageRead_ == page_.size() && !NextPage()) {
            break;
        }
        const std::size_t piece = std::min(count - done, page_.size() - pageRead_);
        std::memcpy(out + done, page_.data() + pageRead_, piece);
        pageRead_ += piece;
        done += piece;
    }
    return done;
}

bool OggPageFilter::NextPage() {
    page_.clear();
    pageRead_ = 0;
    std::size_t pageBytes = 0;
    if (packetTooLarge_ || damaged_ || !FindPage(pageBytes)) {
        return false;
    }
    if (!TakePage(pageBytes)) {
        page_.clear();  // the page that broke a bound is not passed on
        return false;
    }
    return true;
}

bool OggPageFilter::Fill(std::size_t bytes) {
    while (window_.size() - windowStart_ < bytes && !sourceEnded_) {
        window_.erase(window_.begin(), window_.begin() + static_cast<std::ptrdiff_t>(windowStart_));
        windowStart_ = 0;
        const std::size_t had = window_.size();
        const std::size_t wanted = std::max(bytes - had, ReadAheadBytes);
        window_.resize(had + wanted);
        const std::size_t got = source_.Read(window_.data() + had, wanted);
        window_.resize(had + got);
        if (got < wanted) {
            sourceEnded_ = true;
            // Fewer bytes than the file has: it could not be read to its end.
            damaged_ = damaged_ || source_.Remaining() > 0;
        }
    }
    return window_.size() - windowStart_ >= bytes;
}

// As the library finds its pages: a page where its capture pattern begins and its
// checksum holds; else the search goes on from the next byte. A page cut off by the
// file's end ends the pages, whatever might begin inside it.
bool OggPageFilter::FindPage(std::size_t& pageBytes) {
    for (;;) {
        if (!Fill(PageHeaderBytes)) {
            return false;
        }
        if (std::memcmp(window_.data() + windowStart_, "OggS", 4) == 0) {
            const std::size_t headerBytes = PageHeaderBytes + window_[windowStart_ + 26];
            if (!Fill(headerBytes)) {
                return false;
            }
            std::size_t bytes = headerBytes;
            for (std::size_t i = PageHeaderBytes; i < headerBytes; ++i) {
                bytes += window_[windowStart_ + i];
            }
            if (!Fill(bytes)) {
                return false;
            }
            const std::uint8_t* page = window_.data() + windowStart_;
            if (PageChecksum(page, bytes) == ReadU32(page + ChecksumAt)) {
                pageBytes = bytes;
                return true;
            }
        }
        const std::uint8_t* from = window_.data() + windowStart_ + 1;
        const auto* next = static_cast<const std::uint8_t*>(std::memchr(from, 'O', window_.size() - windowStart_ - 1));
        windowStart_ = next != nullptr ? static_cast<std::size_t>(next - window_.data()) : window_.size();
    }
}

// Follows each Vorbis stream's packets as the library gathers them from its pages: a
// packet goes on over pages while its last lacing value is 255; a page that marks itself
// as continuing one where none is open has those bytes skipped; a page missing in the
// count drops the packet begun before it.
bool OggPageFilter::TakePage(std::size_t pageBytes) {
    const std::uint8_t* page = window_.data() + windowStart_;
    windowStart_ += pageBytes;
    page_.assign(page, page + pageBytes);
    if (page[4] != 0) {
        return true;  // a version that the library takes nothing from
    }
    const std::uint8_t flags = page[5];
    const std::uint32_t serial = ReadU32(page + 14);
    if ((flags & FlagFirst) != 0) {
        streams_.erase(serial);
        if ((flags & FlagContinued) == 0 && StartsVorbisStream(page)) {
            if (streams_.size() >= MaxOpenStreams) {
                damaged_ = true;
                return false;
            }
            streams_.emplace(serial, Stream{});
        }
    }
    const auto found = streams_.find(serial);
    if (found == streams_.end()) {
        return true;
    }
    Stream& stream = found->second;
    // The sequence number as the library reads it, a signed 32-bit value.
    const auto sequence = static_cast<std::int64_t>(static_cast<std::int32_t>(ReadU32(page + 18)));
    if (stream.nextSequence >= 0 && sequence != stream.nextSequence) {
        if (stream.packetsDone < 3) {
            damaged_ = true;  // a header lost: the library would refuse the stream
            return false;
        }
        stream.packetOpen = false;
    }
    stream.nextSequence = sequence + 1;

    const std::uint8_t segments = page[26];
    const std::uint8_t* lacing = page + PageHeaderBytes;
    const std::uint8_t* body = lacing + segments;
    std::vector<std::uint8_t> keptLacing;
    std::vector<std::uint8_t> keptBody;
    std::size_t segment = 0;
    std::size_t offset = 0;
    if ((flags & FlagContinued) != 0 && !stream.packetOpen) {
        for (; segment < segments; ++segment) {
            offset += lacing[segment];
            if (lacing[segment] < 255) {
                ++segment;
                break;
            }
        }
        keptLacing.assign(lacing, lacing + segment);
        keptBody.assign(body, body + offset);
    }
    bool leftOut = false;
    bool firstLeftOut = false;
    for (; segment < segments; ++segment) {
        const std::uint8_t value = lacing[segment];
        if (!stream.packetOpen) {
            stream.packetOpen = true;
            stream.packetBytes = 0;
            stream.packetIsComment =
                stream.packetsDone == 1 && value >= 7 && std::memcmp(body + offset, "\x03vorbis", 7) == 0;
            if (stream.packetIsComment) {
                keptLacing.push_back(static_cast<std::uint8_t>(EmptyComment.size()));
                keptBody.insert(keptBody.end(), EmptyComment.begin(), EmptyComment.end());
            }
        }
        stream.packetBytes += value;
        if (stream.packetIsComment) {
            leftOut = true;
            firstLeftOut = firstLeftOut || segment == 0;
        } else if (stream.packetBytes > MaxVorbisPacketBytes) {
            packetTooLarge_ = true;
            return false;
        } else {
            keptLacing.push_back(value);
            keptBody.insert(keptBody.end(), body + offset, body + offset + value);
            if (stream.packetsDone == 2) {
                stream.setup.insert(stream.setup.end(), body + offset, body + offset + value);
            }
        }
        offset += value;
        if (value < 255 && stream.packetsDone == 2) {
            // Whole: read before the library can have it, which is only with this page.
            const auto codebookBytes = VorbisCodebookBytes(stream.setup);
            std::vector<std::uint8_t>().swap(stream.setup);
            if (!codebookBytes) {
                damaged_ = true;
                return false;
            }
            if (*codebookBytes > MaxVorbisCodebookBytes) {
                packetTooLarge_ = true;
                return false;
            }
        }
        if (value < 255) {
            stream.packetOpen = false;
            stream.packetsDone = std::min(stream.packetsDone + 1, 3);
        }
    }
    if ((flags & FlagLast) != 0) {
        streams_.erase(found);
    }
    if (!leftOut) {
        return true;  // nothing left out: the page as it was
    }
    // The page without the comment's bytes. Its first bytes now begin a packet where the
    // comment's went on, and it keeps its number, so the pages after it follow on unchanged.
    page_.resize(PageHeaderBytes);
    if (firstLeftOut) {
        page_[5] = static_cast<std::uint8_t>(flags & ~FlagContinued);
    }
    page_[26] = static_cast<std::uint8_t>(keptLacing.size());
    page_.insert(page_.end(), keptLacing.begin(), keptLacing.end());
    page_.insert(page_.end(), keptBody.begin(), keptBody.end());
    const std::uint32_t checksum = PageChecksum(page_.data(), page_.size());
    for (std::size_t i = 0; i < 4; ++i) {
        page_[ChecksumAt + i] = static_cast<std::uint8_t>(checksum >> (8 * i));
    }
    return true;
}

}  // namespace platform::audio

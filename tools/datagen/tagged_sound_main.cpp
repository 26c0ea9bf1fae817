// murukuno_tagged_sound: a copy of a sound file that carries a tag of a chosen size, for
// the memory tests (e2e).
//
//   murukuno_tagged_sound IN OUT BYTES
//       IN an Ogg Vorbis file: OUT is the same sound whose comment header holds one tag of
//       BYTES bytes (its packets paged anew; the pages of the headers end before the sound's).
//       IN an MP3 file: OUT is IN behind an ID3v2.3 tag with one TXXX frame of BYTES bytes.

#include <ogg/ogg.h>

#include <algorithm>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("cannot write " + path);
}

void PutLittleEndian(Bytes& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// A Vorbis comment header with no vendor and one tag of `tagBytes` bytes.
Bytes CommentHeader(std::size_t tagBytes) {
    const std::string name = "COMMENT=";
    tagBytes = std::max(tagBytes, name.size());
    Bytes out{3, 'v', 'o', 'r', 'b', 'i', 's'};
    PutLittleEndian(out, 0);
    PutLittleEndian(out, 1);
    PutLittleEndian(out, static_cast<std::uint32_t>(tagBytes));
    out.insert(out.end(), name.begin(), name.end());
    out.resize(out.size() + tagBytes - name.size(), 'x');
    out.push_back(1);  // the framing bit
    return out;
}

// The libogg states of one copy, released in reverse order.
class OggCopy {
public:
    OggCopy() { ogg_sync_init(&sync_); }
    ~OggCopy() {
        if (inOpen_) ogg_stream_clear(&in_);
        if (outOpen_) ogg_stream_clear(&out_);
        ogg_sync_clear(&sync_);
    }
    OggCopy(const OggCopy&) = delete;
    OggCopy& operator=(const OggCopy&) = delete;

    Bytes Tagged(const Bytes& file, std::size_t tagBytes) {
        Bytes comment = CommentHeader(tagBytes);  // laid out here: libvorbis writes one a bit at a time
        char* buffer = ogg_sync_buffer(&sync_, static_cast<long>(file.size()));
        std::memcpy(buffer, file.data(), file.size());
        ogg_sync_wrote(&sync_, static_cast<long>(file.size()));
        ogg_page page;
        int packets = 0;
        while (ogg_sync_pageout(&sync_, &page) == 1) {
            if (!inOpen_) {
                ogg_stream_init(&in_, ogg_page_serialno(&page));
                ogg_stream_init(&out_, ogg_page_serialno(&page));
                inOpen_ = outOpen_ = true;
            }
            if (ogg_page_serialno(&page) != in_.serialno) throw std::runtime_error("more than one stream");
            ogg_stream_pagein(&in_, &page);
            ogg_packet packet;
            while (ogg_stream_packetout(&in_, &packet) == 1) {
                if (packets == 1) {
                    packet.packet = comment.data();
                    packet.bytes = static_cast<long>(comment.size());
                }
                ogg_stream_packetin(&out_, &packet);
                if (++packets == 3) {
                    while (ogg_stream_flush(&out_, &page) != 0) Append(page);
                }
                while (ogg_stream_pageout(&out_, &page) != 0) Append(page);
            }
        }
        if (packets < 4) throw std::runtime_error("not an Ogg Vorbis file");
        while (ogg_stream_flush(&out_, &page) != 0) Append(page);
        return std::move(bytes_);
    }

private:
    void Append(const ogg_page& page) {
        bytes_.insert(bytes_.end(), page.header, page.header + page.header_len);
        bytes_.insert(bytes_.end(), page.body, page.body + page.body_len);
    }

    ogg_sync_state sync_{};
    ogg_stream_state in_{};
    ogg_stream_state out_{};
    bool inOpen_ = false;
    bool outOpen_ = false;
    Bytes bytes_;
};

void PutBigEndian(Bytes& out, std::uint32_t value, int bitsPerByte) {
    const std::uint32_t mask = (1U << bitsPerByte) - 1;
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(value >> (bitsPerByte * i) & mask));
}

Bytes WithId3Tag(const Bytes& mp3, std::size_t tagBytes) {
    const std::string description = "comment";
    const std::size_t frameBody = 1 + description.size() + 1 + tagBytes;
    if (frameBody + 10 >= std::size_t{1} << 28) throw std::runtime_error("larger than an ID3v2 tag can be");
    Bytes out{'I', 'D', '3', 3, 0, 0};
    PutBigEndian(out, static_cast<std::uint32_t>(frameBody + 10), 7);  // the tag's size, 7 bits a byte
    out.insert(out.end(), {'T', 'X', 'X', 'X'});
    PutBigEndian(out, static_cast<std::uint32_t>(frameBody), 8);
    out.insert(out.end(), {0, 0, 0});  // flags; ISO-8859-1 text
    out.insert(out.end(), description.begin(), description.end());
    out.push_back(0);
    out.resize(out.size() + tagBytes, 'x');
    out.insert(out.end(), mp3.begin(), mp3.end());
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: murukuno_tagged_sound IN OUT BYTES\n");
        return 2;
    }
    try {
        const Bytes in = ReadFile(argv[1]);
        const std::size_t tagBytes = std::stoull(argv[3]);
        if (in.size() >= 4 && std::memcmp(in.data(), "OggS", 4) == 0) {
            OggCopy copy;
            WriteFile(argv[2], copy.Tagged(in, tagBytes));
        } else {
            WriteFile(argv[2], WithId3Tag(in, tagBytes));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "murukuno_tagged_sound: %s\n", error.what());
        return 1;
    }
    return 0;
}

// The pages of an Ogg file as the Vorbis decoder is given them. A Vorbis stream's comment
// header holds only tags, yet the library would gather it whole and then copy every tag
// (a file may carry one of a hundred megabytes): the decoder is handed an empty comment
// header in its place instead. Every other packet of a Vorbis stream, and the codebooks
// that its setup header makes the library unpack, are held to bounds that no real file
// comes near, so that what the library gathers and unpacks stays small whatever the file
// says: it does not check those allocations, and would crash where one fails. Bytes between pages, and pages whose
// checksum fails, are left out: the library would skip them too, and so it sees exactly the pages read here, in the
// same order, with nothing else that it could take for a page.
#pragma once

#include "audio/sound_input.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace platform::audio {

// The largest Vorbis packet, other than a comment header, that is passed on. An audio packet
// of the largest block at the highest rate and quality takes some tens of kilobytes, a setup
// header a few.
inline constexpr std::size_t MaxVorbisPacketBytes = std::size_t{1} << 20;
// The most that a setup header's codebooks may take once unpacked: the encoder's own take
// at most a quarter of a megabyte, at any rate and quality.
inline constexpr std::uint64_t MaxVorbisCodebookBytes = std::uint64_t{8} << 20;

class OggPageFilter {
public:
    // Reads `source` from its position on, once, front to back.
    explicit OggPageFilter(SoundInput& source) : source_(source) {}
    OggPageFilter(const OggPageFilter&) = delete;
    OggPageFilter& operator=(const OggPageFilter&) = delete;

    // Copies up to `count` bytes of the filtered pages; fewer only at their end.
    std::size_t Read(void* destination, std::size_t count);

    // The file held a Vorbis packet, or codebooks, past the bound; what was read before it
    // is all there is.
    bool PacketTooLarge() const { return packetTooLarge_; }
    // The file's pages broke off inside a Vorbis stream's headers, its third header was no
    // setup header, or it opened more streams at once than any real file has: it ended there.
    bool Damaged() const { return damaged_; }

private:
    // What the library has gathered of one Vorbis stream, page by page.
    struct Stream {
        std::int64_t nextSequence = -1;   // -1: any
        std::size_t packetBytes = 0;      // of the packet begun on an earlier page
        bool packetOpen = false;          // a packet goes on past the last page
        bool packetIsComment = false;     // that packet is the comment header, left out
        int packetsDone = 0;              // complete packets so far, up to the three headers
        std::vector<std::uint8_t> setup;  // the setup header so far
    };

    // The next page for the output in page_, false at the end.
    bool NextPage();
    // Finds the next page of the source whose checksum holds; its bytes are then at the
    // window's start.
    bool FindPage(std::size_t& pageBytes);
    // Makes the window hold at least `bytes` from its start, where the source has them.
    bool Fill(std::size_t bytes);
    // Passes the page at the window's start on to page_, as it is or without its comment.
    bool TakePage(std::size_t pageBytes);

    SoundInput& source_;
    std::vector<std::uint8_t> window_;  // source bytes not yet taken, from windowStart_ on
    std::size_t windowStart_ = 0;
    bool sourceEnded_ = false;
    std::vector<std::uint8_t> page_;  // the page being read out
    std::size_t pageRead_ = 0;
    std::map<std::uint32_t, Stream> streams_;  // the open Vorbis streams, by serial number
    bool packetTooLarge_ = false;
    bool damaged_ = false;
};

}  // namespace platform::audio

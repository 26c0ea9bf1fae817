// Ogg Vorbis through libvorbisfile, reading the decoder's input through the page filter:
// front to back, without seeking, so that the library meets no page that the filter did not
// pass on.
#include "audio/convert.h"
#include "audio/decode.h"
#include "audio/ogg_pages.h"

#include <vorbis/vorbisfile.h>

#include <cerrno>

namespace platform::audio {

namespace {

std::size_t ReadPages(void* destination, std::size_t size, std::size_t count, void* source) {
    if (size == 0) {
        return 0;
    }
    // The library takes no bytes with errno set for a failed read, not for the end.
    errno = 0;
    return static_cast<OggPageFilter*>(source)->Read(destination, size * count) / size;
}

class VorbisFile {
public:
    explicit VorbisFile(OggPageFilter& pages) {
        const ov_callbacks callbacks{ReadPages, nullptr, nullptr, nullptr};
        open_ = ov_open_callbacks(&pages, &file_, nullptr, 0, callbacks) == 0;
    }
    ~VorbisFile() {
        if (open_) {
            ov_clear(&file_);
        }
    }
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;

    bool IsOpen() const { return open_; }
    OggVorbis_File* Get() { return &file_; }

private:
    OggVorbis_File file_{};
    bool open_ = false;
};

std::optional<PcmSound> Decode(OggPageFilter& pages, SoundMemoryShare& memory, SoundLoadResult* failure) {
    VorbisFile vorbis(pages);
    if (!vorbis.IsOpen()) {
        return std::nullopt;
    }
    PcmBuilder builder(memory);
    std::unique_ptr<PcmConverter> converter;
    int converterChannels = 0;
    long converterRate = 0;
    char buffer[16384];
    int link = -1;
    for (;;) {
        const long got = ov_read(vorbis.Get(), buffer, sizeof buffer, 0, 2, 1, &link);
        if (got == 0) {
            break;
        }
        if (got == OV_HOLE) {
            continue;  // a gap in the stream: the pages after it still decode
        }
        if (got < 0) {
            return std::nullopt;
        }
        // A chained file may change rate or channels from one link to the next.
        const vorbis_info* info = ov_info(vorbis.Get(), link);
        if (info == nullptr) {
            return std::nullopt;
        }
        if (!converter || info->channels != converterChannels || info->rate != converterRate) {
            if (converter && !converter->Finish()) {
                return std::nullopt;
            }
            if (info->rate < MinSourceRate || info->rate > MaxSourceRate || info->channels < 1 ||
                info->channels > MaxSourceChannels) {
                return Refuse(failure, SoundLoadResult::UnsupportedFormat);
            }
            converter = PcmConverter::Create(AUDIO_S16LSB, info->channels, static_cast<int>(info->rate), builder);
            if (!converter) {
                return std::nullopt;
            }
            converterChannels = info->channels;
            converterRate = info->rate;
        }
        if (!converter->Put(buffer, static_cast<std::size_t>(got))) {
            return converter->TooLong() ? Refuse(failure, SoundLoadResult::TooLong) : std::nullopt;
        }
    }
    if (!converter || !converter->Finish()) {
        return std::nullopt;
    }
    return builder.Build();
}

}  // namespace

std::optional<PcmSound> DecodeVorbis(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure) {
    if (!file.Seek(0, SEEK_SET)) {
        return std::nullopt;
    }
    OggPageFilter pages(file);
    auto sound = Decode(pages, memory, failure);
    // Where the filter stopped, the library saw an end that the file does not have.
    if (pages.PacketTooLarge()) {
        return Refuse(failure, SoundLoadResult::PacketTooLarge);
    }
    if (pages.Damaged()) {
        return std::nullopt;
    }
    return sound;
}

}  // namespace platform::audio

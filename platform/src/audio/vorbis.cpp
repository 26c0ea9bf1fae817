// Ogg Vorbis through libvorbisfile, reading from the decoder's input.
#include "audio/convert.h"
#include "audio/decode.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>

namespace platform::audio {

namespace {

std::size_t ReadInput(void* destination, std::size_t size, std::size_t count, void* source) {
    auto& input = *static_cast<SoundInput*>(source);
    if (size == 0) {
        return 0;
    }
    const std::uint64_t whole = std::min<std::uint64_t>(count, input.Remaining() / size);
    return input.Read(destination, static_cast<std::size_t>(whole) * size) / size;
}

int SeekInput(void* source, ogg_int64_t offset, int origin) {
    return static_cast<SoundInput*>(source)->Seek(offset, origin) ? 0 : -1;
}

long TellInput(void* source) { return static_cast<long>(static_cast<SoundInput*>(source)->Position()); }

class VorbisFile {
public:
    explicit VorbisFile(SoundInput& input) {
        const ov_callbacks callbacks{ReadInput, SeekInput, nullptr, TellInput};
        open_ = input.Seek(0, SEEK_SET) && ov_open_callbacks(&input, &file_, nullptr, 0, callbacks) == 0;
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

}  // namespace

std::optional<PcmSound> DecodeVorbis(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure) {
    VorbisFile vorbis(file);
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

}  // namespace platform::audio

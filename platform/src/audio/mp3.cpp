// MPEG audio (MP3) through libmpg123, with its reader replaced by one over the decoder's
// input, so that it knows where the file ends and decodes the last frame too.
#include "audio/convert.h"
#include "audio/decode.h"

#include <mpg123.h>

#include <sys/types.h>

#include <memory>
#include <mutex>

namespace platform::audio {

namespace {

ssize_t ReadInput(void* source, void* destination, std::size_t count) {
    return static_cast<ssize_t>(static_cast<SoundInput*>(source)->Read(destination, count));
}

off_t SeekInput(void* source, off_t offset, int origin) {
    auto& input = *static_cast<SoundInput*>(source);
    return input.Seek(offset, origin) ? static_cast<off_t>(input.Position()) : -1;
}

struct HandleDeleter {
    void operator()(mpg123_handle* handle) const {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

std::unique_ptr<mpg123_handle, HandleDeleter> OpenDecoder(SoundInput& input) {
    static std::once_flag libraryReady;
    std::call_once(libraryReady, [] { mpg123_init(); });

    int error = MPG123_OK;
    std::unique_ptr<mpg123_handle, HandleDeleter> handle(mpg123_new(nullptr, &error));
    if (!handle) {
        return nullptr;
    }
    // Keep corrupt files from writing to stderr; pass over ID3v2 tags by their size, unread,
    // whatever they hold; take any rate, 16-bit only.
    mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_SKIP_ID3V2, 0.0);
    mpg123_format_none(handle.get());
    const long* rates = nullptr;
    std::size_t rateCount = 0;
    mpg123_rates(&rates, &rateCount);
    for (std::size_t i = 0; i < rateCount; ++i) {
        mpg123_format(handle.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    if (!input.Seek(0, SEEK_SET) ||
        mpg123_replace_reader_handle(handle.get(), ReadInput, SeekInput, nullptr) != MPG123_OK ||
        mpg123_open_handle(handle.get(), &input) != MPG123_OK) {
        return nullptr;
    }
    return handle;
}

}  // namespace

std::optional<PcmSound> DecodeMp3(SoundInput& file, SoundMemoryShare& memory, SoundLoadResult* failure) {
    const auto decoder = OpenDecoder(file);
    if (!decoder) {
        return std::nullopt;
    }
    // A file whose LAME/Xing tag claims more than the kit plays is refused before anything
    // is built. Nothing is reserved on the claim's word: the sound grows as it decodes.
    const off_t length = mpg123_length(decoder.get());
    long firstRate = 0;
    int firstChannels = 0;
    int firstEncoding = 0;
    // (getformat2 with 0 leaves the new-format notice for the loop below.)
    if (length > 0 && mpg123_getformat2(decoder.get(), &firstRate, &firstChannels, &firstEncoding, 0) == MPG123_OK &&
        firstRate > 0) {
        const std::uint64_t frames =
            static_cast<std::uint64_t>(length) * OutputRate / static_cast<std::uint64_t>(firstRate);
        if (frames > MaxSoundFrames) {
            return Refuse(failure, SoundLoadResult::TooLong);
        }
    }
    PcmBuilder builder(memory);
    std::unique_ptr<PcmConverter> converter;
    unsigned char buffer[32768];
    for (;;) {
        std::size_t done = 0;
        const int result = mpg123_read(decoder.get(), buffer, sizeof buffer, &done);
        if (result == MPG123_NEW_FORMAT) {
            long rate = 0;
            int channels = 0;
            int encoding = 0;
            if (mpg123_getformat(decoder.get(), &rate, &channels, &encoding) != MPG123_OK ||
                encoding != MPG123_ENC_SIGNED_16 || (converter && !converter->Finish())) {
                return std::nullopt;
            }
            converter = PcmConverter::Create(AUDIO_S16SYS, channels, static_cast<int>(rate), builder);
            if (!converter) {
                return std::nullopt;
            }
        }
        if (done > 0 && !converter) {
            return std::nullopt;
        }
        if (done > 0 && !converter->Put(buffer, done)) {
            return converter->TooLong() ? Refuse(failure, SoundLoadResult::TooLong) : std::nullopt;
        }
        if (result == MPG123_DONE) {
            break;
        }
        if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
            return std::nullopt;
        }
    }
    // A file in which no frame decoded is not an MP3, whatever its first bytes said.
    if (!converter || !converter->Finish() || builder.Size() == 0) {
        return std::nullopt;
    }
    return builder.Build();
}

}  // namespace platform::audio

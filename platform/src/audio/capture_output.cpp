// The headless sound capture: what the mixer would send to the device, written to a WAV
// file one main-loop pass at a time, so that a run's sound is as repeatable as its pictures.
#include "audio/output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <limits>
#include <optional>
#include <vector>

#include "files/descriptor.h"

namespace platform::audio {

namespace {

constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t FrameBytes = OutputChannels * sizeof(std::int16_t);

void PutLe(std::array<char, HeaderBytes>& header, std::size_t at, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        header[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFFu);
    }
}

// A canonical 16-bit PCM header for `dataBytes` of samples at the output rate.
std::array<char, HeaderBytes> WavHeader(std::uint32_t dataBytes) {
    std::array<char, HeaderBytes> header{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' '};
    PutLe(header, 4, 36 + dataBytes, 4);
    PutLe(header, 16, 16, 4);  // the size of the format chunk
    PutLe(header, 20, 1, 2);   // integer PCM
    PutLe(header, 22, OutputChannels, 2);
    PutLe(header, 24, OutputRate, 4);
    PutLe(header, 28, OutputRate * FrameBytes, 4);
    PutLe(header, 32, FrameBytes, 2);
    PutLe(header, 34, 16, 2);
    header[36] = 'd';
    header[37] = 'a';
    header[38] = 't';
    header[39] = 'a';
    PutLe(header, 40, dataBytes, 4);
    return header;
}

// Writes at the file's position, or at the offset `at` when one is given.
bool WriteAll(int fd, const char* data, std::size_t size, std::optional<off_t> at = std::nullopt) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t written = at ? ::pwrite(fd, data + done, size - done, *at + static_cast<off_t>(done))
                                   : ::write(fd, data + done, size - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// The capture's file, and what it takes to remove it again should the capture fail: only
// a file that this run created itself is ever removed, found by its name in the folder it
// was created in and only while that name still leads to the very same file. A name that
// was there before (the player's file, a link to one, a second link of one) is written to
// as asked but left in place.
struct CaptureFile {
    Descriptor fd;
    Descriptor folder;  // open only for a file this run created
    std::string name;   // its name in that folder
    dev_t device = 0;
    ino_t inode = 0;
    bool regular = false;

    // Whether the file was removed.
    bool RemoveIfOurs() const {
        struct stat atName {};
        if (!folder.valid() || ::fstatat(folder.get(), name.c_str(), &atName, AT_SYMLINK_NOFOLLOW) != 0 ||
            atName.st_dev != device || atName.st_ino != inode) {
            return false;
        }
        return ::unlinkat(folder.get(), name.c_str(), 0) == 0;
    }
};

std::optional<CaptureFile> OpenCaptureFile(const std::filesystem::path& path) {
    CaptureFile file;
    const std::filesystem::path parent = path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    file.folder.Reset(::open(parent.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    file.name = path.filename().string();
    if (!file.folder.valid() || file.name.empty()) return std::nullopt;
    file.fd.Reset(::openat(file.folder.get(), file.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (!file.fd.valid() && errno == EEXIST) {
        // Something is at the name already (a link that leads nowhere yet, too): written
        // through as asked, but never ours to remove.
        file.fd.Reset(::openat(file.folder.get(), file.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
        file.folder.Close();
    }
    struct stat opened {};
    if (!file.fd.valid() || ::fstat(file.fd.get(), &opened) != 0) return std::nullopt;
    file.device = opened.st_dev;
    file.inode = opened.st_ino;
    file.regular = S_ISREG(opened.st_mode);
    return file;
}

class CaptureOutput final : public AudioOutput {
public:
    CaptureOutput(Mixer& mixer, CaptureFile file, std::filesystem::path path)
        : mixer_(mixer), file_(std::move(file)), path_(std::move(path)), pass_(PassFrames * OutputChannels) {}

    ~CaptureOutput() override { Close(); }
    CaptureOutput(const CaptureOutput&) = delete;
    CaptureOutput& operator=(const CaptureOutput&) = delete;

    void Sync() override {}  // sound moves on with the passes, not with the clock

    void EndPass() override {
        mixer_.Render(pass_.data(), PassFrames);
        // A WAV file holds at most 4 GiB of samples (over six hours); past that, time
        // still moves on but nothing more is written.
        constexpr std::uint32_t passBytes = PassFrames * FrameBytes;
        if (failed_ || !file_.fd.valid() ||
            dataBytes_ > std::numeric_limits<std::uint32_t>::max() - HeaderBytes - passBytes) {
            return;
        }
        // The header goes out with the first samples, so that a file that takes nothing
        // (a full device) fails the run as every later write would, not its start.
        const std::array<char, HeaderBytes> header = WavHeader(0);
        if ((dataBytes_ == 0 && !WriteAll(file_.fd.get(), header.data(), header.size())) ||
            !WriteAll(file_.fd.get(), reinterpret_cast<const char*>(pass_.data()), passBytes)) {
            failed_ = true;
            return;
        }
        dataBytes_ += passBytes;
    }

    bool Failed() const override { return failed_; }

    bool Close() override {
        if (!file_.fd.valid()) return !failed_;
        // The sizes are known only now; until here the header says "no samples".
        const std::array<char, HeaderBytes> header = WavHeader(dataBytes_);
        if (!failed_ && !WriteAll(file_.fd.get(), header.data(), header.size(), 0)) failed_ = true;
        if (!failed_ && !file_.fd.Close()) failed_ = true;
        if (failed_) {
            // A cut-off capture would pass for a short one: none of ours is left behind,
            // and one that is not ours to remove is said to be incomplete.
            const bool removed = file_.RemoveIfOurs();
            file_.fd.Close();
            std::fprintf(stderr, "murukuno: could not write the sound capture '%s'%s\n", path_.string().c_str(),
                         removed || !file_.regular ? "" : "; it is left there incomplete");
        }
        return !failed_;
    }

private:
    Mixer& mixer_;
    CaptureFile file_;
    std::filesystem::path path_;
    std::vector<std::int16_t> pass_;
    std::uint32_t dataBytes_ = 0;
    bool failed_ = false;
};

}  // namespace

std::unique_ptr<AudioOutput> OpenCaptureOutput(Mixer& mixer, const std::filesystem::path& path, std::string& error) {
    std::optional<CaptureFile> file = OpenCaptureFile(path);
    if (!file) {
        error = "MURUKUNO_AUDIO_CAPTURE: cannot write '" + path.string() + "'";
        return nullptr;
    }
    return std::make_unique<CaptureOutput>(mixer, std::move(*file), path);
}

}  // namespace platform::audio

// The kit's plain-file reader. Every read takes its offset when it is issued, so the
// position and the end flag belong to the caller's thread alone; an asynchronous reader
// only moves the bytes, in the order the reads were issued.
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>

#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/win_path.h"

namespace {

std::atomic<int> liveDiskFiles{0};

struct PendingRead {
    void* buffer;
    std::size_t byteCount;
    std::int64_t offset;
};

// Reads all it can; a file that shrank since it was opened leaves the rest untouched.
void ReadFully(int descriptor, const PendingRead& read) {
    auto* out = static_cast<char*>(read.buffer);
    std::size_t done = 0;
    while (done < read.byteCount) {
        const ssize_t got = pread(descriptor, out + done, read.byteCount - done,
                                  static_cast<off_t>(read.offset + static_cast<std::int64_t>(done)));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        done += static_cast<std::size_t>(got);
    }
}

// The reader only waits and reads: a small stack keeps its address space, which a memory
// limit counts whole whether or not it is touched, free for the sounds and pictures.
constexpr std::size_t ReaderStackBytes = std::size_t{256} << 10;

class ReaderThread {
public:
    // Throws std::system_error when no thread can be started.
    explicit ReaderThread(int descriptor) : descriptor_(descriptor) {
        pthread_attr_t attributes;
        int error = pthread_attr_init(&attributes);
        if (error == 0) {
            error = pthread_attr_setstacksize(&attributes, ReaderStackBytes);
            if (error == 0) {
                error = pthread_create(&thread_, &attributes, Start, this);
            }
            pthread_attr_destroy(&attributes);
        }
        if (error != 0) {
            throw std::system_error(error, std::generic_category(), "the reader thread");
        }
    }

    ReaderThread(const ReaderThread&) = delete;
    ReaderThread& operator=(const ReaderThread&) = delete;

    // Carries out what is still queued, then ends the thread.
    ~ReaderThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        pthread_join(thread_, nullptr);
    }

    void Issue(const PendingRead& read) {
        {
            std::lock_guard lock(mutex_);
            DropTaken();
            queue_.push_back(read);
        }
        wake_.notify_one();
    }

    bool Idle() {
        std::lock_guard lock(mutex_);
        DropTaken();
        return queue_.size() == taken_ && !busy_;
    }

private:
    static void* Start(void* self) {
        static_cast<ReaderThread*>(self)->Run();
        return nullptr;
    }

    // The reader thread never allocates nor frees: its first malloc or free would reserve
    // an arena of its own, 64 MiB of address space. The reads it has taken are dropped
    // from the queue by the issuing thread.
    void DropTaken() {
        for (; taken_ > (busy_ ? 1u : 0u); --taken_) {
            queue_.pop_front();
        }
    }

    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stopping_ || queue_.size() > taken_; });
            if (queue_.size() == taken_) {
                return;  // stopping, and nothing left to do
            }
            const PendingRead read = queue_[taken_++];
            busy_ = true;
            lock.unlock();
            ReadFully(descriptor_, read);
            lock.lock();
            busy_ = false;
        }
    }

    int descriptor_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<PendingRead> queue_;
    std::size_t taken_ = 0;  // reads at the queue's front that the thread has taken
    bool busy_ = false;
    bool stopping_ = false;
    pthread_t thread_{};
};

}  // namespace

struct DiskFile {
    DiskFile(int fd, std::int64_t fileSize) : descriptor(fd), size(fileSize) { ++liveDiskFiles; }
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;
    ~DiskFile() {
        reader.reset();  // joins the thread before the descriptor goes away
        close(descriptor);
        --liveDiskFiles;
    }

    int descriptor;
    std::int64_t size;
    std::int64_t position = 0;
    bool atEnd = false;
    std::unique_ptr<ReaderThread> reader;  // asynchronous readers only
};

DiskFile* OpenDiskFile(const char* path, int /*useCache*/, int /*reserved*/, int async) {
    if (path == nullptr) {
        return nullptr;
    }
    const std::string host = platform::ToHostPath(path);
    if (host.empty()) {
        return nullptr;
    }
    // Non-blocking, so that opening a named pipe does not wait for a writer before the
    // type check below can refuse it; reads of a regular file never wait either way.
    const int descriptor = open(host.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
        return nullptr;
    }
    struct stat info {};
    if (fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(descriptor);  // directories, pipes and devices are no data files
        return nullptr;
    }
    auto file = std::make_unique<DiskFile>(descriptor, static_cast<std::int64_t>(info.st_size));
    if (async != 0) {
        // Without a thread to spare the reads are done as they are issued: slower to issue,
        // but the file reads the same and is idle at once.
        try {
            file->reader = std::make_unique<ReaderThread>(descriptor);
        } catch (const std::system_error&) {
            KitLog("OpenDiskFile: no reader thread could be started; reading as the reads are issued\n");
        } catch (const std::bad_alloc&) {
            KitLog("OpenDiskFile: no memory for a reader thread; reading as the reads are issued\n");
        }
    }
    return file.release();
}

int CloseDiskFile(DiskFile* file) {
    if (file == nullptr) {
        return -1;
    }
    std::unique_ptr<DiskFile> owner(file);
    return 0;
}

std::int64_t TellDiskFile(DiskFile* file) { return file == nullptr ? -1 : file->position; }

int SeekDiskFile(DiskFile* file, std::int64_t offset, int origin) {
    if (file == nullptr) {
        return -1;
    }
    std::int64_t base = 0;
    switch (origin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = file->position;
        break;
    case 2:
        base = file->size;
        break;
    default:
        return -1;
    }
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset)) {
        return -1;
    }
    file->position = base + offset;
    file->atEnd = false;
    return 0;
}

std::size_t ReadDiskFile(void* buffer, std::size_t itemSize, std::size_t itemCount, DiskFile* file) {
    if (file == nullptr || buffer == nullptr || itemSize == 0 || itemCount == 0) {
        return 0;
    }
    const std::int64_t remaining = file->size > file->position ? file->size - file->position : 0;
    const std::size_t wholeItems = std::min(itemCount, static_cast<std::size_t>(remaining) / itemSize);
    if (wholeItems == 0) {
        file->atEnd = true;
        return 0;
    }
    const PendingRead read{buffer, wholeItems * itemSize, file->position};
    file->position += static_cast<std::int64_t>(read.byteCount);
    if (file->reader) {
        file->reader->Issue(read);
    } else {
        ReadFully(file->descriptor, read);
    }
    return wholeItems;
}

int IsDiskFileEof(DiskFile* file) {
    if (file == nullptr) {
        return -1;
    }
    return file->atEnd ? -1 : 0;
}

int IsDiskFileIdle(DiskFile* file) {
    if (file == nullptr) {
        return -1;
    }
    return (!file->reader || file->reader->Idle()) ? 1 : 0;
}

namespace platform::inspect {

int LiveDiskFileCount() { return liveDiskFiles.load(); }

}  // namespace platform::inspect

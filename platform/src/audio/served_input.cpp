#include "audio/served_input.h"

namespace platform::audio {

std::size_t ReadService::Read(DataFileReader& file, std::uint64_t offset, void* destination, std::size_t count) {
    if (std::this_thread::get_id() == loadingThread_) {
        return file.ReadAt(offset, destination, count);
    }
    Request request{&file, offset, destination, count};
    std::unique_lock lock(mutex_);
    pending_.push_back(&request);
    requested_.notify_one();
    served_.wait(lock, [&] { return request.served; });
    return request.got;
}

void ReadService::ServeUntilDone(int workers) {
    std::unique_lock lock(mutex_);
    for (;;) {
        requested_.wait(lock, [&] { return !pending_.empty() || done_ >= workers; });
        if (pending_.empty()) {
            return;
        }
        Request* request = pending_.front();
        pending_.pop_front();
        // The file layer is used by this thread alone, so the lock need not be held for it.
        lock.unlock();
        const std::size_t got = request->file->ReadAt(request->offset, request->destination, request->count);
        lock.lock();
        request->got = got;
        request->served = true;
        served_.notify_all();
    }
}

void ReadService::Done() {
    const std::lock_guard lock(mutex_);
    ++done_;
    requested_.notify_one();
}

}  // namespace platform::audio

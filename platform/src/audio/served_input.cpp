/*
 * Reads for the decode threads are carried out on the loading thread. A decode thread's
 * ReadService::Read or Rest puts a pointer to a Request on its own stack into the shared queue
 * under the mutex and waits on served_. ServeUntilDone, on the loading thread, takes requests in
 * order, makes them through the file layer with the lock released, then records the result and
 * wakes the waiters. Done counts finished workers, which ends the serving loop once the queue is
 * also empty. ServedInput sits on top, serving small reads from a 64 KiB piece read ahead.
 */
#include "audio/served_input.h"

#include <algorithm>
#include <cstring>

namespace platform::audio {

namespace {

constexpr std::size_t ReadAheadBytes = std::size_t{64} << 10;

}  // namespace

std::size_t ReadService::Read(DataFileReader& file, std::uint64_t offset, void* destination, std::size_t count) {
    Request request{&file, offset, destination, count};
    return Serve(request);
}

void ReadService::Rest(DataFileReader& file) {
    Request request{&file, 0, nullptr, 0};
    request.rest = true;
    Serve(request);
}

std::size_t ReadService::Serve(Request& request) {
    if (std::this_thread::get_id() == loadingThread_) {
        return Carry(request);
    }
    std::unique_lock lock(mutex_);
    pending_.push_back(&request);
    requested_.notify_one();
    // The request lives on the caller's stack, and it stays valid because this waits until served
    // is set; served_ is notified to all, since several workers may be waiting at once.
    served_.wait(lock, [&] { return request.served; });
    return request.got;
}

std::size_t ReadService::Carry(const Request& request) {
    if (request.rest) {
        request.file->Rest();
        return 0;
    }
    return request.file->ReadAt(request.offset, request.destination, request.count);
}

void ReadService::ServeUntilDone(int workers) {
    std::unique_lock lock(mutex_);
    for (;;) {
        requested_.wait(lock, [&] { return !pending_.empty() || done_ >= workers; });
        // Reached only when done_ has reached workers and nothing is queued: requests queued
        // before the last Done are still served first.
        if (pending_.empty()) {
            return;
        }
        Request* request = pending_.front();
        pending_.pop_front();
        // The file layer is used by this thread alone, so the lock need not be held for it.
        lock.unlock();
        const std::size_t got = Carry(*request);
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

ServedInput::ServedInput(ReadService& service, DataFileReader& file)
    : SoundInput(file.Size()), service_(service), file_(file) {}

std::size_t ServedInput::ReadAt(std::uint64_t offset, void* destination, std::size_t count) {
    if (count >= ReadAheadBytes) {
        return service_.Read(file_, offset, destination, count);  // large enough on its own
    }
    // The piece is read again whenever the asked span is not wholly inside ahead_; with 64 KiB
    // held from 0, 10 bytes at 65530 make it read anew from 65530.
    if (offset < aheadStart_ || offset + count > aheadStart_ + ahead_.size()) {
        const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(ReadAheadBytes, Size() - offset));
        ahead_.resize(want);
        // ahead_ shrinks to what the file actually gave, so a short read near the end is never
        // served as data.
        ahead_.resize(service_.Read(file_, offset, ahead_.data(), want));
        aheadStart_ = offset;
    }
    // Within what is read ahead now, from its start when it was just read.
    const auto skip = static_cast<std::size_t>(offset - aheadStart_);
    // Fewer than count only where the file ended inside the piece.
    const std::size_t got = std::min(count, ahead_.size() - skip);
    if (got > 0) {
        std::memcpy(destination, ahead_.data() + skip, got);
    }
    return got;
}

}  // namespace platform::audio

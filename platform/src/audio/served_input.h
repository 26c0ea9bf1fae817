// Data files read for the decode threads by the loading thread, which alone may use the
// file layer: a decode thread asks for a piece and waits until the loading thread, serving
// in the meantime, has read it straight into the decoder's buffer.
#pragma once

#include "audio/sound_input.h"
#include "files/file_layer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace platform::audio {

class ReadService {
public:
    // The thread that constructs it is the loading thread.
    ReadService() = default;
    ReadService(const ReadService&) = delete;
    ReadService& operator=(const ReadService&) = delete;

    // On the loading thread the read is made at once.
    std::size_t Read(DataFileReader& file, std::uint64_t offset, void* destination, std::size_t count);
    // The file's DataFileReader::Rest, made as a read is.
    void Rest(DataFileReader& file);

    // On the loading thread: serves reads until `workers` decode threads have called Done.
    void ServeUntilDone(int workers);
    void Done();

private:
    struct Request {
        DataFileReader* file;
        std::uint64_t offset;
        void* destination;
        std::size_t count;
        bool rest = false;  // not a read: the file's Rest
        std::size_t got = 0;
        bool served = false;
    };

    const std::thread::id loadingThread_ = std::this_thread::get_id();
    std::mutex mutex_;
    std::condition_variable requested_;
    std::condition_variable served_;
    std::deque<Request*> pending_;
    int done_ = 0;

    // Makes the request here on the loading thread, or has the loading thread make it.
    std::size_t Serve(Request& request);
    static std::size_t Carry(const Request& request);
};

// Reads ahead a piece at a time: the decoders' readers ask for a few bytes at once, each of
// which would otherwise be a trip to the loading thread and back.
class ServedInput final : public SoundInput {
public:
    ServedInput(ReadService& service, DataFileReader& file);

private:
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count) override;

    ReadService& service_;
    DataFileReader& file_;
    std::vector<std::uint8_t> ahead_;
    std::uint64_t aheadStart_ = 0;  // where ahead_ begins in the file
};

}  // namespace platform::audio

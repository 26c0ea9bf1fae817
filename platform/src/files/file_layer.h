// The reading of data files through the file-access table in force, so that an archive can
// stand in for a folder: whole or a piece at a time, and the table's install and removal.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace platform {

// Why a data file could not be had.
enum class DataFileFailure { Missing, TooLarge, Unreadable };

// Reads a whole data file through the file-access table in force (so archives work).
std::optional<std::vector<std::uint8_t>> LoadDataFile(const char* path);
// A data file read a piece at a time through the file-access table in force, held whole
// where the archive layer decodes it into memory anyway, or decoded by the archive layer a
// piece at a time as it is read where it can. Like the table, it serves the one thread
// that opened it.
class DataFileReader {
public:
    // Null when the file cannot be had or is larger than MaxDataFileBytes; *failure, when
    // given, then says which. `whole`: the file will be read whole, so a file that the
    // archive layer decodes is decoded at once, straight into the reader's memory.
    static std::unique_ptr<DataFileReader> Open(const char* path, DataFileFailure* failure = nullptr,
                                                bool whole = false);
    ~DataFileReader();
    DataFileReader(const DataFileReader&) = delete;
    DataFileReader& operator=(const DataFileReader&) = delete;

    std::uint64_t Size() const { return size_; }
    // `count` bytes at `offset` within the file; returns how many could be read.
    std::size_t ReadAt(std::uint64_t offset, void* destination, std::size_t count);
    // The whole file, or nothing when it cannot be read in full. Once only: a file held
    // whole is handed over.
    std::optional<std::vector<std::uint8_t>> ReadWhole();
    // Gives back what decoding a piece at a time holds, until the next read.
    void Rest();
    // A read failed because the system would not give the memory for decoding.
    bool LackedMemory() const { return lackedMemory_; }

private:
    DataFileReader(std::uint32_t handle, std::uint64_t size, std::vector<std::uint8_t> whole, void* pieces);

    std::uint32_t handle_;  // 0 when the file is held whole or read in pieces
    std::uint64_t size_;
    std::vector<std::uint8_t> whole_;
    void* pieces_;  // the archive layer's, when it decodes the file a piece at a time
    bool lackedMemory_ = false;
};

// Marks the load under way on this thread as failed for lack of memory, or clears that
// (platform::LastLoadLackedMemory).
void NoteLoadLackedMemory(bool lacked);

void InstallFileLayer();   // at InitializeSystem: reset the archive layer, install its table
void ShutdownFileLayer();  // at ShutDownSystem: back to the start directory, close archives

}  // namespace platform

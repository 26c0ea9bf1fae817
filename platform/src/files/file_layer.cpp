// The file-access table through which the kit reads every data file, and the kit's own
// pass-through to the plain-file reader that stands in when no archive layer is there.
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "files/file_layer.h"
#include "platform/kit.h"
#include "platform/load_failure.h"
#include "platform/win_path.h"

namespace {

constexpr std::uint32_t HandleTag = 0xF0000000u;
constexpr std::uint32_t SlotMask = 0x0FFFFFFFu;

// Open plain files of the pass-through; a null entry is a free slot.
std::vector<DiskFile*> passThroughFiles;

DiskFile* FileOf(std::uint32_t handle) {
    if ((handle & ~SlotMask) != HandleTag) {
        return nullptr;  // 0 is a failed open, and a bare slot number is no handle
    }
    const std::uint32_t slot = handle & SlotMask;
    return slot < passThroughFiles.size() ? passThroughFiles[slot] : nullptr;
}

std::uint32_t PassOpen(const char* path, int useCache, int reserved, int async) {
    DiskFile* file = OpenDiskFile(path, useCache, reserved, async);
    if (file == nullptr) {
        return 0;
    }
    std::size_t slot = 0;
    while (slot < passThroughFiles.size() && passThroughFiles[slot] != nullptr) {
        ++slot;
    }
    if (slot > SlotMask) {
        CloseDiskFile(file);
        return 0;
    }
    if (slot == passThroughFiles.size()) {
        passThroughFiles.push_back(nullptr);
    }
    passThroughFiles[slot] = file;
    return static_cast<std::uint32_t>(slot) | HandleTag;
}

int PassClose(std::uint32_t handle) {
    DiskFile* file = FileOf(handle);
    if (file == nullptr) {
        return -1;
    }
    CloseDiskFile(file);
    passThroughFiles[handle & SlotMask] = nullptr;
    return 0;
}

std::int64_t PassTell(std::uint32_t handle) {
    DiskFile* file = FileOf(handle);
    return file == nullptr ? -1 : TellDiskFile(file);
}

int PassSeek(std::uint32_t handle, std::int64_t offset, int origin) {
    DiskFile* file = FileOf(handle);
    return file == nullptr ? -1 : SeekDiskFile(file, offset, origin);
}

std::int64_t PassRead(void* buffer, std::size_t itemSize, std::size_t itemCount, std::uint32_t handle) {
    DiskFile* file = FileOf(handle);
    return file == nullptr ? -1 : static_cast<std::int64_t>(ReadDiskFile(buffer, itemSize, itemCount, file));
}

int PassEof(std::uint32_t handle) {
    DiskFile* file = FileOf(handle);
    return file == nullptr ? -1 : IsDiskFileEof(file);
}

int PassReadDone(std::uint32_t handle) {
    DiskFile* file = FileOf(handle);
    return file == nullptr ? -1 : IsDiskFileIdle(file);
}

int PassSetDirectory(const char* path) {
    SetCurrentDirectoryA(path);
    return 0;
}

int PassGetDirectory(char* buffer256) {
    if (GetCurrentDirectoryA(256, buffer256) >= 256) {
        buffer256[0] = '\0';  // too long to report: report nothing rather than half a path
    }
    return 0;
}

std::uint32_t PassFindFirst(const char* /*pattern*/, void* /*result*/) { return 0xFFFFFFFFu; }
int PassFindNext(std::uint32_t /*search*/, void* /*result*/) { return -1; }
int PassFindClose(std::uint32_t /*search*/) { return -1; }

constexpr CFileAccessTable PassThrough{
    PassOpen,     PassClose,        PassTell,         PassSeek,      PassRead,     PassEof,
    PassReadDone, PassSetDirectory, PassGetDirectory, PassFindFirst, PassFindNext, PassFindClose,
};

ArchiveLayer registeredLayer{};
CFileAccessTable installedTable = PassThrough;
std::int64_t (*installedLoadWhole)(const char*, WholeFileAllocator, void*) = nullptr;
ArchiveLayer installedPieces{};  // the layer's piecewise reads, all four or none
char startDirectory[256] = {};

// The memory of a whole-file load: the vector given as the context, grown to the size.
// Never throws: the layer that calls it is not one to unwind through.
void* AllocateInVector(void* context, std::size_t size) {
    if (size > MaxDataFileBytes) {
        return nullptr;
    }
    auto& bytes = *static_cast<std::vector<std::uint8_t>*>(context);
    try {
        bytes.resize(size);
    } catch (const std::bad_alloc&) {
        platform::NoteLoadLackedMemory(true);
        return nullptr;
    }
    static std::uint8_t nothing;
    return size == 0 ? &nothing : bytes.data();
}

template <typename Operation>
void FillGap(Operation& slot, Operation passThrough) {
    if (slot == nullptr) {
        slot = passThrough;
    }
}

}  // namespace

void RegisterArchiveLayer(const ArchiveLayer& layer) { registeredLayer = layer; }

const CFileAccessTable& FileAccess() { return installedTable; }

int SetArchiveKey(const char* keyString) {
    if (registeredLayer.setKeyString == nullptr) {
        return 0;  // plain files need no key
    }
    return registeredLayer.setKeyString(keyString);
}

namespace platform {

void InstallFileLayer() {
    if (registeredLayer.reset != nullptr) {
        registeredLayer.reset();
    }
    CFileAccessTable table = registeredLayer.table;
    FillGap(table.open, PassThrough.open);
    FillGap(table.close, PassThrough.close);
    FillGap(table.tell, PassThrough.tell);
    FillGap(table.seek, PassThrough.seek);
    FillGap(table.read, PassThrough.read);
    FillGap(table.eof, PassThrough.eof);
    FillGap(table.readDone, PassThrough.readDone);
    FillGap(table.setDirectory, PassThrough.setDirectory);
    FillGap(table.getDirectory, PassThrough.getDirectory);
    FillGap(table.findFirst, PassThrough.findFirst);
    FillGap(table.findNext, PassThrough.findNext);
    FillGap(table.findClose, PassThrough.findClose);
    installedTable = table;
    installedLoadWhole = registeredLayer.loadWhole;
    const bool piecewise = registeredLayer.openPieces != nullptr && registeredLayer.readPieces != nullptr &&
                           registeredLayer.restPieces != nullptr && registeredLayer.closePieces != nullptr;
    installedPieces = piecewise ? registeredLayer : ArchiveLayer{};

    startDirectory[0] = '\0';
    installedTable.getDirectory(startDirectory);
    startDirectory[sizeof startDirectory - 1] = '\0';
}

void ShutdownFileLayer() {
    if (startDirectory[0] != '\0') {
        installedTable.setDirectory(startDirectory);
    }
    if (registeredLayer.shutdown != nullptr) {
        registeredLayer.shutdown();
    }
    installedTable = PassThrough;
    installedLoadWhole = nullptr;
    installedPieces = ArchiveLayer{};
}

std::optional<std::vector<std::uint8_t>> LoadDataFile(const char* path) {
    const std::unique_ptr<DataFileReader> reader = DataFileReader::Open(path, nullptr, true);
    if (!reader) {
        return std::nullopt;
    }
    return reader->ReadWhole();
}

thread_local bool loadLackedMemory = false;

void NoteLoadLackedMemory(bool lacked) { loadLackedMemory = lacked; }

bool LastLoadLackedMemory() { return loadLackedMemory; }

std::unique_ptr<DataFileReader> DataFileReader::Open(const char* path, DataFileFailure* failure, bool whole) {
    NoteLoadLackedMemory(false);
    const auto fail = [failure](DataFileFailure why) {
        if (failure != nullptr) {
            *failure = why;
        }
        return nullptr;
    };
    // A packed archive entry read in pieces holds little more than what a back-reference
    // can reach, whatever its size: a file decoded whole would be held whole.
    if (!whole && installedPieces.openPieces != nullptr) {
        std::int64_t size = NotLoadedWhole;
        void* pieces = installedPieces.openPieces(path, &size);
        if (pieces != nullptr) {
            return std::unique_ptr<DataFileReader>(new DataFileReader(0, static_cast<std::uint64_t>(size), {}, pieces));
        }
        if (size != NotLoadedWhole) {
            return fail(DataFileFailure::Missing);
        }
    }
    // A packed archive entry is decoded straight into the reader's memory, not into a buffer
    // of its own that would then be copied.
    if (installedLoadWhole != nullptr) {
        std::vector<std::uint8_t> bytes;
        const std::int64_t size = installedLoadWhole(path, AllocateInVector, &bytes);
        if (size != NotLoadedWhole) {
            // The archive tells no more than that it holds no such file it can decode.
            if (size < 0 || static_cast<std::uint64_t>(size) != bytes.size()) {
                return fail(DataFileFailure::Missing);
            }
            const std::uint64_t wholeSize = bytes.size();
            return std::unique_ptr<DataFileReader>(new DataFileReader(0, wholeSize, std::move(bytes), nullptr));
        }
    }
    const CFileAccessTable& files = FileAccess();
    const std::uint32_t handle = files.open(path, 0, 1, 0);
    if (handle == 0) {
        return fail(DataFileFailure::Missing);
    }
    const std::int64_t size = files.seek(handle, 0, 2) == 0 ? files.tell(handle) : -1;
    if (size < 0 || size > std::int64_t{MaxDataFileBytes}) {
        files.close(handle);
        return fail(size < 0 ? DataFileFailure::Unreadable : DataFileFailure::TooLarge);
    }
    return std::unique_ptr<DataFileReader>(new DataFileReader(handle, static_cast<std::uint64_t>(size), {}, nullptr));
}

DataFileReader::DataFileReader(std::uint32_t handle, std::uint64_t size, std::vector<std::uint8_t> whole, void* pieces)
    : handle_(handle), size_(size), whole_(std::move(whole)), pieces_(pieces) {}

DataFileReader::~DataFileReader() {
    if (handle_ != 0) {
        FileAccess().close(handle_);
    }
    if (pieces_ != nullptr) {
        installedPieces.closePieces(pieces_);
    }
}

void DataFileReader::Rest() {
    if (pieces_ != nullptr) {
        installedPieces.restPieces(pieces_);
    }
}

std::size_t DataFileReader::ReadAt(std::uint64_t offset, void* destination, std::size_t count) {
    if (count == 0 || offset > size_ || count > size_ - offset) {
        return 0;
    }
    if (pieces_ != nullptr) {
        const std::int64_t got = installedPieces.readPieces(pieces_, offset, destination, count);
        lackedMemory_ = lackedMemory_ || got < 0;
        if (got > 0 && offset + static_cast<std::uint64_t>(got) == size_) {
            // Read to its end, a file is mostly done with: its decoding's memory goes before
            // whatever the reader does next, and a read again starts that decoding over.
            Rest();
        }
        return got > 0 ? static_cast<std::size_t>(got) : 0;
    }
    if (handle_ == 0) {
        std::memcpy(destination, whole_.data() + offset, count);
        return count;
    }
    const CFileAccessTable& files = FileAccess();
    if (files.seek(handle_, static_cast<std::int64_t>(offset), 0) != 0) {
        return 0;
    }
    const std::int64_t got = files.read(destination, 1, count, handle_);
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

std::optional<std::vector<std::uint8_t>> DataFileReader::ReadWhole() {
    if (handle_ == 0 && pieces_ == nullptr) {
        return std::move(whole_);
    }
    std::vector<std::uint8_t> bytes;
    if (AllocateInVector(&bytes, static_cast<std::size_t>(size_)) == nullptr ||
        (size_ > 0 && ReadAt(0, bytes.data(), bytes.size()) != size_)) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace platform

// The file-access table through which the kit reads every data file, and the kit's own
// pass-through to the plain-file reader that stands in when no archive layer is there.
#include <limits>
#include <new>
#include <vector>

#include "files/files.h"
#include "platform/kit.h"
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
}

std::optional<std::vector<std::uint8_t>> LoadDataFile(const char* path, DataFileFailure* failure) {
    const auto fail = [failure](DataFileFailure why) {
        if (failure != nullptr) {
            *failure = why;
        }
        return std::nullopt;
    };
    // A packed archive entry is decoded straight into the result, not into a buffer of its
    // own that would then be copied.
    if (installedLoadWhole != nullptr) {
        std::vector<std::uint8_t> bytes;
        const std::int64_t size = installedLoadWhole(path, AllocateInVector, &bytes);
        if (size != NotLoadedWhole) {
            // The archive tells no more than that it holds no such file it can decode.
            if (size < 0 || static_cast<std::uint64_t>(size) != bytes.size()) {
                return fail(DataFileFailure::Missing);
            }
            return bytes;
        }
    }
    const CFileAccessTable& files = FileAccess();
    const std::uint32_t handle = files.open(path, 0, 1, 0);
    if (handle == 0) {
        return fail(DataFileFailure::Missing);
    }
    std::optional<std::vector<std::uint8_t>> contents;
    DataFileFailure why = DataFileFailure::Unreadable;
    if (files.seek(handle, 0, 2) == 0) {
        const std::int64_t size = files.tell(handle);
        std::vector<std::uint8_t> bytes;
        if (size > std::int64_t{MaxDataFileBytes}) {
            why = DataFileFailure::TooLarge;
        } else if (size >= 0 && files.seek(handle, 0, 0) == 0 &&
                   AllocateInVector(&bytes, static_cast<std::size_t>(size)) != nullptr) {
            const std::int64_t got = bytes.empty() ? 0 : files.read(bytes.data(), 1, bytes.size(), handle);
            if (got == size) {
                contents = std::move(bytes);
            }
        }
    }
    files.close(handle);
    if (!contents) {
        return fail(why);
    }
    return contents;
}

}  // namespace platform

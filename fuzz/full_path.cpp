// Full paths and the archive probe on any text: the result stays within its 256 bytes,
// whatever the current directory and the path. The first line of the input is the
// stand-in current directory, the rest the path; then the path is probed for real from a
// folder that holds one valid archive.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/archive_table.h"
#include "archive/data_file_routing.h"
#include "scratch_folder.h"

namespace {

// An archive of one empty root directory, its plain bytes as the probe finds them valid.
void WriteEmptyArchive(const char* name) {
    std::uint8_t image[24 + 16] = {'D', 'X', 2, 0};
    const std::uint32_t fields[] = {16, 24, 24, 0, 0};  // block size, data area, block, tables
    std::memcpy(image + 4, fields, sizeof fields);
    const std::uint32_t root[] = {0, ArchiveNoParent, 0, 0};
    std::memcpy(image + 24, root, sizeof root);
    std::uint8_t key[ArchiveKeyLength];
    ExpandArchiveKey("Qzeb", key);
    UnscrambleArchiveBytes(image, sizeof image, 0, key);
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(image), sizeof image);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const auto directory = EnterScratchFolder("murukuno_fuzz_path_");
    std::filesystem::create_directories(directory / "sub");
    WriteEmptyArchive("A.DXA");
    WriteEmptyArchive("sub/B.dxa");
    ResetArchiveState();
    SetArchiveKeyString("Qzeb");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t newline = input.find('\n');
    const std::string current = input.substr(0, newline).substr(0, 300).c_str();
    const std::string path = newline == std::string::npos ? std::string() : input.substr(newline + 1).c_str();

    char destination[FullPathBufferSize];
    if (MakeFullPathFrom(current.c_str(), path.c_str(), destination) == 0 &&
        std::strlen(destination) >= FullPathBufferSize)
        std::abort();

    std::int32_t index = -1;
    char rest[FullPathBufferSize];
    if (FindArchiveForPath(path.c_str(), &index, rest) == 0) {
        if (index < 0 || index >= ArchiveSlotCount || archiveSlots[index] == nullptr ||
            std::strlen(rest) >= FullPathBufferSize)
            std::abort();
        ReleaseArchive(index);
    }
    const std::uint32_t handle = OpenDataFile(path.c_str(), 0, 1, 0);
    if (handle != 0) CloseDataFile(handle);
    return 0;
}

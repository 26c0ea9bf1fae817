// The save at an abrupt end runs inside a signal handler, where an allocation can deadlock
// on the allocator's lock held by the code that was interrupted: it must allocate nothing,
// whether it saves, waits for another save, or fails and says so.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/base/score_file.h"
#include "game/base/trophies.h"
#include "platform/scratch_dir.h"
#include "signal_safe/counting_allocator.h"

namespace {

std::string Contents(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Image(std::int32_t firstTrophy, std::int32_t lastTrophy, std::int32_t best) {
    std::string bytes(4 * (TrophyCount + 1), '\0');
    bytes[0] = static_cast<char>(firstTrophy);
    bytes[4 * (TrophyCount - 1)] = static_cast<char>(lastTrophy);
    bytes[4 * TrophyCount] = static_cast<char>(best);
    return bytes;
}

// Stderr into a pipe for a scope, which no file-size limit applies to; the lines are small
// enough for the pipe's buffer.
class StderrPipe {
public:
    StderrPipe() : saved_(::dup(STDERR_FILENO)) {
        EXPECT_EQ(::pipe2(ends_, O_CLOEXEC | O_NONBLOCK), 0);
        ::dup2(ends_[1], STDERR_FILENO);
    }
    ~StderrPipe() { Restore(); }
    StderrPipe(const StderrPipe&) = delete;
    StderrPipe& operator=(const StderrPipe&) = delete;

    std::string Restore() {
        std::string said;
        if (saved_ < 0) return said;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        ::close(ends_[1]);
        saved_ = -1;
        char buffer[4096];
        for (ssize_t got; (got = ::read(ends_[0], buffer, sizeof buffer)) > 0;) said.append(buffer, got);
        ::close(ends_[0]);
        return said;
    }

private:
    int saved_;
    int ends_[2] = {-1, -1};
};

struct AbruptCase {
    const char* label;
    bool lockHeld;          // something else holds the folder's lock all the while
    bool sizeLimited;       // a file-size limit below the score's size: the save fails
    bool saved;             // the file then holds both games' trophies
    bool leftAside;         // ... only after the next start, which takes in what was left beside it
    const char* saidAbout;  // what the lines on stderr must name, in order ("" for none)
};

class AbruptSave : public ::testing::TestWithParam<AbruptCase> {};

TEST_P(AbruptSave, AllocatesNothing) {
    const AbruptCase& kind = GetParam();
    ScratchDir scratch;
    CurrentDirectoryScope inside(scratch.path());
    LoadScore();  // no file: nothing earned yet, and the save made ready
    trophies[0] = 1;
    bestScore = 30;
    // Another game saved its trophy and a higher best total meanwhile.
    scratch.Write("score.dat", Image(0, 1, 90));

    int lockFd = -1;
    if (kind.lockHeld) {
        lockFd = ::open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_EQ(::flock(lockFd, LOCK_EX | LOCK_NB), 0);
    }
    struct rlimit before {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &before), 0);
    if (kind.sizeLimited) {
        ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
        struct rlimit tight = before;
        tight.rlim_cur = 16;
        ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    }

    StderrPipe stderrPipe;
    ArmAllocationCount();
    SaveScoreAtAbruptEnd();
    const int allocations = DisarmAllocationCount();
    const std::string said = stderrPipe.Restore();
    ::setrlimit(RLIMIT_FSIZE, &before);
    if (lockFd >= 0) ::close(lockFd);

    if (MURUKUNO_COUNTS_ALLOCATIONS) {
        EXPECT_EQ(allocations, 0) << kind.label;
    }
    EXPECT_EQ(Contents("score.dat"), kind.saved && !kind.leftAside ? Image(1, 1, 90) : Image(0, 1, 90)) << kind.label;
    const std::string expected = kind.saidAbout;
    EXPECT_EQ(said.empty(), expected.empty()) << kind.label << ": " << said;
    std::size_t from = 0;
    for (std::size_t start = 0; start < expected.size();) {
        const std::size_t end = expected.find('|', start);
        const std::string part = expected.substr(start, end == std::string::npos ? std::string::npos : end - start);
        from = said.find(part, from);
        EXPECT_NE(from, std::string::npos) << kind.label << ": no '" << part << "' in: " << said;
        if (from == std::string::npos || end == std::string::npos) break;
        start = end + 1;
    }

    // The next start.
    trophies[0] = 0;
    LoadScore();
    EXPECT_EQ(trophies[0], kind.saved ? 1 : 0) << kind.label;
    EXPECT_EQ(Contents("score.dat"), kind.saved ? Image(1, 1, 90) : Image(0, 1, 90)) << kind.label;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator("."), std::filesystem::directory_iterator()), 1)
        << kind.label << ": more than score.dat left";
}

INSTANTIATE_TEST_SUITE_P(Ends, AbruptSave,
                         ::testing::Values(AbruptCase{"saves", false, false, true, false, ""},
                                           AbruptCase{"lock held past the wait", true, false, true, true,
                                                      "waiting to save the score to|score.dat|still locked"},
                                           AbruptCase{"fails", false, true, false, false,
                                                      "the score was not saved to|score.dat: the file-size"}),
                         [](const ::testing::TestParamInfo<AbruptCase>& param) {
                             std::string name;
                             for (const char c : std::string(param.param.label))
                                 name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             return name;
                         });

}  // namespace

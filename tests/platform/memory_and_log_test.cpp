/*
 * Checks KitAlloc's injected failures and its live-block count. Also checks that KitLog writes
 * Log.txt only between BeginLogSession and EndLogSession while file output is on, while the
 * inspect hook keeps every line regardless.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "platform/inspect.h"
#include "platform/kit.h"
#include "platform/scratch_dir.h"
#include "system/system.h"

namespace {

std::string ReadAll(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(KitAlloc, FailsOnRequestAndCountsLiveBlocks) {
    const int before = platform::inspect::LiveAllocationCount();
    void* zeroSized = KitAlloc(0);
    EXPECT_NE(zeroSized, nullptr);  // a valid block, so callers never mistake it for failure
    // One more allocation is granted, then every request fails until -1 turns failing off.
    platform::inspect::FailAllocationsAfter(1);
    void* granted = KitAlloc(64, "", 0);
    EXPECT_NE(granted, nullptr);
    EXPECT_EQ(KitAlloc(64, "", 0), nullptr);
    EXPECT_EQ(KitAlloc(1, "", 0), nullptr);
    platform::inspect::FailAllocationsAfter(-1);
    void* again = KitAlloc(64, "", 0);
    EXPECT_NE(again, nullptr);
    // Three blocks are live, because the zero-sized block counts as well.
    EXPECT_EQ(platform::inspect::LiveAllocationCount(), before + 3);
    KitFree(zeroSized);
    KitFree(granted);
    KitFree(again);
    KitFree(nullptr);
    EXPECT_EQ(platform::inspect::LiveAllocationCount(), before);
}

TEST(KitLog, WritesTheFileOnlyWhileOnAndStarted) {
    ScratchDir scratch;
    const std::filesystem::path logFile = scratch.path() / "Log.txt";
    // Drains lines left by earlier tests, so the final comparison sees only this test's lines.
    platform::inspect::TakeKitLog();

    SetLogFileOutput(1);
    KitLog("before start\n");
    EXPECT_FALSE(std::filesystem::exists(logFile));

    // Beginning the session truncates this older file rather than appending to it.
    scratch.Write("Log.txt", "an older run\n");
    platform::BeginLogSession(scratch.path());
    KitLog("one\n");
    KitLog("two\n");
    EXPECT_EQ(ReadAll(logFile), "one\ntwo\n");  // a fresh log for each start

    SetLogFileOutput(0);
    KitLog("switched off\n");
    SetLogFileOutput(1);
    platform::EndLogSession();
    // Output is on again, but the session has ended, so the file stays unchanged.
    KitLog("after the end\n");
    EXPECT_EQ(ReadAll(logFile), "one\ntwo\n");

    EXPECT_EQ(platform::inspect::TakeKitLog(),
              (std::vector<std::string>{"before start\n", "one\n", "two\n", "switched off\n", "after the end\n"}));
    // Taking the lines also empties what is kept.
    EXPECT_TRUE(platform::inspect::TakeKitLog().empty());
}

}  // namespace

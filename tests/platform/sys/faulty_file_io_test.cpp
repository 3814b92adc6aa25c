/*
 * Checks a wrapper that makes chosen file calls fail with a chosen error, first alone and then
 * stacked on a simulated power cut. The fixture opens its file through the posix object, not the
 * wrapper, so that open is not counted and call numbers start with the test's own calls. A fault
 * is armed with failAt before the calls it should hit, and calls() then reports how many were
 * made, failed ones included.
 */
#include "platform/sys/faulty_file_io.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/sys/power_cut_file_io.h"
#include "tests/support/TempDir.h"

namespace {

using sys::FaultRepeat;
using sys::FileCall;

class FaultyFileIoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(sys::posixFileIo().open((dir.path() / "f").string(), sys::OpenMode::OpenOrCreate, fd), 0);
    }
    void TearDown() override {
        // fd is -1 when the open failed or a test has closed it already; closing a number twice
        // could hit a descriptor opened since.
        if (fd >= 0) sys::posixFileIo().close(fd);
    }
    int write() {
        size_t done;
        return io.pwrite(fd, "x", 1, 0, done);
    }
    testing_support::TempDir dir;
    sys::FaultyFileIo io{sys::posixFileIo()};
    int fd = -1;
};

TEST_F(FaultyFileIoTest, FailsOnlyTheNthCallOfItsKind) {
    io.failAt(FileCall::Write, 2, ENOSPC);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(io.sync(fd), 0);  // other kinds do not count
    EXPECT_EQ(write(), ENOSPC);
    // The fault is spent after one hit, so the third write goes through, and the count of 3
    // includes the failed one.
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(io.calls(FileCall::Write), 3);
}

TEST_F(FaultyFileIoTest, FailsEveryCallFromTheNthOn) {
    io.failAt(FileCall::Any, 3, EIO, FaultRepeat::FromThenOn);
    EXPECT_EQ(write(), 0);
    EXPECT_EQ(io.sync(fd), 0);
    EXPECT_EQ(write(), EIO);
    int64_t len;
    EXPECT_EQ(io.size(fd, len), EIO);
    EXPECT_EQ(io.setLock(fd, sys::LockType::Write, 0, 1), EIO);
    EXPECT_EQ(io.rename((dir.path() / "f").string(), (dir.path() / "g").string(), sys::RenameMode::Replace), EIO);
    EXPECT_EQ(io.syncFolder(dir.path().string()), EIO);
    // Two calls succeeded and five failed: write, size, setLock, rename and syncFolder. The failed
    // rename never reached the disk, so "f" still has its name.
    EXPECT_EQ(io.calls(FileCall::Any), 7);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "f"));
}

TEST_F(FaultyFileIoTest, AFailedCloseStillReleasesTheDescriptor) {
    io.failAt(FileCall::Close, 1, EIO);
    EXPECT_EQ(io.close(fd), EIO);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    // Keeps TearDown from closing the descriptor again.
    fd = -1;
}

// A power cut in the middle of a round of syncs: the round is one call of
// kind Sync, and the files it lets through before its fault, first ones of
// the list or last ones, are all that the cut keeps of what was written.
TEST(FaultyFileIoRound, ACutInsideARoundKeepsOnlyTheFilesLetThrough) {
    using sys::RoundOrder;
    // In kept, a letter marks a file that holds the new bytes after the cut and a dash one that
    // fell back to the old. With pass 1 and the reversed order only the last file gets through,
    // hence "--c".
    struct Case { int pass; RoundOrder order; int error; const char* kept; } cases[] = {
        {0, RoundOrder::InList,   EIO, "---"},
        {1, RoundOrder::InList,   EIO, "a--"},
        {2, RoundOrder::InList,   EIO, "ab-"},
        {1, RoundOrder::Reversed, EIO, "--c"},
        {2, RoundOrder::Reversed, EIO, "-bc"},
        {3, RoundOrder::Reversed, EIO, "abc"},  // all through, still reported failed
        {0, RoundOrder::InList,   0,   "abc"},  // no fault
    };
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.pass) + (c.order == RoundOrder::InList ? " in list" : " reversed");
        testing_support::TempDir dir;
        const char* names[] = {"a", "b", "c"};
        // Each stream is a temporary that closes at the end of its statement, so "old" is written
        // out before the power cut wrapper exists.
        for (const char* name : names)
            std::ofstream(dir.path() / name) << "old";
        sys::PowerCutFileIo power(sys::posixFileIo());
        sys::FaultyFileIo io(power);
        if (c.error)
            io.failAt(FileCall::Sync, 1, c.error);
        io.passBeforeFault(c.pass, c.order);
        std::vector<int> fds;
        for (const char* name : names) {
            int fd = -1;
            ASSERT_EQ(io.open((dir.path() / name).string(), sys::OpenMode::OpenExisting, fd), 0);
            size_t done = 0;
            EXPECT_EQ(io.pwrite(fd, "new", 3, 0, done), 0);
            fds.push_back(fd);
        }
        std::vector<int> errors;
        EXPECT_EQ(io.syncAll(fds, errors), c.error) << what;
        EXPECT_EQ(io.calls(FileCall::Sync), 1) << what;
        EXPECT_EQ(io.rounds(), std::vector<int>{3}) << what;
        std::string kept;
        for (size_t i = 0; i < fds.size(); ++i) {
            // The error reported for a file has to agree with its fate: 0 exactly where its new
            // bytes survive.
            EXPECT_EQ(errors.at(i) == 0, c.kept[i] != '-') << what << " file " << names[i];
            io.close(fds[i]);
        }
        // Comes after the files are closed, since closing does not make bytes durable; only the
        // syncs let through do.
        power.cut();
        for (const char* name : names) {
            std::ifstream in(dir.path() / name);
            kept += std::string(std::istreambuf_iterator<char>(in), {}) == "new" ? name : "-";
        }
        EXPECT_EQ(kept, c.kept) << what;
    }
}

}  // namespace

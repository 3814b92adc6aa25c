#include "platform/sys/faulty_file_io.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <fcntl.h>

#include <filesystem>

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
    EXPECT_EQ(io.calls(FileCall::Any), 7);
    EXPECT_TRUE(std::filesystem::exists(dir.path() / "f"));
}

TEST_F(FaultyFileIoTest, AFailedCloseStillReleasesTheDescriptor) {
    io.failAt(FileCall::Close, 1, EIO);
    EXPECT_EQ(io.close(fd), EIO);
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);
    fd = -1;
}

}  // namespace

/*
 * Checks share modes and byte range locks between separate opens of one file inside one process.
 * openOne makes a new descriptor for the same file each time, so two of them stand for two
 * holders. The tests lock through one descriptor and then lock or probe through another, because a
 * holder's own locks do not count against it.
 */
#include "platform/sys/share_lock.h"

#include <gtest/gtest.h>

#include "tests/support/TempDir.h"

namespace {

using sys::ShareMode;

class ShareLockTest : public ::testing::Test {
protected:
    int openOne() {
        int fd = -1;
        EXPECT_EQ(io.open((dir.path() / "f.dat").string(), sys::OpenMode::OpenOrCreate, fd), 0);
        fds.push_back(fd);
        return fd;
    }
    void TearDown() override {
        // Closes what openOne handed out, also when an ASSERT ended the test early.
        for (int fd : fds) io.close(fd);
    }
    testing_support::TempDir dir;
    sys::FileIo& io = sys::posixFileIo();
    std::vector<int> fds;
};

// Two opens in one process behave as two Windows handles.
TEST_F(ShareLockTest, SharedOpensLiveTogetherExclusiveOnesConflict) {
    struct Case { ShareMode first, second; bool conflict; } cases[] = {
        {ShareMode::Shared,    ShareMode::Shared,    false},
        {ShareMode::Shared,    ShareMode::Exclusive, true},
        {ShareMode::Exclusive, ShareMode::Shared,    true},
        {ShareMode::Exclusive, ShareMode::Exclusive, true},
    };
    for (const auto& c : cases) {
        const int a = openOne(), b = openOne();
        ASSERT_EQ(sys::takeShareLock(io, a, c.first), 0);
        const int r = sys::takeShareLock(io, b, c.second);
        EXPECT_EQ(sys::isLockConflict(r), c.conflict) << int(c.first) << "/" << int(c.second);
        // Closing both drops their locks, so the next case starts with an unlocked file.
        io.close(a);
        io.close(b);
        // Keeps TearDown from closing these numbers a second time.
        fds.clear();
    }
}

TEST_F(ShareLockTest, ProbesSeeOtherHoldersLocksNotOurOwn) {
    const int owner = openOne(), reader = openOne();
    ASSERT_EQ(sys::takeShareLock(io, owner, ShareMode::Shared), 0);
    ASSERT_EQ(sys::takeShareLock(io, reader, ShareMode::Shared), 0);
    // Locks the first 100 bytes, 0 to 99. Both descriptors already hold the shared mode, which
    // must not get in the way of a range lock.
    ASSERT_EQ(sys::lockRange(io, owner, 100), 0);

    bool conflict = false;
    // Bytes 90 to 109 overlap the lock in 90 to 99. A conflict is reported through the flag; the
    // return value stays 0, as the probe itself worked.
    EXPECT_EQ(sys::probeAccess(io, reader, false, 90, 20, conflict), 0);
    EXPECT_TRUE(conflict);
    EXPECT_EQ(sys::probeAccess(io, reader, true, 100, 20, conflict), 0);
    EXPECT_FALSE(conflict);  // past the locked range; the shared sentinel is far away
    // The owner probes exactly the range it has locked and must see no conflict.
    EXPECT_EQ(sys::probeAccess(io, owner, true, 0, 100, conflict), 0);
    EXPECT_FALSE(conflict);
    EXPECT_TRUE(sys::isLockConflict(sys::lockRange(io, reader, 1)));

    ASSERT_EQ(sys::unlockRange(io, owner, 100), 0);
    EXPECT_EQ(sys::probeAccess(io, reader, false, 0, 100, conflict), 0);
    EXPECT_FALSE(conflict);
    // The same lock was refused above; it succeeds now because the owner has let go.
    EXPECT_EQ(sys::lockRange(io, reader, 1), 0);
}

// Classic locks would be dropped here: closing any descriptor of a process
// releases all its locks on the file.
TEST_F(ShareLockTest, ClosingAnotherOpenKeepsOurLock) {
    const int owner = openOne();
    ASSERT_EQ(sys::lockRange(io, owner, 10), 0);
    int other = -1;
    // Opened without openOne, since it is closed at once and must not be closed again in TearDown.
    ASSERT_EQ(io.open((dir.path() / "f.dat").string(), sys::OpenMode::OpenOrCreate, other), 0);
    io.close(other);
    const int prober = openOne();
    bool conflict = false;
    EXPECT_EQ(sys::probeAccess(io, prober, false, 0, 10, conflict), 0);
    EXPECT_TRUE(conflict);
}

}  // namespace

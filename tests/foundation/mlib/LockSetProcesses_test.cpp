// Lock sets against other processes: a peer holding one of the files, and
// two processes running read-modify-append updates over the same files.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

extern char** environ;

namespace {

using MLib::MFile;
using MLib::MFileRef;
using testing_support::Peer;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

std::string PeerTriesToLock(Peer& peer, const std::u16string& path) {
    peer.send("close");
    EXPECT_EQ(peer.open(path, true), "ok");
    const std::string answer = peer.lock(0, 12);
    if (answer == "ok")
        peer.unlock(0, 12);
    return answer;
}

TEST(LockSetProcesses, FileHeldByAPeerFailsTheSetAndKeepsTheEarlierFilesUntilItEnds) {
    testing_support::TempDir dir;
    MFileRef a, b, c;
    a.Open(dir.folder().c_str(), u"A.dat", 4, kHdrShared, 0);
    b.Open(dir.folder().c_str(), u"B.dat", 4, kHdrShared, 0);
    c.Open(dir.folder().c_str(), u"C.dat", 4, kHdrShared, 0);
    Peer peer;
    ASSERT_EQ(peer.open(dir.file("C.dat"), true), "ok");
    ASSERT_EQ(peer.lock(0, 12), "ok");

    testing_support::ScopedSleeper fast;
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    {
        LockSet set;
        set.AddWrite(a);
        set.AddWrite(b);
        try {
            set.AddWrite(c);
            FAIL() << "lock held by the peer was taken";
        } catch (const MLib::MFileException& e) {
            EXPECT_EQ(e.Cause(), MLib::kLockViolation);
        }
        EXPECT_EQ(no.questions().size(), 1u);
        EXPECT_EQ(set.LockedCount(), 2u);
        EXPECT_EQ(PeerTriesToLock(peer, dir.file("A.dat")), "conflict");
        EXPECT_EQ(PeerTriesToLock(peer, dir.file("B.dat")), "conflict");
    }
    EXPECT_EQ(PeerTriesToLock(peer, dir.file("A.dat")), "ok");
    EXPECT_EQ(PeerTriesToLock(peer, dir.file("B.dat")), "ok");
}

pid_t SpawnWorker(const std::string& folder, int updates) {
    std::string path = LOCKSET_WORKER_PATH;
    std::string count = std::to_string(updates);
    std::vector<char*> argv = {path.data(), const_cast<char*>(folder.c_str()), count.data(), nullptr};
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ), 0);
    return pid;
}

TEST(LockSetProcesses, ConcurrentUpdatesInTwoProcessesLoseNothing) {
    testing_support::TempDir dir;
    constexpr int kUpdates = 150;
    const pid_t first = SpawnWorker(dir.path().string(), kUpdates);
    const pid_t second = SpawnWorker(dir.path().string(), kUpdates);
    for (pid_t pid : {first, second}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    MFileRef counter, journal;
    counter.Open(dir.folder().c_str(), u"Counter.dat", 4, kHdrShared, 0);
    journal.Open(dir.folder().c_str(), u"Journal.dat", 4, kHdrShared, 0);
    int32_t total = 0;
    counter.ReadRecord(&total, 1);
    EXPECT_EQ(total, 2 * kUpdates);
    ASSERT_EQ(journal.GetRecordCount(), 2 * kUpdates);
    for (int n = 1; n <= 2 * kUpdates; ++n) {  // each update saw the one before it
        int32_t v = 0;
        journal.ReadRecord(&v, n);
        ASSERT_EQ(v, n);
    }
}

}  // namespace

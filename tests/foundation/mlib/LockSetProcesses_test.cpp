// Lock sets against other processes: a peer holding one of the files, two
// processes running read-modify-append updates over the same files, and a
// set that reads a file another process updates.
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/prompts.h"
#include "tests/support/Peer.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

// Checks that lock sets hold up when another process works on the same files. The first test has a
// peer process hold one file, then uses it to probe which locks a failed set still keeps. The
// second starts two worker processes on one folder, waits for both, and judges them by the records
// they leave. The third forks a child that updates a file while the parent's set is reading it,
// with two pipes fixing the order of their steps. Process exit codes carry failures back to the
// parent, which makes the assertions.
extern char** environ;

namespace {

using MLib::MFile;
using MLib::MFileRef;
using testing_support::Peer;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

// Only a granted lock is released again, so a probe leaves nothing for the next one to run into.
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
    // The answer No turns the conflict on C into an exception after a single question.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    {
        // The set lives in its own block because its end, not the failed add, is what must free A
        // and B; the probes after the block check that.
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

// The argument strings may be locals, since the new process has its own copy by the time
// posix_spawn returns.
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
    // Both workers are started before either is waited for, so that their updates can overlap.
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
    // Had both workers read 41 and each appended 42, record 43 would hold 42 and fail here.
    for (int n = 1; n <= 2 * kUpdates; ++n) {  // each update saw the one before it
        int32_t v = 0;
        journal.ReadRecord(&v, n);
        ASSERT_EQ(v, n);
    }
}

// A set that only reads a file reads one state of it: another process's
// update of records 1 and 2, started after the set read record 1, never
// shows in the set's read of record 2. The update goes through once the
// set has ended.
TEST(LockSetProcesses, AReadSetSeesOneStateOfAFileAnotherProcessUpdates) {
    testing_support::TempDir dir;
    // No value occurs twice, so a mixed read such as 1 and 12 can be told from either whole state.
    const int32_t before[2] = {1, 2}, after[2] = {11, 12};
    {
        MFile f;
        f.Open(dir.folder().c_str(), u"Stanje.dat", 4, kHdrShared, 0);
        f.WriteRecord(&before[0], 1);
        f.WriteRecord(&before[1], 2);
    }
    // Made before the fork so both processes inherit them: go tells the child that record 1 has
    // been read, done tells the parent that the update is through.
    int go[2], done[2];
    ASSERT_EQ(::pipe(go), 0);
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        int status = 0;
        try {
            sys::setSleeper([](int) { std::this_thread::yield(); });
            // The child has to keep trying for as long as the parent's set holds the file, which
            // includes a wait of up to 500 ms.
            MFile::SetRetryCount(1'000'000);
            char byte = 0;
            if (::read(go[0], &byte, 1) != 1)
                std::_Exit(2);
            // Its own file, not the parent's shared one: its locks are its own.
            MFile f;
            f.Open(dir.folder().c_str(), u"Stanje.dat", 4, kHdrShared, 0);
            f.Lock();
            f.BeginCache();
            f.WriteRecord(&after[0], 1);
            f.WriteRecord(&after[1], 2);
            f.EndCache();
            f.Unlock();
            if (::write(done[1], &byte, 1) != 1)
                status = 3;
        } catch (...) {
            status = 1;
        }
        // Leaves without returning into the test runner the fork copied, and without running its
        // exit handlers.
        std::_Exit(status);
    }
    int32_t first = 0, second = 0;
    {
        MFileRef file;
        file.Open(dir.folder().c_str(), u"Stanje.dat", 4, kHdrShared, 0);
        LockSet reads;
        reads.AddRead(file);
        file.ReadRecord(&first, 1);
        const char byte = 1;
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
        // Time for the update to go through, were nothing holding it back.
        pollfd finished{done[0], POLLIN, 0};
        ::poll(&finished, 1, 500);
        file.ReadRecord(&second, 2);
        // Must come before the wait for the child, which cannot finish its update while the set
        // holds the file.
        reads.UnlockAll();
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_TRUE((first == before[0] && second == before[1]) || (first == after[0] && second == after[1]))
        << "the set read record 1 as " << first << " and record 2 as " << second;
    MFile f;
    f.Open(dir.folder().c_str(), u"Stanje.dat", 4, kHdrShared, 0);
    int32_t v[2] = {};
    f.ReadRecord(&v[0], 1);
    f.ReadRecord(&v[1], 2);
    EXPECT_EQ(v[0], after[0]);
    EXPECT_EQ(v[1], after[1]);
    for (int fd : {go[0], go[1], done[0], done[1]})
        ::close(fd);
}

}  // namespace

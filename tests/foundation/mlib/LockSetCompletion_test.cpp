// A lock set's update that a power cut broke off between its sync rounds,
// completed later by whichever of its files is met first, with the first
// file moving on alone afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/TwoRoundSet.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;

class SetCompletionTest : public TwoRoundSetTest {
protected:
    // One update over the named files, each appending a record in a sync
    // round of its own, in the order named; the power goes at the nth sync
    // of its write-back (1: the appended records and the journals, 2: the
    // first round, 3: the second...).
    // Each file holds the given records before (value 1 each).
    void CutUpdate(const std::vector<std::string>& names, int nthSync, int existing = 0) {
        {
            std::vector<MFileRef> made(names.size());  // made before, and durable
            for (size_t i = 0; i < names.size(); ++i) {
                Open(made[i], names[i]);
                for (int r = 0; r < existing; ++r)
                    Put(made[i], 1);
            }
        }
        sys::PowerCutFileIo power(sys::currentFileIo());
        {
            sys::FaultyFileIo io(power);
            sys::ScopedFileIo scope(io);
            std::vector<MFileRef> f(names.size());
            for (size_t i = 0; i < names.size(); ++i)
                Open(f[i], names[i]);
            io.failAt(sys::FileCall::Sync, io.calls(sys::FileCall::Sync) + nthSync, EIO, sys::FaultRepeat::FromThenOn);
            LockSet set;
            std::vector<MFileRef*> all;
            for (MFileRef& r : f)
                all.push_back(&r);
            AddInRounds(set, all);
            for (size_t i = 0; i < names.size(); ++i)
                Put(f[i], 7);
            EXPECT_THROW(set.UnlockAll(), MLib::MFileException);
            for (MFileRef& r : f) {
                try {
                    r.Close();
                } catch (const MLib::MFileException&) {  // the power is gone
                }
            }
        }
        power.cut();
    }
    // An update of A alone that rewrites its first record and appends one.
    void UpdateAAlone(int32_t v) {
        MFileRef a;
        Open(a, "A");
        LockSet alone;
        alone.AddWrite(a);
        a.WriteRecord(&v, 1);
        Put(a, v + 1);
        alone.UnlockAll();
    }

};

// The power goes once the journals of an update of A then B are on the
// disk, before anything was rewritten in place: the update never began. A
// is met first and takes it back. An update of A alone then rewrites a
// record and appends one, which brings A's count to the one B's journal
// witnessed, and moves A's journal past the update's. B, met then, must
// stay without the update, as A is: it never began.
TEST_F(SetCompletionTest, AnUpdateTakenBackInTheFirstFileStaysBackInTheLaterOneOnceTheFirstMovedOn) {
    CutUpdate({"A", "B"}, 2, 1);  // the journals durable, round 1 not
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("B"), 1);
    {
        MFileRef a;
        Open(a, "A");
        EXPECT_EQ(a.GetRecordCount(), 1) << "the update never began";
    }
    UpdateAAlone(70);  // record 1 rewritten, record 2 appended
    ASSERT_EQ(StoredCount("A"), 2);
    MFileRef b;
    Open(b, "B");
    EXPECT_EQ(b.GetRecordCount(), 1) << "B goes forward with an update that A took back";
    EXPECT_EQ(StoredCount("B"), 1);
}

// The set's first file in the year folder, its later file in a premises
// folder that is away for a while (renamed, a share's subfolder not
// mounted) when the first file is met after a cut between the rounds. A
// holds the update durably: it waits for B rather than move on without
// it, and B takes the update once its folder is back. A later file whose
// folder is away is not gone: its journal is away with it, not missing.
TEST_F(SetCompletionTest, ALaterFileWhoseFolderIsAwayHoldsTheFirstFileUntilItIsBack) {
    CutUpdate({"A", "001/B"}, 3);  // A new, B's journal marked
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("001/B"), 0);
    std::filesystem::rename(dir.path() / "001", dir.path() / "001.away");
    // A waits for B's folder: moving on now would leave B nothing to go by.
    EXPECT_THROW(UpdateAAlone(70), MLib::MFileException);
    std::filesystem::remove_all(dir.path() / "001");
    std::filesystem::rename(dir.path() / "001.away", dir.path() / "001");
    UpdateAAlone(71);
    MFileRef b;
    Open(b, "001/B");
    EXPECT_EQ(b.GetRecordCount(), 1) << "B's half of the update is taken back";
    EXPECT_EQ(StoredCount("001/B"), 1);
}

// A set of three files, A, B and C, one round each, cut after its first or
// second round: A holds the update durably, C does not. A later file is met
// first (a reader of it, as a till looking a record up), and its recovery
// completes A, whose journal is then emptied: A named the third file too,
// but that one is left marked. A is then updated alone, as the next posting
// that writes only it, which moves on what that file's journal goes by.
// When it is met at last it must still go forward: A holds the update.
TEST_F(SetCompletionTest, ALaterFileOfAThreeFileSetMetFirstLeavesTheLastOneToGoForward) {
    struct Case { const char* what; int nthSync; const char* first; const char* last; } cases[] = {
        {"cut in the second round (A alone on the disk), B met first", 3, "B", "C"},
        {"cut in the third round (A and B on the disk), B met first", 4, "B", "C"},
        {"cut in the second round (A alone on the disk), C met first", 3, "C", "B"},
    };
    for (const Case& c : cases) {
        for (const char* n : {"A", "B", "C"})
            MFile::Delete(sys::fromUtf8(Path(n)));
        CutUpdate({"A", "B", "C"}, c.nthSync);
        ASSERT_EQ(StoredCount("A"), 1) << c.what;
        ASSERT_EQ(StoredCount("C"), 0) << c.what;
        {
            MFileRef first;
            Open(first, c.first);
            EXPECT_EQ(first.GetRecordCount(), 1) << c.what;
        }
        EXPECT_EQ(StoredCount(c.first), 1) << c.what;
        UpdateAAlone(70);
        ASSERT_EQ(StoredCount("A"), 2) << c.what;
        MFileRef last;
        Open(last, c.last);
        EXPECT_EQ(last.GetRecordCount(), 1) << c.what << ": " << c.last << "'s half of the update is taken back";
        EXPECT_EQ(StoredCount(c.last), 1) << c.what;
        int32_t v = 0;
        if (last.GetRecordCount() == 1)
            last.ReadRecord(&v, 1);
        EXPECT_EQ(v, 7) << c.what;
    }
}

// Whether this process's fd is open on path.
bool IsOpenOn(int fd, const std::string& path) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string() == path;
}

// Tells the peer we got here, and goes on once it says so (two pipes).
void PassBarrier(int signal, int wait) {
    char byte = 1;
    if (::write(signal, &byte, 1) != 1 || ::read(wait, &byte, 1) != 1)
        std::_Exit(3);
}

// Passes a barrier (two pipes) right after this process first takes a
// write lock at start on its own file: the update lock (0), or an
// exclusive open's share lock (sys::kShareSentinel). Two processes then
// hold one file each.
class MeetAfterFirstLock final : public sys::FileIoWrapper {
public:
    MeetAfterFirstLock(sys::FileIo& inner, std::string own, int signal, int wait, int64_t start = 0)
        : FileIoWrapper(inner), own_(std::move(own)), signal_(signal), wait_(wait), start_(start) {}

    int setLock(int fd, sys::LockType type, int64_t start, int64_t length) override {
        const int e = FileIoWrapper::setLock(fd, type, start, length);
        if (e == 0 && !met_ && type == sys::LockType::Write && start == start_ && IsOpenOn(fd, own_)) {
            met_ = true;
            PassBarrier(signal_, wait_);
        }
        return e;
    }

private:
    std::string own_;
    int signal_, wait_;
    int64_t start_;
    bool met_ = false;
};

// In a forked child: runs body as a register would (short retries, no
// question, real pauses) and exits with its status; 1 on any failure, a
// file error printed with who met it.
[[noreturn]] void RunChild(const std::string& who, const std::function<int()>& body) {
    ::alarm(60);  // never hang the test run
    int status = 1;
    try {
        MFile::SetRetryCount(3);
        MFile::SetAskOnRetry(false);
        sys::setSleeper([](int ms) { ::usleep(static_cast<useconds_t>(ms) * 1000); });
        status = body();
    } catch (const MLib::MFileException& e) {
        std::fprintf(stderr, "%s: cause %d on %s\n", who.c_str(), e.Cause(), sys::toUtf8(e.Path()).c_str());
    } catch (...) {
        status = 1;
    }
    std::_Exit(status);
}

// Each child, waited for, must have exited with 0.
void ExpectEachExitedWell(const std::vector<pid_t>& children, const std::vector<std::string>& what) {
    for (size_t i = 0; i < children.size(); ++i) {
        int status = 0;
        ASSERT_EQ(::waitpid(children[i], &status, 0), children[i]);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
            << what[i] << " failed: "
            << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                  : "signal " + std::to_string(WTERMSIG(status)));
    }
}

// Two registers start after a power cut that broke off an update of A then
// B: one reads A, the other B, at the same moment. A's recovery holds A and
// wants B's lock to complete it; B's holds B and wants to read A, its
// witness. Each must get through on its own, without a wait that only the
// retry question ends (answered Yes at both tills, it would wait forever).
TEST_F(SetCompletionTest, TwoProcessesRecoveringTheTwoHalvesOfOneSetAtOnceBothGetThrough) {
    CutUpdate({"A", "B"}, 3);  // A new, B's journal marked
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("B"), 0);
    int toB[2], toA[2];
    ASSERT_EQ(::pipe(toB), 0);
    ASSERT_EQ(::pipe(toA), 0);
    std::vector<pid_t> children;
    for (const std::string name : {"A", "B"}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            RunChild("reader of " + name, [&] {
                const bool isA = name == "A";
                MeetAfterFirstLock meet(sys::currentFileIo(), Path(name), isA ? toB[1] : toA[1], isA ? toA[0] : toB[0]);
                sys::ScopedFileIo scope(meet);
                MFileRef f;
                Open(f, name);
                return f.GetRecordCount() == 1 ? 0 : 2;
            });
        }
        children.push_back(pid);
    }
    for (int fd : {toB[0], toB[1], toA[0], toA[1]})
        ::close(fd);
    ExpectEachExitedWell(children, {"the reader of A", "the reader of B"});
    MFileRef a, b;
    Open(a, "A");
    Open(b, "B");
    EXPECT_EQ(a.GetRecordCount(), 1);
    EXPECT_EQ(b.GetRecordCount(), 1);
}

// One register opens one file of a set exclusively (its recovery runs at
// the open) while another reads the other file, after a cut between the
// rounds of an update of A then B. The exclusive open is held while its
// recovery waits for the other file's lock; the reader holds that lock
// while its recovery opens the first file. Both must get through.
class ExclusiveOpenMeetsRecoveryTest : public SetCompletionTest,
                                       public ::testing::WithParamInterface<const char*> {};

TEST_P(ExclusiveOpenMeetsRecoveryTest, BothGetThrough) {
    const std::string exclusive = GetParam();
    const std::string shared = exclusive == "A" ? "B" : "A";
    CutUpdate({"A", "B"}, 3);  // A new, B's journal marked
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("B"), 0);
    int toShared[2], toExclusive[2];
    ASSERT_EQ(::pipe(toShared), 0);
    ASSERT_EQ(::pipe(toExclusive), 0);
    std::vector<pid_t> children;
    for (const bool isExclusive : {true, false}) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            const std::string name = isExclusive ? exclusive : shared;
            RunChild(std::string(isExclusive ? "exclusive open" : "reader") + " of " + name, [&] {
                MeetAfterFirstLock meet(sys::currentFileIo(), Path(name), isExclusive ? toShared[1] : toExclusive[1],
                                        isExclusive ? toExclusive[0] : toShared[0],
                                        isExclusive ? sys::kShareSentinel : 0);
                sys::ScopedFileIo scope(meet);
                MFileRef f;
                f.OpenPath(sys::fromUtf8(Path(name)), 4, isExclusive ? MFile::kHeaderMode : kHdrShared, 0);
                return f.GetRecordCount() == 1 ? 0 : 2;
            });
        }
        children.push_back(pid);
    }
    for (int fd : {toShared[0], toShared[1], toExclusive[0], toExclusive[1]})
        ::close(fd);
    ExpectEachExitedWell(children, {"the exclusive open", "the reader"});
    EXPECT_EQ(StoredCount("A"), 1);
    EXPECT_EQ(StoredCount("B"), 1);
}

INSTANTIATE_TEST_SUITE_P(EitherFile, ExclusiveOpenMeetsRecoveryTest, ::testing::Values("A", "B"));

// A recovery that meets the other file of its set locked for good (a peer
// hung holding it) asks the question after the time the retry count stands
// for, as any wait for a lock does, and names that file. The pauses it
// takes between its tries count towards that time.
TEST_F(SetCompletionTest, ABusySetFileIsAskedAboutAfterTheRetryCountsTime) {
    CutUpdate({"A", "B"}, 3);  // A new, B's journal marked
    int held = -1;
    ASSERT_EQ(sys::currentFileIo().open(Path("B"), sys::OpenMode::OpenExisting, held), 0);
    ASSERT_EQ(sys::takeShareLock(sys::currentFileIo(), held, sys::ShareMode::Shared), 0);
    ASSERT_EQ(sys::lockRange(sys::currentFileIo(), held, 1000), 0);  // another process's lock, as OFD locks go
    MFile::SetRetryCount(1);
    testing_support::ScopedRetryAnswer answers{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper slept;
    MFileRef a;
    EXPECT_THROW(Open(a, "A"), MLib::MFileException);  // its header is read, its journal settled first
    MFile::SetRetryCount(10);
    sys::currentFileIo().close(held);
    ASSERT_EQ(answers.questions().size(), 1u);
    EXPECT_NE(answers.questions()[0].find(u"B.dat"), std::u16string::npos) << "the question names the busy file";
    EXPECT_LE(slept.totalMs(), 1000 + 16) << "paused " << slept.totalMs() << " ms in " << slept.count()
                                          << " pauses before asking, for a retry count of 1";
}

// Passes a barrier right after this process first reads the given file:
// another process acts in between.
class MeetAfterFirstRead final : public sys::FileIoWrapper {
public:
    MeetAfterFirstRead(sys::FileIo& inner, std::string path, int signal, int wait)
        : FileIoWrapper(inner), path_(std::move(path)), signal_(signal), wait_(wait) {}

    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override {
        const int e = FileIoWrapper::pread(fd, buffer, n, offset, done);
        if (!met_ && IsOpenOn(fd, path_)) {
            met_ = true;
            PassBarrier(signal_, wait_);
        }
        return e;
    }

private:
    std::string path_;
    int signal_, wait_;
    bool met_ = false;
};

// The power goes once the journals of an update of A then B are on the
// disk, before anything was rewritten in place: the update never began.
// A register reads B; its recovery reads A's journal, still marked. Just
// then another register reads A, which takes the update back, and updates
// A alone, which brings A's count to the one B's journal witnessed. B must
// stay without the update, as A is.
TEST_F(SetCompletionTest, ALaterFileStaysBackWhenTheFirstIsTakenBackAndMovesOnWhileItsRecoveryLooks) {
    CutUpdate({"A", "B"}, 2, 1);  // the journals durable, round 1 not
    ASSERT_EQ(StoredCount("A"), 1);
    ASSERT_EQ(StoredCount("B"), 1);
    int toParent[2], toChild[2];
    ASSERT_EQ(::pipe(toParent), 0);
    ASSERT_EQ(::pipe(toChild), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        RunChild("reader of B", [&] {
            MeetAfterFirstRead meet(sys::currentFileIo(), Path("A") + ".jnl", toParent[1], toChild[0]);
            sys::ScopedFileIo scope(meet);
            MFileRef b;
            Open(b, "B");
            return b.GetRecordCount() == 1 ? 0 : 2;
        });
    }
    ::close(toParent[1]);
    ::close(toChild[0]);
    char byte = 0;
    ASSERT_EQ(::read(toParent[0], &byte, 1), 1) << "B's recovery never read A's journal";
    {
        MFileRef a;
        Open(a, "A");
        EXPECT_EQ(a.GetRecordCount(), 1) << "the update never began";
    }
    UpdateAAlone(70);  // record 1 rewritten, record 2 appended
    ASSERT_EQ(StoredCount("A"), 2);
    ASSERT_EQ(::write(toChild[1], &byte, 1), 1);
    ::close(toParent[0]);
    ::close(toChild[1]);
    ExpectEachExitedWell({pid}, {"the reader of B"});
    EXPECT_EQ(StoredCount("B"), 1) << "B goes forward with an update that A took back";
    MFileRef b;
    Open(b, "B");
    EXPECT_EQ(b.GetRecordCount(), 1);
}

}  // namespace

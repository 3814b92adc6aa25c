// A lock set's update that a power cut broke off between its sync rounds,
// completed later by whichever of its files is met first, with the first
// file moving on alone afterwards.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

class SetCompletionTest : public ::testing::Test {
protected:
    // A name may lie in a folder below the test's ("001/B").
    void Open(MFileRef& f, const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        f.OpenPath(sys::fromUtf8(Path(name)), 4, kHdrShared, 0);
    }
    std::string Path(const std::string& name) const { return (dir.path() / (name + ".dat")).string(); }
    int32_t StoredCount(const std::string& name) const {
        return testing_support::valueAt<int32_t>(testing_support::fileBytes(Path(name)), 0);
    }
    static void Put(MFileRef& f, int32_t v) { f.WriteRecord(&v, f.GetRecordCount() + 1); }
    // Each file in a sync round of its own, in the order given.
    static void AddInRounds(LockSet& set, const std::vector<MFileRef*>& files) {
        for (size_t i = 0; i < files.size(); ++i) {
            set.SyncRound(static_cast<int>(i) + 1);
            set.AddWrite(*files[i]);
        }
    }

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

    testing_support::TempDir dir;
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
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

}  // namespace

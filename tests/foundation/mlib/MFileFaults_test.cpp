#include <errno.h>
#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kShared = MFile::kHeaderMode | MFile::kShared;

class MFileFaults : public ::testing::Test {
protected:
    TempDir dir;
    std::u16string path = dir.file("Kupci.dat");
    ScopedSleeper sleeper;
    ScopedRetryAnswer no{RetryAnswer::No};
};

// Tests run as root, where chmod provokes nothing: faults come through the seam.
TEST_F(MFileFaults, OpenFailuresCarryTheirCause) {
    struct Case { int error; int cause; long long waitedMs; int opensPerTry = 1; } cases[] = {
        {EMFILE, 4,  0},
        {EACCES, 5,  0},
        {ENOENT, 2,  0, 2},   // found missing, then made after its folder's sync
        {EBUSY,  11, 10000},  // a share's open conflict: retried for the retry time
    };
    for (const auto& c : cases) {
        ScopedFileFaults faults(FileCall::Open, 1, c.error, FaultRepeat::FromThenOn);
        const int sleepsBefore = sleeper.count();
        const long long msBefore = sleeper.totalMs();
        MFile f;
        EXPECT_EQ(causeOf([&] { f.OpenPath(path, 8, kShared); }), c.cause) << c.error;
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(sleeper.totalMs() - msBefore, c.waitedMs) << c.error;
        EXPECT_EQ(faults.io().calls(FileCall::Open), (sleeper.count() - sleepsBefore + 1) * c.opensPerTry) << c.error;
    }
}

TEST_F(MFileFaults, FailedWritesAndFlushesAreReportedNotTakenAsDone) {
    struct Case { FileCall call; int error; int cause; } cases[] = {
        {FileCall::Write, ENOSPC, 13},
        {FileCall::Write, EDQUOT, 13},
        {FileCall::Sync,  EIO,    10},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        MFile f;
        f.OpenPath(path, 8, kShared);
        {
            ScopedFileFaults faults(c.call, 1, c.error);
            EXPECT_EQ(causeOf([&] { f.WriteRecord("record-1", 1); }), c.cause) << c.error;
        }
        ScopedFileFaults counter;
        f.Flush();  // a failed sync is tried again, never forgotten: the record, then its count
        EXPECT_EQ(counter.io().calls(FileCall::Sync), c.call == FileCall::Sync ? 2 : 0);
        EXPECT_TRUE(f.IsOpen());
    }
}

TEST_F(MFileFaults, ReadAndTruncateFaults) {
    MFile f;
    f.OpenPath(path, 8, MFile::kHeaderMode);
    f.WriteRecord("record-1", 1);
    char buffer[8];
    {
        ScopedFileFaults faults(FileCall::Read, 1, EACCES);  // a locked region on a share: retried
        f.ReadRecord(buffer, 1);
        EXPECT_EQ(faults.io().calls(FileCall::Read), 2);
        EXPECT_EQ(sleeper.count(), 1);
    }
    {
        ScopedFileFaults faults(FileCall::Read, 1, EIO);
        EXPECT_EQ(causeOf([&] { f.ReadRecord(buffer, 1); }), 10);
    }
    {
        ScopedFileFaults faults(FileCall::Truncate, 1, EFBIG);
        EXPECT_EQ(causeOf([&] { f.Truncate(5); }), 13);
        EXPECT_EQ(f.GetRecordCount(), 1);
    }
}

// One record per block, two appended in an update: blocks reach the file in
// order, and the stored count covers only those that did.
// Two appended records, the first or the second write failing: the
// records written are cut away again, the count stays.
TEST_F(MFileFaults, AFailedWriteBackCountsNoRecordOutsideTheFile) {
    constexpr int kSize = MFile::kBlockSize;
    struct Case { int flags; int failingWrite; int32_t count; } cases[] = {
        {kShared, 1, 1},
        {kShared, 2, 1},
        {MFile::kHeaderMode, 1, 1},
        {MFile::kHeaderMode, 2, 1},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        {
            MFile f;
            f.OpenPath(path, kSize, c.flags);
            f.WriteRecord(rec(kSize, '1').data(), 1);
            f.Lock();
            f.BeginCache();
            f.WriteRecord(rec(kSize, '2').data(), 2);
            f.WriteRecord(rec(kSize, '3').data(), 3);
            {
                ScopedFileFaults full(FileCall::Write, c.failingWrite, ENOSPC);
                EXPECT_EQ(causeOf([&] { f.EndCache(); }), 13) << c.flags << " " << c.failingWrite;
            }
            f.Unlock();
            EXPECT_EQ(f.GetRecordCount(), c.count) << c.flags << " " << c.failingWrite;
            f.Close();
        }
        const std::string bytes = fileBytes(path);
        EXPECT_EQ(bytes.substr(0, 12), le32({c.count, kSize, 0})) << c.flags << " " << c.failingWrite;
        EXPECT_EQ(bytes.size(), 12 + size_t{kSize} * static_cast<size_t>(c.count));
        MFile again;
        again.OpenPath(path, kSize, c.flags);
        std::string got(kSize, '\0');
        for (int n = 1; n <= again.GetRecordCount(); ++n) {
            again.ReadRecord(got.data(), n);
            EXPECT_EQ(got, rec(kSize, static_cast<char>('0' + n)));
        }
    }
}

// Three records cut to one, the prefix writes (a share gone for good) or the
// cut failing: the stored count never names a record the file no longer holds.
TEST_F(MFileFaults, AFailedTruncateLeavesTheStoredCountWithinTheFile) {
    struct Case { int flags; FileCall call; FaultRepeat repeat; int32_t count; } cases[] = {
        {kShared,            FileCall::Write,    FaultRepeat::FromThenOn, 3},
        {kShared,            FileCall::Truncate, FaultRepeat::Once,       1},
        {MFile::kHeaderMode, FileCall::Write,    FaultRepeat::FromThenOn, 3},
        {MFile::kHeaderMode, FileCall::Truncate, FaultRepeat::Once,       1},
    };
    for (const auto& c : cases) {
        std::filesystem::remove(sys::toUtf8(path));
        {
            MFile f;
            f.OpenPath(path, 8, c.flags);
            f.Lock();
            f.WriteRecord("record-1", 1);
            f.WriteRecord("record-2", 2);
            f.WriteRecord("record-3", 3);
            f.Flush();
            ScopedFileFaults faults(c.call, 1, EIO, c.repeat);
            EXPECT_EQ(causeOf([&] { f.Truncate(1); }), 10) << c.flags;
            EXPECT_EQ(f.GetRecordCount(), c.count) << c.flags;
            causeOf([&] { f.Unlock(); });  // the share may still be gone
            causeOf([&] { f.Close(); });
        }
        const std::string bytes = fileBytes(path);
        EXPECT_EQ(bytes.substr(0, 4), le32({c.count})) << c.flags;
        EXPECT_GE(bytes.size(), 12 + 8 * size_t(c.count)) << c.flags;
    }
}

TEST_F(MFileFaults, AShareThatGoesAwayMidUpdateThrowsAndTheFileStillCloses) {
    auto update = [](MFile& f) {
        f.Lock();
        f.BeginCache();
        f.WriteRecord("record-2", 2);
        f.WriteRecord("record-3", 3);
        f.EndCache();
        f.Unlock();
        f.Close();
    };
    auto fresh = [&](MFile& f) {
        std::filesystem::remove(sys::toUtf8(path));
        f.OpenPath(path, 8, kShared);
        f.WriteRecord("record-1", 1);
    };
    int calls = 0;
    {
        MFile f;
        fresh(f);
        ScopedFileFaults counter;
        update(f);
        calls = counter.io().calls(FileCall::Any);
    }
    ASSERT_GT(calls, 5);
    for (int from = 1; from <= calls; ++from) {
        MFile f;
        fresh(f);
        {
            ScopedFileFaults gone(FileCall::Any, from, EIO, FaultRepeat::FromThenOn);
            bool threw = false;
            try {
                update(f);
            } catch (const MLib::FileError&) {
                threw = true;
                try {
                    f.Close();  // still failing: it reports so, and closes anyway
                } catch (const MLib::FileError&) {
                }
            }
            EXPECT_TRUE(threw) << from;
        }
        EXPECT_FALSE(f.IsOpen()) << from;
        MFile again;  // nothing is left locked or open
        again.OpenPath(path, 8, MFile::kHeaderMode);
        again.Lock();
    }
}

}  // namespace

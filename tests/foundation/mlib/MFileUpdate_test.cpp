// Updates of two files in one lock set that fail: nothing of them may reach
// the disk, the failure is reported, and the next update works.
#include <gtest/gtest.h>

#include <cerrno>
#include <stdexcept>

#include "foundation/mlib/LockSet.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using MLib::MFileRef;
using namespace testing_support;

namespace {

constexpr int kShared = MFile::kHeaderMode | MFile::kShared;

class MFileUpdate : public ::testing::Test {
protected:
    void SetUp() override { Fresh(); }
    // Three records and a header in each file.
    void Fresh() {
        a.Close();
        b.Close();
        std::filesystem::remove(dir.path() / "A.dat");
        std::filesystem::remove(dir.path() / "B.idx");
        a.Open(dir.folder().c_str(), u"A.dat", 4, kShared, 2);
        b.Open(dir.folder().c_str(), u"B.idx", 4, kShared, 4);
        LockSet set;
        set.AddWrite(a);
        set.AddWrite(b);
        a.WriteHeader("ah");
        b.WriteHeader("bhdr");
        for (int n = 1; n <= 3; ++n) {
            a.WriteRecord("old.", n);
            b.WriteRecord("old.", n);
        }
    }
    // Changes a record of each file, appends one to each, sets both headers.
    void Change(LockSet& set) {
        set.AddWrite(a);
        set.AddWrite(b);
        a.WriteRecord("new.", 2);
        a.WriteRecord("add.", 4);
        a.WriteHeader("AH");
        b.WriteRecord("new.", 1);
        b.WriteRecord("add.", 4);
        b.WriteHeader("BHDR");
    }
    std::string Bytes(const char* name) { return fileBytes(dir.file(name)); }

    TempDir dir;
    MFileRef a, b;
};

TEST_F(MFileUpdate, AFailedUpdateStoresNothingAndTheNextOneWorks) {
    enum class How { CallerThrows, InnerSetThrows, DiskFull };
    struct Case { How how; FileCall call; int nth; int cause; } cases[] = {
        {How::CallerThrows,   FileCall::Any,     0, -1},  // the caller's own exception passes
        {How::InnerSetThrows, FileCall::Any,     0, MLib::kGeneric},  // caught inside, the outer set ends normally
        {How::DiskFull,       FileCall::Reserve, 1, MLib::kDiskFull},  // no room for the first file
        {How::DiskFull,       FileCall::Reserve, 2, MLib::kDiskFull},  // nor for the second
        {How::DiskFull,       FileCall::Write,   1, MLib::kDiskFull},  // no reserving: the appends fail
        {How::DiskFull,       FileCall::Write,   2, MLib::kDiskFull},  // the second file's, the first's cut away
    };
    for (const auto& c : cases) {
        const std::string beforeA = Bytes("A.dat"), beforeB = Bytes("B.idx");
        int cause = 0;
        try {
            LockSet set;
            Change(set);
            if (c.how == How::CallerThrows)
                throw std::runtime_error("the caller gives up");
            if (c.how == How::InnerSetThrows) {
                try {
                    LockSet inner;
                    inner.AddWrite(a);
                    a.WriteRecord("in..", 3);
                    throw std::runtime_error("inner step failed");
                } catch (const std::runtime_error&) {
                }
            }
            ScopedFileFaults full;
            if (c.nth > 0)
                full.io().failAt(c.call, c.nth, ENOSPC, FaultRepeat::FromThenOn);
            set.UnlockAll();
        } catch (const MLib::FileError& e) {
            cause = e.Cause();
        } catch (const std::runtime_error&) {
            cause = -1;
        }
        const std::string what = std::to_string(static_cast<int>(c.how)) + " " + std::to_string(c.nth);
        EXPECT_EQ(cause, c.cause) << what;
        EXPECT_EQ(Bytes("A.dat"), beforeA) << what;
        EXPECT_EQ(Bytes("B.idx"), beforeB) << what;
        for (MFileRef* f : {&a, &b}) {
            EXPECT_EQ(f->File()->GetLockLevel(), 0);
            EXPECT_EQ(f->File()->GetCacheLevel(), 0);
            EXPECT_EQ(f->GetRecordCount(), 3);
        }
        {
            LockSet next;
            Change(next);
        }
        char got[4];
        a.ReadRecord(got, 4);
        EXPECT_EQ(std::string(got, 4), "add.");
        b.ReadRecord(got, 1);
        EXPECT_EQ(std::string(got, 4), "new.");
        Fresh();
    }
}

// The disk refusing to flush: the update is reported failed, never done.
TEST_F(MFileUpdate, AFailedSyncIsReported) {
    LockSet set;
    Change(set);
    ScopedFileFaults eio(FileCall::Sync, 1, EIO);
    EXPECT_EQ(causeOf([&] { set.UnlockAll(); }), MLib::kHardIO);
    EXPECT_EQ(a.File()->GetLockLevel() + b.File()->GetLockLevel(), 0);
}

}  // namespace

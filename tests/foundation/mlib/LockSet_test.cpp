/*
 * Checks, on real files in a temporary folder, that a set of locked record files holds its writes
 * in memory and puts them on disk when the outermost set lets go, through UnlockAll or at the end
 * of its scope. The tests compare raw file bytes, lock and cache levels, and what a handle reads
 * back. They cover nesting, a failed write-back, a handle destroyed before its set and a handle
 * that was never opened.
 */
#include "foundation/mlib/LockSet.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <memory>

#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;

using testing_support::fileBytes;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

class LockSetTest : public ::testing::Test {
protected:
    void SetUp() override {
        a.Open(dir.folder().c_str(), u"A.dat", 4, kHdrShared, 0);
        b.Open(dir.folder().c_str(), u"B.dat", 4, kHdrShared, 0);
    }
    // An int32_t fills exactly one 4-byte record; n counts from 1.
    void Put(MFileRef& f, int n, int32_t v) { f.WriteRecord(&v, n); }
    int32_t Get(MFileRef& f, int n) {
        int32_t v = 0;
        f.ReadRecord(&v, n);
        return v;
    }

    // Declared before the handles so that it is destroyed after them.
    testing_support::TempDir dir;
    MFileRef a, b;
};

TEST_F(LockSetTest, NestedSetsWriteOnlyWhenTheOutermostEnds) {
    Put(a, 1, 1);
    const std::string before = fileBytes(dir.path() / "A.dat");
    {
        LockSet outer;
        outer.AddWrite(a);
        {
            LockSet inner;
            inner.AddWrite(a);
            inner.AddWrite(a);  // twice in one set
            Put(a, 1, 7);
            Put(a, 2, 8);
        }
        // The inner set has ended, yet the disk is unchanged; level 1 is the outer set's own, so
        // both inner adds were given back.
        EXPECT_EQ(fileBytes(dir.path() / "A.dat"), before);
        EXPECT_EQ(a.File()->GetLockLevel(), 1);
        EXPECT_EQ(Get(a, 2), 8);  // the cache serves the outer update
    }
    EXPECT_EQ(a.File()->GetLockLevel(), 0);
    EXPECT_EQ(a.File()->GetCacheLevel(), 0);
    EXPECT_NE(fileBytes(dir.path() / "A.dat"), before);
    // A second handle, opened after the update, shows what another user of the file finds.
    MFileRef other;
    other.OpenPath(dir.file("A.dat"), 4, kHdrShared, 0);
    EXPECT_EQ(other.GetRecordCount(), 2);
    EXPECT_EQ(Get(other, 1), 7);
}

TEST_F(LockSetTest, FailedWriteBackStillReleasesEveryFileAndThrowsTheFirstError) {
    sys::FaultyFileIo faulty(sys::posixFileIo());
    sys::ScopedFileIo use(faulty);
    LockSet set;
    set.AddWrite(a);
    set.AddWrite(b);
    Put(a, 1, 1);
    Put(b, 1, 2);
    // The Puts above are still cached, so the next write counted, k + 1 after k so far, falls
    // inside UnlockAll.
    faulty.failAt(sys::FileCall::Write, faulty.calls(sys::FileCall::Write) + 1, ENOSPC);
    try {
        set.UnlockAll();
        FAIL() << "write-back failure was not reported";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Cause(), MLib::kDiskFull);
    }
    for (MFileRef* f : {&a, &b}) {
        EXPECT_EQ(f->File()->GetLockLevel(), 0);
        EXPECT_EQ(f->File()->GetCacheLevel(), 0);
    }
    EXPECT_EQ(set.LockedCount(), 0u);
    LockSet again;  // the next update works
    again.AddWrite(a);
    again.AddWrite(b);
    Put(a, 1, 5);
    again.UnlockAll();
    EXPECT_EQ(Get(a, 1), 5);
}

TEST_F(LockSetTest, RecordSetGoneBeforeItsLockSetStillReachesTheDisk) {
    // Held by pointer so the test can destroy it while the set still lives.
    auto handle = std::make_unique<MFileRef>();
    handle->Open(dir.folder().c_str(), u"C.dat", 4, kHdrShared, 0);
    {
        LockSet set;
        set.AddWrite(*handle);
        Put(*handle, 1, 99);
        handle.reset();  // last user of C.dat goes inside the update
    }
    MFileRef reopened;
    reopened.Open(dir.folder().c_str(), u"C.dat", 4, kHdrShared, 0);
    EXPECT_EQ(reopened.GetRecordCount(), 1);
    EXPECT_EQ(Get(reopened, 1), 99);
}

TEST_F(LockSetTest, AddingAClosedHandleIsALogicError) {
    MFileRef closed;
    LockSet set;
    EXPECT_THROW(set.AddWrite(closed), std::logic_error);
    EXPECT_THROW(set.AddRead(closed), std::logic_error);
}

}  // namespace

// A lock set's update over files in two sync rounds whose sync or write
// fails once, the process going on (a share that hiccups, a disk full for a
// moment): the update is reported failed, and every file holds the whole
// update or none of it, to this process's next update of the set and to
// anyone opening the files afterwards.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/TwoRoundSet.h"
#include "tests/support/RecordFileBytes.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;

class LockSetFailedRoundTest : public TwoRoundSetTest {
protected:
    void DeleteFiles() const {
        for (const char* n : {"A", "B"})
            MFile::Delete(sys::fromUtf8(Path(n)));
    }
};

TEST_F(LockSetFailedRoundTest, ASyncThatFailsOnceLeavesTheSetWholeOrAbsent) {
    struct Case { const char* what; int nthSync; } cases[] = {
        {"the journals' round fails", 1},
        {"the first round fails", 2},
        {"the second round fails", 3},
    };
    for (const Case& c : cases) {
        DeleteFiles();
        MFileRef a, b;
        Open(a, "A");
        Open(b, "B");
        {
            sys::FaultyFileIo io(sys::currentFileIo());
            sys::ScopedFileIo scope(io);
            io.failAt(sys::FileCall::Sync, io.calls(sys::FileCall::Sync) + c.nthSync, EIO, sys::FaultRepeat::Once);
            LockSet set;
            AddInRounds(set, {&a, &b});
            Put(a, 7);
            Put(b, 8);
            EXPECT_THROW(set.UnlockAll(), MLib::MFileException) << c.what;
        }
        {
            LockSet next;  // the same set's next update, which changes nothing
            AddInRounds(next, {&a, &b});
            EXPECT_EQ(a.GetRecordCount(), b.GetRecordCount()) << c.what << ": half the update stands";
            next.UnlockAll();
        }
        a.Close();
        b.Close();
        MFileRef a2, b2;
        Open(a2, "A");
        Open(b2, "B");
        EXPECT_EQ(a2.GetRecordCount(), b2.GetRecordCount()) << c.what << ": half the update stands";
        EXPECT_EQ(StoredCount("A"), StoredCount("B")) << c.what;
    }
}

// At each write of the update in turn, until the update no longer reaches
// the failing one. Files that hold a record before have it rewritten in
// place too: the count may reach a file before its other changes.
TEST_F(LockSetFailedRoundTest, AWriteThatFailsOnceLeavesTheSetWholeOrAbsent) {
    for (const int existing : {0, 1}) {
        for (int nth = 1;; ++nth) {
            const std::string what = std::to_string(existing) + " record(s) before, write " + std::to_string(nth) +
                                     " failed once";
            DeleteFiles();
            bool reached = false, failed = false;
            {
                MFileRef a, b;
                Open(a, "A");
                Open(b, "B");
                for (int r = 0; r < existing; ++r) {
                    Put(a, 1);
                    Put(b, 1);
                }
                sys::FaultyFileIo io(sys::currentFileIo());
                sys::ScopedFileIo scope(io);
                const int before = io.calls(sys::FileCall::Write);
                io.failAt(sys::FileCall::Write, before + nth, ENOSPC, sys::FaultRepeat::Once);
                LockSet set;
                AddInRounds(set, {&a, &b});
                const int32_t changed = 70;
                for (MFileRef* f : {&a, &b}) {
                    if (existing > 0)
                        f->WriteRecord(&changed, 1);
                    Put(*f, 7);
                }
                try {
                    set.UnlockAll();
                } catch (const MLib::MFileException&) {
                    failed = true;
                }
                reached = io.calls(sys::FileCall::Write) >= before + nth;
            }
            MFileRef a, b;
            Open(a, "A");
            Open(b, "B");
            EXPECT_EQ(a.GetRecordCount(), b.GetRecordCount()) << what << ": half the update stands";
            for (const char* n : {"A", "B"}) {
                const bool whole = StoredCount(n) == existing + 1;
                if (!failed) {
                    EXPECT_TRUE(whole) << what << ": the update was lost, yet not reported failed";
                }
                if (existing > 0) {
                    EXPECT_EQ(testing_support::valueAt<int32_t>(testing_support::fileBytes(Path(n)), 12),
                              whole ? 70 : 1)
                        << what << ": " << n << "'s record 1 is not of its count";
                }
            }
            if (!reached || HasFailure())
                break;
        }
    }
}

}  // namespace

// One record file's update whose write-back meets a write that fails once
// (EIO), the process going on: the caller hears of the failure unless the
// update stands whole, and the file holds the whole update or none of it,
// to this process, to one that opens it afresh, and by its bytes. What a
// failed write-back wrote before the failure (the count, a change in place)
// must not be kept beside the rest still old.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;
using Records = std::vector<int32_t>;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

enum class Way { OwnLock, LockSet };

struct Update {
    const char* what;
    int existing;                                  // records 1..existing hold their numbers
    std::vector<std::pair<int, int32_t>> writes;  // record, value
    Records Before() const {
        Records r;
        for (int n = 1; n <= existing; ++n)
            r.push_back(n);
        return r;
    }
    Records After() const {
        Records r = Before();
        for (const auto& [n, v] : writes) {
            if (n > static_cast<int>(r.size()))
                r.resize(static_cast<size_t>(n));
            r[static_cast<size_t>(n - 1)] = v;
        }
        return r;
    }
};

class MFileFailedWriteTest : public ::testing::Test {
protected:
    std::string Path() const { return (dir.path() / "T.dat").string(); }
    void Open(MFileRef& f) const { f.OpenPath(sys::fromUtf8(Path()), 4, kHdrShared, 0); }

    // Whether the caller was told the update failed.
    static bool Run(MFileRef& f, const Update& u, Way way) {
        bool failed = false;
        const auto writes = [&] {
            for (const auto& [n, v] : u.writes)
                f.WriteRecord(&v, n);
        };
        if (way == Way::LockSet) {
            LockSet set;
            set.AddWrite(f);
            writes();
            try {
                set.UnlockAll();
            } catch (const MLib::MFileException&) {
                failed = true;
            }
            return failed;
        }
        MFile& file = *f.File();
        file.Lock();
        file.BeginCache();
        writes();
        try {
            file.EndCache();
        } catch (const MLib::MFileException&) {
            failed = true;
        }
        try {
            file.Unlock();
        } catch (const MLib::MFileException&) {
            failed = true;
        }
        return failed;
    }

    static void ExpectWholeOrAbsent(const Records& found, const Update& u, bool failed, const std::string& what) {
        if (!failed) {
            EXPECT_EQ(found, u.After()) << what << ": the update was lost, yet not reported failed";
        } else {
            EXPECT_TRUE(found == u.Before() || found == u.After()) << what << ": half the update stands";
        }
    }

    // As a reader of the file sees it.
    static Records Read(MFileRef& f) {
        Records r(static_cast<size_t>(f.GetRecordCount()));
        for (size_t i = 0; i < r.size(); ++i)
            f.ReadRecord(&r[i], static_cast<int>(i) + 1);
        return r;
    }

    // As the file's bytes hold it: the stored count, and as many records.
    Records Stored() const {
        const std::string bytes = testing_support::fileBytes(Path());
        const int32_t count = bytes.size() >= 12 ? testing_support::valueAt<int32_t>(bytes, 0) : -1;
        if (count < 0 || bytes.size() < 12 + 4 * static_cast<size_t>(count))
            return {-1};
        Records r(static_cast<size_t>(count));
        for (size_t i = 0; i < r.size(); ++i)
            r[i] = testing_support::valueAt<int32_t>(bytes, 12 + 4 * i);
        return r;
    }

    testing_support::TempDir dir;
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
};

// At each write of the write-back in turn, until the update no longer
// reaches the failing one; the file read first here, or first by a fresh
// open (each settles what the failure left).
TEST_F(MFileFailedWriteTest, AWriteThatFailsOnceLeavesTheUpdateWholeOrAbsent) {
    const Update updates[] = {
        {"record 1 rewritten, record 2 appended", 1, {{1, 70}, {2, 7}}},
        {"records 1 and 3 rewritten in place", 3, {{1, 70}, {3, 90}}},
    };
    struct Case { const char* how; Way way; bool reopenFirst; } cases[] = {
        {"under its own lock, read here first", Way::OwnLock, false},
        {"under its own lock, read after a reopen first", Way::OwnLock, true},
        {"through a lock set, read here first", Way::LockSet, false},
        {"through a lock set, read after a reopen first", Way::LockSet, true},
    };
    for (const Update& u : updates) {
        for (const Case& c : cases) {
            for (int nth = 1;; ++nth) {
                const std::string what =
                    std::string(u.what) + ", " + c.how + ", write " + std::to_string(nth) + " failed once";
                MFile::Delete(sys::fromUtf8(Path()));
                MFileRef f;
                Open(f);
                for (const int32_t v : u.Before())
                    f.WriteRecord(&v, v);
                bool failed = false, reached = false;
                {
                    sys::FaultyFileIo io(sys::currentFileIo());
                    sys::ScopedFileIo scope(io);
                    const int before = io.calls(sys::FileCall::Write);
                    io.failAt(sys::FileCall::Write, before + nth, EIO, sys::FaultRepeat::Once);
                    failed = Run(f, u, c.way);
                    reached = io.calls(sys::FileCall::Write) >= before + nth;
                }
                if (!c.reopenFirst)
                    ExpectWholeOrAbsent(Read(f), u, failed, what + ", here");
                f.Close();
                MFileRef fresh;
                Open(fresh);
                ExpectWholeOrAbsent(Read(fresh), u, failed, what + ", reopened");
                fresh.Close();
                ExpectWholeOrAbsent(Stored(), u, failed, what + ", by its bytes");
                if (!reached || HasFailure())
                    break;
            }
        }
    }
}

// Used again by the same process right away, under the lock it still holds
// or one taken anew: what the failed write-back left half done is neither
// read as the file's state nor built on by the next update.
Records Apply(Records r, const std::vector<std::pair<int, int32_t>>& writes) {
    for (const auto& [n, v] : writes) {
        if (n > static_cast<int>(r.size()))
            r.resize(static_cast<size_t>(n));
        r[static_cast<size_t>(n - 1)] = v;
    }
    return r;
}

void Rewrite(MFile& file, const std::vector<std::pair<int, int32_t>>& writes) {
    file.BeginCache();
    for (const auto& [n, v] : writes)
        file.WriteRecord(&v, n);
    file.EndCache();
}

// At each write of the write-back in turn; the lock kept after the failure,
// or let go and taken again, then record 2 rewritten by a second update.
TEST_F(MFileFailedWriteTest, TheNextUpdateOfTheSameHandleFindsTheFailedOneWholeOrAbsent) {
    const Update updates[] = {
        {"records 1 and 3 rewritten in place", 3, {{1, 70}, {3, 90}}},
        {"record 1 rewritten, record 3 appended", 2, {{1, 70}, {3, 9}}},
    };
    const std::vector<std::pair<int, int32_t>> next = {{2, 80}};
    for (const Update& u : updates) {
        for (const bool relock : {false, true}) {
            for (int nth = 1;; ++nth) {
                const std::string what = std::string(u.what) + (relock ? ", lock taken anew" : ", lock kept") +
                                         ", write " + std::to_string(nth) + " failed once";
                MFile::Delete(sys::fromUtf8(Path()));
                MFileRef f;
                Open(f);
                const Records before = u.Before(), after = u.After();
                for (const int32_t v : before)
                    f.WriteRecord(&v, v);
                MFile& file = *f.File();
                file.Lock();
                bool failed = false, reached = false;
                {
                    sys::FaultyFileIo io(sys::currentFileIo());
                    sys::ScopedFileIo scope(io);
                    const int first = io.calls(sys::FileCall::Write);
                    io.failAt(sys::FileCall::Write, first + nth, EIO, sys::FaultRepeat::Once);
                    try {
                        Rewrite(file, u.writes);
                    } catch (const MLib::MFileException&) {
                        failed = true;
                    }
                    reached = io.calls(sys::FileCall::Write) >= first + nth;
                }
                if (relock) {
                    file.Unlock();
                    file.Lock();
                }
                const Records seen = Read(f);
                EXPECT_TRUE(!failed ? seen == after : seen == before || seen == after)
                    << what << ": read under the lock, half the update stands: " << testing::PrintToString(seen);
                Rewrite(file, next);
                file.Unlock();
                f.Close();
                const Records whole[] = {Apply(before, next), Apply(after, next)};
                MFileRef fresh;
                Open(fresh);
                const Records reopened = Read(fresh);
                fresh.Close();
                const Records stored = Stored();
                for (const auto& [how, found] : {std::pair{"reopened", reopened}, std::pair{"by its bytes", stored}})
                    EXPECT_TRUE(found == whole[0] || found == whole[1])
                        << what << ", " << how << ": the next update was built on half the failed one: "
                        << testing::PrintToString(found);
                if (!reached)
                    break;
            }
        }
    }
}

}  // namespace

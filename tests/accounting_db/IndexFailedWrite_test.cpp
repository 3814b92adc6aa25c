// A table's update (record file and its two indexes in one lock set, or an
// index updated alone) whose write-back meets one failing write or sync,
// the process going on: another process forked right after the failure,
// the same process's next update, and a fresh open afterwards all find the
// table whole, its indexes agreeing with its records.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>

#include "accounting_db/IndexError.h"
#include "platform/sys/faulty_file_io.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/support/CrashDisk.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

using namespace index_test;

namespace {

// "" when the table is whole: both indexes pass their check against the
// records, every live record is found by number and code, and record
// `maybe` (the failed update's) is there only if not `mustHave`.
std::string Judge(const std::u16string& folder, int committed, int maybe, bool mustHave) {
    // An exception while opening or searching becomes text like the other findings. The forked
    // child relies on this, since it must come back here and reach its _exit.
    try {
        FixtureTable t(folder);
        std::string out;
        const IndexCheckReport a = t.CheckNumbers(), b = t.CheckCodes();
        if (a.HasErrors())
            out += "number index: " + a.findings.front().text + "; ";
        if (b.HasErrors())
            out += "code index: " + b.findings.front().text + "; ";
        // The count is a lower bound further down: the failed record or the one after it may
        // already be in the file, so a higher count is no finding.
        const int count = t.file.GetRecordCount();
        // Number r is expected at record r, so each index must give back exactly r, not just some
        // nonzero answer.
        for (int r = 1; r <= committed; ++r)
            if (t.numbers.Find(r) != r || t.codes.Find(MLib::MString<15>(CodeOf(r))) != r)
                out += "record " + std::to_string(r) + " not found; ";
        // Find gives 0 for a key that is absent. Here just the presence of the failed update's
        // number matters, and it is compared with its code's presence below.
        const bool hasMaybe = t.numbers.Find(maybe) != 0;
        if (mustHave && !hasMaybe)
            out += "the update reported done is lost; ";
        // Both or neither is right, whatever mustHave says; a half-applied update shows up as one
        // index knowing the record and the other not.
        if (hasMaybe != (t.codes.Find(MLib::MString<15>(CodeOf(maybe))) != 0))
            out += "the failed record is in one index only; ";
        if (count < committed)
            out += "count " + std::to_string(count) + " below committed; ";
        return out;
    } catch (const std::exception& e) {
        return std::string("reading failed: ") + e.what();
    }
}

// Faults only until disarmed: the failed update's, not the next one's.
class Disarmable final : public sys::FaultyFileIo {
public:
    using FaultyFileIo::FaultyFileIo;
    // Cleared by the test once the faulty update is over. A fault whose turn has not come by then
    // would otherwise hit the next update.
    bool armed = true;

protected:
    // The base class is asked even when disarmed, and just its answer is dropped; 0 means that the
    // call goes ahead without an injected error.
    int injected(sys::FileCall call) override {
        const int e = FaultyFileIo::injected(call);
        return armed ? e : 0;
    }
};

// The table's own add, or a lock set filled by hand without its mend of
// keyless records first.
enum class Way { Table, BareSet };

// One kind of failure to try: the call to hit, the errno value it reports, and the words that name
// it in messages.
struct Fault {
    sys::FileCall call;
    int error;
    const char* what;
};

// The two flags are independent: `failed` says an exception came out of the update, `reached` says
// the update made enough calls for the fault to have its turn. The loops over nth stop on
// `reached`, not on `failed`.
struct Outcome {
    bool failed = false;
    bool reached = false;
};

// Adds record r while the nth call of the given kind fails once. The faulty layer lives just as
// long as this function, so whatever the caller does next with the same open table runs on the
// former file layer.
Outcome AddUnderFault(FixtureTable& t, Way way, int r, sys::FileCall call, int nth, int error) {
    Outcome o;
    sys::FaultyFileIo io(sys::currentFileIo());
    sys::ScopedFileIo scope(io);
    const int before = io.calls(call);
    // The position is absolute, hence the offset: with 7 calls already counted and nth 2, call 9
    // fails.
    io.failAt(call, before + nth, error, sys::FaultRepeat::Once);
    try {
        if (way == Way::Table) {
            t.Add(r, CodeOf(r));
        } else {
            // All three files join the set before the first change, so the record and its two
            // index entries belong to one update.
            LockSet set;
            set.AddWrite(t.file);
            set.AddWrite(t.numbers.Handle());
            set.AddWrite(t.codes.Handle());
            // Laid out by hand: byte 0 is 1, the number sits in bytes 4 to 7, the code in bytes 8
            // to 22, and the rest stays zero.
            char record[FixtureTable::kRecordSize] = {};
            record[0] = 1;
            std::memcpy(record + 4, &r, 4);
            std::memcpy(record + 8, MLib::MString<15>(CodeOf(r)).data(), 15);
            // The record goes to the slot after the last one, while both indexes are told it is r.
            // These agree only if r is the next record number: 10 records, slot 11, r 11.
            t.file.WriteRecord(record, t.file.GetRecordCount() + 1);
            t.numbers.Insert(r, r);
            t.codes.Insert(MLib::MString<15>(CodeOf(r)), r);
            // Unlocked explicitly inside the try, so that an error thrown by the write-back is
            // caught below and counted as a failed update.
            set.UnlockAll();
        }
    } catch (const std::exception&) {
        o.failed = true;
    }
    // Calls may go on after the failing one, for example while the update is being undone, so the
    // count can pass the target.
    o.reached = io.calls(call) >= before + nth;
    return o;
}

// The retry question is answered No and the sleeper does nothing, so a failing call is neither
// retried by request nor waited for, and the many cases run quickly.
class IndexFailedWriteTest : public ::testing::Test {
protected:
    std::u16string Folder() const { return sys::fromUtf8(dir.path().string()); }
    testing_support::TempDir dir;
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
};

TEST_F(IndexFailedWriteTest, AFailedWriteBackLeavesTheTableWholeToAForkedReaderTheNextUpdateAndAFreshOpen) {
    const Fault faults[] = {
        {sys::FileCall::Write, EIO, "write EIO"},
        {sys::FileCall::Write, ENOSPC, "write ENOSPC"},
        {sys::FileCall::Sync, EIO, "sync EIO"},
    };
    int cases = 0;
    // The sizes are chosen around the code index, whose leaf splits on its 53rd key. From 10
    // records the add stays in one leaf, from 52 it is the add that splits, and from 53 the index
    // already has two leaves and a root.
    for (const int existing : {10, 53, 52}) {
        for (const Way way : {Way::Table, Way::BareSet}) {
            for (const Fault& f : faults) {
                // Moves the fault one call further each time. The pass in which the update ends
                // before its nth call is a run without a fault, is judged like the others, and
                // ends the loop.
                for (int nth = 1;; ++nth) {
                    const std::string what = std::to_string(existing) + " records, " +
                                             (way == Way::Table ? "table add" : "explicit set") + ", " + f.what +
                                             " at " + std::to_string(nth);
                    // Each pass starts from an empty folder, so no file left by the previous
                    // failure can affect this one.
                    std::filesystem::remove_all(dir.path());
                    std::filesystem::create_directories(dir.path());
                    Build(Folder(), existing);
                    const int r = existing + 1;
                    Outcome o;
                    {
                        // This table stays open through the failure, the fork and the next update,
                        // so the later steps work with whatever state the failed write-back left
                        // in its handles.
                        FixtureTable t(Folder());
                        o = AddUnderFault(t, way, r, f.call, nth, f.error);
                        // A reader in another process, before this one does anything more.
                        std::fflush(nullptr);
                        // The child has a copy of this process's memory, but Judge opens the table
                        // again and so judges what is in the files.
                        const pid_t child = fork();
                        if (child == 0) {
                            const std::string bad = Judge(Folder(), existing, r, !o.failed);
                            if (!bad.empty())
                                std::fprintf(stderr, "%s: forked reader: %s\n", what.c_str(), bad.c_str());
                            // _exit skips destructors and exit handlers. The child holds copies of
                            // the open table and the temporary folder object, and tearing those
                            // down would disturb the parent.
                            _exit(bad.empty() ? 0 : 1);
                        }
                        int status = 0;
                        // Waiting here keeps the order: the reader is done before the next update
                        // changes the files. A child killed by a signal also counts as a failure,
                        // because WIFEXITED is then false.
                        waitpid(child, &status, 0);
                        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": forked reader";
                        // The same process goes on.
                        try {
                            t.Add(r + 1, CodeOf(r + 1));
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << what << ": the next update failed: " << e.what();
                        }
                        // Runs while t is still open, in contrast to the same call after the
                        // block, when t has been closed.
                        const std::string here = Judge(Folder(), existing, r, !o.failed);
                        EXPECT_EQ(here, "") << what << ": same process";
                    }
                    const std::string fresh = Judge(Folder(), existing, r, !o.failed);
                    EXPECT_EQ(fresh, "") << what << ": fresh open";
                    {
                        FixtureTable t(Folder());
                        EXPECT_NE(t.numbers.Find(r + 1), 0) << what << ": the next update is lost";
                    }
                    ++cases;
                    // The first failure ends the whole test through the checks further out, so the
                    // messages belong to a single case.
                    if (!o.reached || HasFailure())
                        break;
                }
                if (HasFailure())
                    return;
            }
        }
    }
    std::printf("cases: %d\n", cases);
}

// The failure, the same process's next update, then a power cut at any
// point after the failure, in the states CrashStates' edges give.
TEST_F(IndexFailedWriteTest, AFailedWriteBackThenAPowerCutLeavesTheTableWhole) {
    const Fault faults[] = {
        {sys::FileCall::Write, EIO, "write EIO"},
        {sys::FileCall::Sync, EIO, "sync EIO"},
    };
    // The crash disk is given just the live folder; the states rebuilt after a cut go to a folder
    // beside it.
    const std::filesystem::path live = dir.path() / "live", scratch = dir.path() / "scratch";
    long cases = 0, states = 0;
    for (const int existing : {10, 53}) {
        for (const Fault& f : faults) {
            for (int nth = 1;; ++nth) {
                const std::string what =
                    std::to_string(existing) + " records, " + f.what + " at " + std::to_string(nth);
                std::filesystem::remove_all(live);
                std::filesystem::create_directories(live);
                std::filesystem::create_directories(scratch);
                const std::u16string folder = sys::fromUtf8(live.string() + "/");
                Build(folder, existing);
                const int r = existing + 1;
                Outcome o;
                size_t failedAt = 0;
                std::vector<testing_support::CrashPoint> points;
                {
                    // The layers stack: a call meets the fault first, then the crash disk, then
                    // the real files. The table built before is made durable first, so a cut can
                    // undo the updates but not the starting records.
                    testing_support::CrashDisk disk(sys::currentFileIo(), live);
                    disk.makeDurable();
                    Disarmable faulty(disk);
                    sys::ScopedFileIo scope(faulty);
                    {
                        FixtureTable t(folder);
                        // Counted after the table is open, so nth numbers the calls of the add and
                        // not those of opening.
                        const int before = faulty.calls(f.call);
                        faulty.failAt(f.call, before + nth, f.error, sys::FaultRepeat::Once);
                        try {
                            t.Add(r, CodeOf(r));
                        } catch (const std::exception&) {
                            o.failed = true;
                        }
                        // Must be read before the next add, whose calls go through the same
                        // counter and could make an unreached fault look reached.
                        o.reached = faulty.calls(f.call) >= before + nth;
                        faulty.armed = false;
                        // Taken before the point is marked, so this index is that of the "after
                        // the failure" point itself, the first cut to be tried.
                        failedAt = disk.points().size();
                        disk.point("after the failure");
                        try {
                            t.Add(r + 1, CodeOf(r + 1));
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << what << ": the next update failed: " << e.what();
                        }
                    }
                    // Marked after the table is closed, which makes it the last point; the checks
                    // for p + 1 == points.size() depend on that.
                    disk.point("end");
                    // Copied out because the disk ends with this block. The states are then
                    // rebuilt and judged on the ordinary file layer.
                    points = disk.points();
                }
                for (size_t p = failedAt; p < points.size(); ++p) {
                    testing_support::CrashStates cs(points[p]);
                    for (const auto& choice : cs.edges()) {
                        cs.materialise(choice, scratch);
                        const std::u16string sf = sys::fromUtf8(scratch.string() + "/");
                        // Nothing is demanded of record r at a cut in between; it just has to be
                        // in both indexes or in neither. The final point is held to more below.
                        std::string bad = Judge(sf, existing, r, false);
                        {
                            FixtureTable t(sf);
                            const bool n = t.numbers.Find(r + 1) != 0,
                                       c = t.codes.Find(MLib::MString<15>(CodeOf(r + 1))) != 0;
                            if (n != c)
                                bad += "the next record is in one index only; ";
                            // At the last point both updates are over, so the next one must have
                            // survived, and so must the first if it reported no error.
                            if (p + 1 == points.size() && !n)
                                bad += "the next update is lost at the end; ";
                            if (p + 1 == points.size() && !o.failed && t.numbers.Find(r) == 0)
                                bad += "the update reported done is lost at the end; ";
                        }
                        ++states;
                        EXPECT_EQ(bad, "") << what << ", cut at " << points[p].label << ": " << cs.describe(choice);
                        if (HasFailure())
                            return;
                    }
                }
                ++cases;
                if (!o.reached)
                    break;
            }
        }
    }
    std::printf("cases: %ld, states: %ld\n", cases, states);
}

// An index alone in its update (a one-file set, or its own lock kept
// across the failure and the next update), splits included.
TEST_F(IndexFailedWriteTest, ALoneIndexWhoseWriteBackFailsStaysWholeForTheNextUpdateAndOthers) {
    // The slash is needed because the file name is appended directly when the old index is
    // deleted.
    const std::u16string folder = sys::fromUtf8(dir.path().string() + "/");
    const Fault faults[] = {
        {sys::FileCall::Write, EIO, "write EIO"},
        {sys::FileCall::Sync, EIO, "sync EIO"},
        {sys::FileCall::Truncate, EIO, "truncate EIO"},
        {sys::FileCall::Read, EIO, "read EIO"},
    };
    long cases = 0;
    // A leaf of int keys splits at 126, so 5 and 60 keys fit in one leaf, while 400 ascending keys
    // give six leaves under a root.
    for (const int existing : {5, 60, 400}) {
        for (const bool keepLock : {false, true}) {
            for (const Fault& f : faults) {
                for (int nth = 1;; ++nth) {
                    const std::string what = std::to_string(existing) + " keys, " +
                                             (keepLock ? "own lock kept" : "one-file set") + ", " + f.what + " at " +
                                             std::to_string(nth);
                    // The journal goes along with the index, so that one left by the previous pass
                    // cannot be applied to the new file.
                    MLib::MFile::Delete(folder + u"X.idx");
                    std::filesystem::remove(dir.path() / "X.idx.jnl");
                    IndexFile<int> idx;
                    idx.Open(folder.c_str(), u"X.idx");
                    {
                        LockSet set;
                        set.AddWrite(idx.Handle());
                        for (int k = 1; k <= existing; ++k)
                            idx.Insert(k * 10, k);
                        set.UnlockAll();
                    }
                    const int adds = 60;  // enough for a split in most places
                    bool failed = false, reached = false;
                    MLib::MFile& file = *idx.Handle().File();
                    // Taken before the set and held until after the next update has been judged,
                    // so the failure happens inside a lock that outlives the set.
                    if (keepLock)
                        file.Lock();
                    {
                        Disarmable io(sys::currentFileIo());
                        sys::ScopedFileIo scope(io);
                        const int before = io.calls(f.call);
                        io.failAt(f.call, before + nth, f.error, sys::FaultRepeat::Once);
                        try {
                            LockSet set;
                            set.AddWrite(idx.Handle());
                            // These keys end in 5 and so miss the existing multiples of 10. The
                            // last term scatters them: k = 0, 1, 2, 3 gives 5, 115, 225, 35, with
                            // no key twice.
                            for (int k = 0; k < adds; ++k)
                                idx.Insert(k * 10 + 5 + 100 * (k % 3), 100000 + k);
                            set.UnlockAll();
                        } catch (const std::exception&) {
                            failed = true;
                        }
                        reached = io.calls(f.call) >= before + nth;
                        io.armed = false;
                    }
                    // Shared by the kept lock, the child, the same handle and a fresh one. It
                    // demands key 999999, so it may be called only after the next update.
                    const auto judge = [&](IndexFile<int>& x, const char* where) {
                        try {
                            const IndexCheckReport rep = x.Check();
                            // The message is built only when the expectation fails, so front() is
                            // not called on an empty list of findings.
                            EXPECT_FALSE(rep.HasErrors()) << what << ", " << where << ": " << rep.findings.front().text;
                            for (int k = 1; k <= existing; ++k)
                                EXPECT_EQ(x.Find(k * 10), k) << what << ", " << where << ": key " << k * 10;
                            int present = 0;
                            for (int k = 0; k < adds; ++k)
                                present += x.Holds(k * 10 + 5 + 100 * (k % 3), 100000 + k) ? 1 : 0;
                            // The 60 keys were one update, so finding some of them but not all
                            // means that it was torn.
                            EXPECT_TRUE(present == 0 || present == adds)
                                << what << ", " << where << ": " << present << " of the failed update's keys";
                            if (!failed) {
                                EXPECT_EQ(present, adds) << what << ", " << where << ": reported done, lost";
                            }
                            EXPECT_EQ(x.Find(999999), 7) << what << ", " << where << ": the next update";
                        } catch (const std::exception& e) {
                            ADD_FAILURE() << what << ", " << where << ": " << e.what();
                        }
                    };
                    try {
                        LockSet set;
                        set.AddWrite(idx.Handle());
                        idx.Insert(999999, 7);
                        set.UnlockAll();
                    } catch (const std::exception& e) {
                        ADD_FAILURE() << what << ": the next update failed: " << e.what();
                    }
                    if (keepLock) {
                        judge(idx, "under the kept lock");
                        // Released before the fork, so that the other process does not meet a lock
                        // still held here.
                        file.Unlock();
                    }
                    std::fflush(nullptr);
                    const pid_t child = fork();
                    if (child == 0) {
                        IndexFile<int> other;
                        other.Open(folder.c_str(), u"X.idx");
                        judge(other, "forked reader");
                        // The child starts with a copy of the test's results, so a failure already
                        // recorded in the parent also gives exit code 1.
                        _exit(HasFailure() ? 1 : 0);
                    }
                    int status = 0;
                    waitpid(child, &status, 0);
                    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << ": forked reader";
                    judge(idx, "same handle");
                    idx.Close();
                    IndexFile<int> fresh;
                    fresh.Open(folder.c_str(), u"X.idx");
                    judge(fresh, "fresh open");
                    fresh.Close();
                    ++cases;
                    if (!reached || HasFailure())
                        break;
                }
                if (HasFailure())
                    return;
            }
        }
    }
    std::printf("cases: %ld\n", cases);
}

}  // namespace

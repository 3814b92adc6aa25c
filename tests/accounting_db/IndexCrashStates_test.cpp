// Every state a crash may leave a table with its indexes in, tried: every
// sequence of up to three of records added (appended, their index pages
// rewritten in place and split), a record deleted, a reindexing (each index
// truncated to 0 and refilled in one update), the table cut and refilled as
// the register's copies of goods and customers do, the settle of keyless
// records, the table deleted as a format check deletes it (its indexes
// first) and made anew, a reader outside the lock and writers killed with
// their writes unsynced, run on a model of the disk (tests/support/CrashDisk.h).
// At every sync point each state the disk may hold is met as the next
// process would: keys looked up outside the lock, then the table's update
// locks taken (its recovery and the settle of keyless records run), and
// the project's own index check. Every update is whole or absent, every
// record the last completed update left is found by each index, the check
// is clean, and no open or lock fails.
//
// CI-sized by default; the full run and a single script: CrashExplorer.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "accounting_db/MemIndex.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/support/CrashDisk.h"
#include "tests/support/CrashExplorer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

using namespace index_test;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = FixtureTable::kRecordSize;
constexpr int kStartCount = 50;  // five more split the code index's only leaf (53 keys)

// The records of the table; blank ones at its end are free, not content.
using Records = std::vector<std::string>;

Records Trimmed(Records r) {
    while (!r.empty() && FixtureTable::IsBlank(r.back().data()))
        r.pop_back();
    return r;
}

std::string LiveRecord(int number) {
    std::string r = le32({1, number}) + CodeOf(number);
    r.resize(kSize, '\0');
    return r;
}

std::string Text(const Records& records) {
    std::string out = std::to_string(records.size()) + " records:";
    for (const std::string& r : records)
        out += FixtureTable::IsBlank(r.data()) ? " -" : " " + std::to_string(FixtureTable::NumberOf(r.data()));
    return out;
}

Records ReadRecords(FixtureTable& t) {
    Records out;
    const int count = t.file.GetRecordCount();
    for (int n = 1; n <= count; ++n) {
        std::string r(kSize, '\0');
        t.file.ReadRecord(r.data(), n);
        out.push_back(r);
    }
    return Trimmed(out);
}

// What the indexes miss of these live records: "" when each is found. The
// index check compares every record with the indexes; look-ups outside the
// lock go to the last records, where the scripts write, and to every
// seventh before them.
std::string Missed(FixtureTable& t, const Records& records) {
    std::string missed;
    for (size_t i = 0; i < records.size(); i += i + 10 < records.size() ? 7 : 1) {
        const char* r = records[i].data();
        const int n = static_cast<int>(i) + 1;
        if (!FixtureTable::IsBlank(r) &&
            (t.numbers.Find(FixtureTable::NumberOf(r)) != n || t.codes.Find(FixtureTable::CodeOf(r)) != n))
            missed += " " + std::to_string(FixtureTable::NumberOf(r));
    }
    return missed.empty() ? "" : "not found:" + missed;
}

enum class Op {
    Add,      // `n` records added in one update: appended, their keys filed in place
    Delete,   // record `n` deleted: blanked in place, its keys removed, 0 filed
    Reindex,  // every index truncated to 0 and refilled, in one update
    Refill,   // every record cut away, the indexes emptied, `n` records added, in one update
    Settle,   // the update locks taken and released: keyless records settled
    Remove,   // the table deleted with its journals, its indexes first, and made anew
    Read,     // a reader outside the lock: every record looked up
};
struct Step {
    Op op;
    int n = 0;
    int kill = 0;  // the process dies at this sync of the step (kLastSync: its last); 0: never
};
using Script = CrashScript<Step>;

// The operations the sequences are drawn from, by name.
struct Letter {
    std::string name;
    Step step;
};
const std::vector<Letter>& Letters() {
    static const std::vector<Letter> letters = {
        {"records added, a leaf split", {Op::Add, 5}},
        {"a record deleted", {Op::Delete, 8}},
        {"a reindexing", {Op::Reindex}},
        {"the table cut and refilled", {Op::Refill, 4}},
        {"the settle of keyless records", {Op::Settle}},
        {"the table deleted and made anew", {Op::Remove}},
        // Its records taken back by the next update's settle, which a crash may cut short.
        {"records added, killed in their write-back", {Op::Add, 5, 4}},
        {"a record added, killed with its writes unsynced", {Op::Add, 1, kLastSync}},
        {"a read outside the lock", {Op::Read}},
    };
    return letters;
}

// As the register's format check deletes its goods table: the indexes
// first, the record file once they are gone on the disk.
void DeleteTable(const std::u16string& folder) {
    MLib::MFile::DeleteTogether({folder + u"FixNr.idx", folder + u"FixCd.idx", folder + u"Fix.dat"});
}

std::string OpName(Op op) {
    switch (op) {
    case Op::Add: return "records added";
    case Op::Delete: return "deletion";
    case Op::Reindex: return "reindexing";
    case Op::Refill: return "cut and refill";
    case Op::Settle: return "settle";
    case Op::Remove: return "removal";
    case Op::Read: return "read outside the lock";
    }
    return "?";
}

// "" when the records are one state of the window (oldest first).
std::string Judge(const std::vector<Records>& window, const Records& records) {
    for (const Records& r : window)
        if (r == records)
            return "";
    std::string wrong = "Fix.dat holds " + Text(records) + ", the script's were:";
    for (const Records& r : window)
        wrong += " [" + Text(r) + "]";
    return wrong;
}

// One run of a script on the model.
class ScriptRun {
public:
    ScriptRun(CrashDisk& disk, const fs::path& folder)
        : disk_(disk), folder_(sys::fromUtf8(folder.string() + "/")), history_(disk) {}

    void Start() {
        for (const auto& e : fs::directory_iterator(fs::path(sys::toUtf8(folder_))))
            fs::remove(e.path());
        Build(folder_, kStartCount);
        disk_.makeDurable();
        Records start;
        for (int r = 1; r <= kStartCount; ++r)
            start.push_back(LiveRecord(r));
        history_.Start(start);
        Mark();
    }

    void Steps(const std::vector<Step>& steps, const std::vector<int>& kills, std::string& wrong,
               std::vector<int>* syncs) {
        wrong_ = &wrong;
        runCrashSteps(
            disk_, kills,
            [&](size_t i) { return "step " + std::to_string(i + 1) + " (" + OpName(steps[i].op) + ")"; },
            [&](size_t i) { Do(static_cast<int>(i) + 1, steps[i]); }, wrong, syncs);
    }

    const std::vector<std::vector<Records>>& Windows() const { return history_.Windows(); }
    // By the context of a point: a deletion of the table had begun and not ended.
    const std::vector<bool>& Deleting() const { return deleting_; }

private:
    void Do(int step, const Step& s) {
        switch (s.op) {
        case Op::Add:
        case Op::Delete: {
            FixtureTable t(folder_);
            LockSet update;
            t.AddWriteLocks(update);
            Records v = Observe(step, ReadRecords(t));
            if (s.op == Op::Delete) {
                // Record n, else the first live one after it, else the last live one.
                int r = 0;
                for (int k = 1; k <= static_cast<int>(v.size()) && r < s.n; ++k)
                    if (!FixtureTable::IsBlank(v[size_t(k - 1)].data()))
                        r = k;
                if (r > 0) {
                    v[size_t(r - 1)] = std::string(kSize, '\0');
                    Push(Trimmed(v));
                    t.Delete(r);
                }
            } else {
                // Appended past every record the file counts, blank ones at
                // its end too (which the read leaves out).
                v.resize(static_cast<size_t>(t.file.GetRecordCount()), std::string(kSize, '\0'));
                const size_t first = v.size();
                for (int k = 1; k <= s.n; ++k)
                    v.push_back(LiveRecord(step * 1000 + k));
                Push(v);
                for (size_t r = first; r < v.size(); ++r)
                    t.Add(FixtureTable::NumberOf(v[r].data()), CodeOf(FixtureTable::NumberOf(v[r].data())));
            }
            update.UnlockAll();
            Commit();
            return;
        }
        case Op::Reindex: {
            // What its settle took back of a killed writer's records goes
            // with its update.
            FixtureTable t(folder_);
            t.Reindex();
            Observe(step, ReadRecords(t));
            Commit();
            return;
        }
        case Op::Refill: {
            // As the full copy of goods: the cut and the emptied indexes,
            // then each record stored, all under the copy's own locks.
            FixtureTable t(folder_);
            LockSet copy;
            t.AddWriteLocks(copy);
            Observe(step, ReadRecords(t));
            Records v;
            for (int k = 1; k <= s.n; ++k)
                v.push_back(LiveRecord(step * 1000 + k));
            Push(v);
            {
                LockSet cut;
                t.AddWriteLocks(cut);
                t.file.Truncate(0);
                t.numbers.ReplaceWith(MLib::MemIndex<int>());
                t.codes.ReplaceWith(MLib::MemIndex<MLib::MString<15>>());
                cut.UnlockAll();
            }
            for (const std::string& r : v)
                t.Add(FixtureTable::NumberOf(r.data()), CodeOf(FixtureTable::NumberOf(r.data())));
            copy.UnlockAll();
            Commit();
            return;
        }
        case Op::Settle: {
            FixtureTable t(folder_);
            LockSet update;
            t.AddWriteLocks(update);
            Observe(step, ReadRecords(t));
            update.UnlockAll();
            return;
        }
        case Op::Remove: {
            deletingNow_ = true;
            Push({});
            DeleteTable(folder_);
            FixtureTable anew(folder_);
            deletingNow_ = false;
            Commit();
            return;
        }
        case Op::Read: {
            FixtureTable t(folder_);
            const Records v = Observe(step, ReadRecords(t));
            if (const std::string missed = Missed(t, v); !missed.empty())
                *wrong_ += "step " + std::to_string(step) + " outside the lock: " + missed + "\n";
            return;
        }
        }
    }

    Records Observe(int step, const Records& v) {
        if (const std::string w = Judge(history_.Window(), v); !w.empty())
            *wrong_ += "step " + std::to_string(step) + " read: " + w + "\n";
        if (v != history_.Last())
            Push(v);
        return v;
    }
    void Push(const Records& v) {
        history_.Push(v);
        Mark();
    }
    void Commit() {
        history_.Commit();
        Mark();
    }
    void Mark() { deleting_.resize(history_.Windows().size(), deletingNow_); }

    CrashDisk& disk_;
    std::u16string folder_;
    CrashHistory<Records> history_;
    bool deletingNow_ = false;
    std::vector<bool> deleting_;
    std::string* wrong_ = nullptr;
};

// The next process on a state: look-ups outside the lock, the update locks
// (recovery, settle), the index check, the stored bytes. "" when all is well.
std::string MeetAsTheNextProcess(const fs::path& folder, const std::vector<Records>& window, bool deleting) {
    const std::u16string f = sys::fromUtf8(folder.string() + "/");
    // A deletion that left the old record file behind is begun again, as
    // the format check at the register's start does.
    if (const std::string bytes = fileBytes(folder / "Fix.dat");
        deleting && bytes.size() >= 4 && valueAt<int32_t>(bytes, 0) > 0)
        DeleteTable(f);
    Records outside, locked;
    std::string missed;
    if (std::string w = crashAttemptTwice("the look-ups outside the lock", [&] {
            FixtureTable t(f);
            outside = ReadRecords(t);
            // What the last completed update left is found; records of the
            // update in flight may not be filed yet.
            Records committed;
            for (size_t i = 0; i < outside.size() && i < window.front().size(); ++i)
                committed.push_back(outside[i] == window.front()[i] ? outside[i] : std::string(kSize, '\0'));
            missed = Missed(t, committed);
        });
        !w.empty())
        return w;
    if (std::string w = Judge(window, outside); !w.empty())
        return "outside the lock: " + w;
    if (!missed.empty())
        return "outside the lock: " + missed;
    IndexCheckReport numbers, codes;
    if (std::string w = crashAttemptTwice("the lock", [&] {
            FixtureTable t(f);
            {
                LockSet update;
                t.AddWriteLocks(update);
                locked = ReadRecords(t);
                update.UnlockAll();
            }
            numbers = t.CheckNumbers();
            codes = t.CheckCodes();
        });
        !w.empty())
        return w;
    if (std::string w = Judge(window, locked); !w.empty())
        return "after the lock: " + w;
    if (!numbers.Clean() || !codes.Clean())
        return "the index check: " + numbers.Text() + codes.Text();
    const std::string bytes = fileBytes(folder / "Fix.dat");
    Records stored;
    for (int n = 1; bytes.size() >= 12 && n <= valueAt<int32_t>(bytes, 0); ++n)
        stored.push_back(bytes.substr(12 + size_t(n - 1) * kSize, kSize));
    if (Trimmed(stored) != locked)
        return "Fix.dat stores " + Text(Trimmed(stored)) + " where it reads " + Text(locked);
    return "";
}

}  // namespace

TEST(IndexCrashStates, ATableWithItsIndexes) {
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    // A table's sequence takes far longer than a record file's: a CI-sized
    // run samples fewer.
    CrashBudget budget = crashBudget();
    budget.sequences /= 4;
    const char* only = std::getenv("REGISTER_CRASH_SCRIPT");
    CrashSequenceTally tally("index", {});
    uint64_t seed = 1;
    for (const std::vector<int>& sequence : crashSequences(static_cast<int>(Letters().size()), 3, budget)) {
        const Script script = crashScriptOf(Letters(), sequence);
        if (only && script.name != only)
            continue;
        CrashFigures figures;
        std::string liveWrong;
        std::vector<std::vector<Records>> windows;
        std::vector<bool> deleting;
        exploreCrashScript(
            script.Kills(), budget, seed,
            [&](CrashDisk& disk, const fs::path& folder, const std::vector<int>& plan, std::string& wrong,
                std::vector<int>* syncs) {
                ScriptRun run(disk, folder);
                run.Start();
                run.Steps(script.steps, plan, wrong, syncs);
                windows = run.Windows();
                deleting = run.Deleting();
            },
            [&](const CrashPoint& point, const fs::path& folder) {
                return MeetAsTheNextProcess(folder, windows[point.context], deleting[point.context]);
            },
            figures, liveWrong);
        tally.Add(sequence, script.name, figures, liveWrong);
    }
    tally.Finish();
}

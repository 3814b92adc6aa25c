// Every state a crash may leave, tried: every sequence of up to three of
// updates (of the set, or of its first file alone), appends, truncations
// (at once, or with the update), writes outside an update, files made anew, processes killed with their writes
// unsynced and readers outside the lock, on one record file, on a lock set
// of two files in one folder and on one over two folders, run on a model
// of the disk (tests/support/CrashDisk.h). At every sync
// point each state the disk may hold is laid out and met as the next
// process would: each file read outside the lock, then all locked
// (recovery runs), read and released, and the stored bytes read back.
// Every update is whole or absent, nothing a completed sync made durable
// is lost across any later step, no open or lock fails, the reader outside
// the lock reads no update half done; for a lock set of two files, one
// update of the set is whole or absent in both, and the later file is never
// ahead of the earlier one (their sync rounds' order).
//
// CI-sized by default; the full run and a single script: CrashExplorer.h.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/ScopedRetrySettings.h"
#include "tests/support/CrashDisk.h"
#include "tests/support/CrashExplorer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

using MLib::MFile;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

constexpr int kSize = 200;   // records straddle sectors: a cut can tear one
constexpr int kHeader = 8;
constexpr int kFlags = MFile::kHeaderMode | MFile::kShared;
constexpr int kStartCount = 6;

// ---- What a file holds, as its readers see it ----

struct Content {
    int32_t count = 0;
    std::string header = std::string(kHeader, '\0');
    std::vector<std::string> records;
    bool operator==(const Content&) const = default;
};
using Version = std::vector<Content>;  // one per file of the script

// A record names the step that wrote it and its number: "s3r5|s3r5|...".
std::string Record(const std::string& tag) {
    std::string bytes;
    while (bytes.size() < kSize)
        bytes += tag + "|";
    return bytes.substr(0, kSize);
}
std::string Tag(int step, int n) { return "s" + std::to_string(step) + "r" + std::to_string(n); }
std::string Header(int step) {
    std::string h = "h" + std::to_string(step);
    return h + std::string(kHeader - h.size(), '.');
}

std::string Text(const Content& c) {
    const auto tag = [](const std::string& bytes) {
        const size_t bar = bytes.find('|');
        return bar != std::string::npos && bar > 0 && bar < 12 && Record(bytes.substr(0, bar)) == bytes
                   ? bytes.substr(0, bar) : std::string("~");
    };
    std::string out = "count " + std::to_string(c.count) + ", header " +
                      (c.header == std::string(kHeader, '\0') ? "0" : c.header.substr(0, c.header.find('.'))) + ":";
    for (const std::string& r : c.records)
        out += " " + tag(r);
    return out;
}

// ---- Readers: as the next process reads ----

Content ReadOutsideTheLock(const std::u16string& path) {
    MFile f;
    f.OpenPath(path, kSize, kFlags, kHeader);
    Content c;
    c.count = f.GetRecordCount();
    f.ReadHeader(c.header.data());
    for (int n = 1; n <= c.count; ++n) {
        std::string r(kSize, '\0');
        f.ReadRecord(r.data(), n);
        c.records.push_back(r);
    }
    return c;
}

Content ReadCached(MLib::MFileRef& ref) {
    Content c;
    c.count = ref.GetRecordCount();
    ref.ReadHeader(c.header.data());
    for (int n = 1; n <= c.count; ++n) {
        std::string r(kSize, '\0');
        ref.ReadRecord(r.data(), n);
        c.records.push_back(r);
    }
    return c;
}

// The files opened, locked together in list order (each its own sync
// round, the first first) and read.
struct Locked {
    std::vector<std::unique_ptr<MLib::MFileRef>> refs;
    LockSet set;

    explicit Locked(const std::vector<std::u16string>& paths) {
        for (const auto& path : paths) {
            refs.push_back(std::make_unique<MLib::MFileRef>());
            refs.back()->OpenPath(path, kSize, kFlags, kHeader);
        }
        for (const auto& ref : refs)
            set.AddWrite(*ref);
    }
    Version Read() {
        Version v;
        for (const auto& ref : refs)
            v.push_back(ReadCached(*ref));
        return v;
    }
};

// The stored bytes read back directly: prefix, header, records.
Content Stored(const std::string& bytes) {
    Content c;
    if (bytes.size() < MFile::kPrefixSize + kHeader)
        return {-1, {}, {}};
    c.count = valueAt<int32_t>(bytes, 0);
    c.header = bytes.substr(MFile::kPrefixSize, kHeader);
    for (int n = 1; n <= c.count; ++n)
        c.records.push_back(bytes.substr(MFile::kPrefixSize + kHeader + size_t(n - 1) * kSize, kSize));
    return c;
}

// ---- What a crash may leave: the versions since the last completed step ----

// The versions the files may hold at a crash point, oldest first: the last
// one a completed sync made durable, then each the script went through
// since. A set's later file may lag behind its earlier one, never lead it,
// and only across a version its files reach one by one: one update of the
// set reaches both or neither. A write outside an update has no journal:
// the record it writes may hold any mix, sector by sector, of its bytes
// before and after.
struct Allowed {
    Version v;
    int mixed = 0;          // the record that may be torn, or 0
    Version before;         // what it held before
    bool together = false;  // reached by one update of the whole set
};
using Window = std::vector<Allowed>;

bool Holds(const Allowed& a, size_t f, const Content& c) {
    const Content& want = a.v[f];
    if (c == want)
        return true;
    if (a.mixed == 0 || c.count != want.count || c.header != want.header)
        return false;
    for (size_t n = 0; n < c.records.size(); ++n) {
        if (static_cast<int>(n) + 1 != a.mixed) {
            if (c.records[n] != want.records[n])
                return false;
            continue;
        }
        const std::string& old = a.before[f].records[n];
        for (size_t i = 0; i < c.records[n].size(); ++i)
            if (c.records[n][i] != want.records[n][i] && c.records[n][i] != old[i])
                return false;
    }
    return true;
}

// "" when the files hold one state the window allows.
std::string Judge(const Window& window, const Version& files, const std::vector<std::string>& names) {
    std::vector<int> first(files.size(), -1), last(files.size(), -1);
    for (size_t f = 0; f < files.size(); ++f)
        for (size_t i = 0; i < window.size(); ++i)
            if (Holds(window[i], f, files[f])) {
                if (first[f] < 0)
                    first[f] = static_cast<int>(i);
                last[f] = static_cast<int>(i);
            }
    std::string wrong;
    for (size_t f = 0; f < files.size(); ++f)
        if (first[f] < 0) {
            wrong += names[f] + " holds " + Text(files[f]) + ", the script's were:";
            for (const Allowed& a : window)
                wrong += " [" + Text(a.v[f]) + "]";
            wrong += ". ";
        }
    if (!wrong.empty() || files.size() != 2)
        return wrong;
    if (first[1] > last[0])
        return names[1] + " is ahead of " + names[0] + ": " + Text(files[1]) + " beside " + Text(files[0]);
    // The later file at j, the earlier at i >= j: some version after j up
    // to i must have been reached file by file.
    for (size_t i = 0; i < window.size(); ++i)
        for (size_t j = 0; j <= i; ++j)
            if (Holds(window[i], 0, files[0]) && Holds(window[j], 1, files[1]) &&
                (i == j || std::any_of(window.begin() + j + 1, window.begin() + i + 1,
                                       [](const Allowed& a) { return !a.together; })))
                return "";
    return "one update is in " + names[0] + " and not in " + names[1] + ": " + Text(files[0]) + " beside " +
           Text(files[1]);
}

// ---- The scripts ----

enum class Op {
    Update,        // records 1 and 5 and the header rewritten, two records appended: one update
    UpdateFirst,   // the same in the set's first file alone, the others outside its lock set
    Rewrite,       // the same in place only, nothing appended (the count stays)
    Append,        // one record appended alone
    Truncate,      // to `to` records at once, outside the update, then `refill` appended in it
    Cut,           // the same with the cut part of the update (CutWithUpdate, or Truncate inside it),
                   // then a truncation `above` records above the cut, inside the update too
    WriteThrough,  // record 1 written back outside an update to what it held before the last
                   // update, as a shared file writes through
    Remove,        // removed and made anew, its journal left (as a goods file's format check removes it)
    Delete,        // closed with its deletion (Close(true)) and made anew
    Read,          // a reader outside the lock
};
constexpr int kBefore = -1;  // Truncate: the count before the last update

struct Step {
    Op op;
    int to = 0;
    int refill = 0;
    int kill = 0;  // the process dies at this sync of the step (kLastSync: its last); 0: never
    int above = 0;
};
using Script = CrashScript<Step>;

// The operations the sequences are drawn from, by name.
struct Letter {
    std::string name;
    Step step;
};
const std::vector<Letter>& Letters() {
    static const std::vector<Letter> letters = {
        {"an update in place", {Op::Rewrite}},
        {"an append", {Op::Append}},
        {"an update", {Op::Update}},
        {"a truncation to the count before", {Op::Truncate, kBefore}},
        {"a truncation lower", {Op::Truncate, 3}},
        {"a truncation to 0", {Op::Truncate, 0}},
        {"a truncation lower, refilled", {Op::Truncate, 3, 2}},
        {"a cut with the update lower", {Op::Cut, 3}},
        {"a cut with the update to 0, refilled", {Op::Cut, 0, 5}},
        {"a cut with the update lower, then a truncation above it", {Op::Cut, 3, 0, 0, 2}},
        {"an update of the first file alone", {Op::UpdateFirst}},
        {"a write outside an update", {Op::WriteThrough}},
        {"a removal, its journal left", {Op::Remove}},
        {"a deletion on close", {Op::Delete}},
        {"a killed update", {Op::Update, 0, 0, kLastSync}},
        {"a killed append", {Op::Append, 0, 0, kLastSync}},
        {"a read outside the lock", {Op::Read}},
    };
    return letters;
}

std::string OpName(Op op) {
    switch (op) {
    case Op::Update: return "update";
    case Op::UpdateFirst: return "update of the first file";
    case Op::Rewrite: return "update in place";
    case Op::Append: return "append";
    case Op::Truncate: return "truncation";
    case Op::Cut: return "cut with the update";
    case Op::WriteThrough: return "write through";
    case Op::Remove: return "removal";
    case Op::Delete: return "deletion";
    case Op::Read: return "read outside the lock";
    }
    return "?";
}

// One run of a script on the model; what the live processes met that they
// should not have goes to `wrong`.
class Run {
public:
    Run(CrashDisk& disk, const fs::path& folder, const std::vector<std::string>& names)
        : disk_(disk), names_(names), history_(disk) {
        for (const std::string& name : names)
            paths_.push_back(sys::fromUtf8((folder / name).string()));
    }

    // The files as every script starts: kStartCount records and a header,
    // durable, no journal.
    void Start(const fs::path& folder) {
        for (const auto& e : fs::directory_iterator(folder))
            fs::remove_all(e.path());
        Version v;
        for (const auto& path : paths_) {
            Content c{kStartCount, Header(0), {}};
            std::string bytes = le32({kStartCount, kSize, kHeader}) + c.header;
            for (int n = 1; n <= kStartCount; ++n) {
                c.records.push_back(Record(Tag(0, n)));
                bytes += c.records.back();
            }
            fs::create_directories(fs::path(sys::toUtf8(path)).parent_path());
            writeFileBytes(fs::path(sys::toUtf8(path)), bytes);
            v.push_back(c);
        }
        disk_.makeDurable();
        history_.Start({v, 0, {}});
        beforeUpdate_ = v;
    }

    // Runs the steps; kills: the sync each step dies at (0: none).
    void Steps(const std::vector<Step>& steps, const std::vector<int>& kills, std::string& wrong,
               std::vector<int>* syncs) {
        wrong_ = &wrong;
        runCrashSteps(
            disk_, kills,
            [&](size_t i) { return "step " + std::to_string(i + 1) + " (" + OpName(steps[i].op) + ")"; },
            [&](size_t i) {
                step_ = static_cast<int>(i) + 1;
                Do(steps[i]);
            },
            wrong, syncs);
    }

    const std::vector<Window>& Windows() const { return history_.Windows(); }

private:
    void Do(const Step& s) {
        switch (s.op) {
        case Op::Update:
        case Op::UpdateFirst:
        case Op::Rewrite:
        case Op::Append:
        case Op::Truncate:
        case Op::Cut: return InOneUpdate(s);
        case Op::WriteThrough: return WriteThrough();
        case Op::Remove:
        case Op::Delete: return MakeAnew(s.op);
        case Op::Read: {
            Version v;
            for (const auto& path : paths_)
                v.push_back(ReadOutsideTheLock(path));
            Observe(v);
            return;
        }
        }
    }

    // An update of every file in one lock set (or of the first alone); a
    // truncation is made at once, between the update's reads and the rest
    // of it, outside it.
    void InOneUpdate(const Step& s) {
        const bool alone = s.op == Op::UpdateFirst;
        Locked files(alone ? std::vector<std::u16string>{paths_.front()} : paths_);
        Version read = files.Read();
        if (alone) {
            // The others are not read: an update of the set is whole or
            // absent, so they stand where the latest version that holds
            // what the first file reads puts them.
            Version all = history_.Last().v;
            const Window window = history_.Window();
            for (auto a = window.rbegin(); a != window.rend(); ++a)
                if (a->v.front() == read.front()) {
                    all = a->v;
                    break;
                }
            all.front() = read.front();
            read = all;
        }
        Version v = Observe(read);
        // Per file, the records the truncation above a cut grew back, as zeros.
        std::vector<std::pair<size_t, size_t>> grown(v.size());
        // Per file: after an update of the first alone the counts differ.
        // A truncation here only ever cuts.
        const auto target = [&](size_t f) {
            return std::min(s.to == kBefore ? countBeforeUpdate_ : s.to, v[f].count);
        };
        std::vector<int> to(v.size());
        for (size_t f = 0; f < v.size() && (s.op == Op::Truncate || s.op == Op::Cut); ++f) {
            to[f] = target(f);
            v[f].count = to[f];
            v[f].records.resize(static_cast<size_t>(to[f]));
        }
        if (s.op == Op::Truncate) {
            Push(v);
            // Outside the update: inside it the cut would go with it.
            files.set.UnlockAll();
            for (size_t f = 0; f < files.refs.size(); ++f)
                files.refs[f]->Truncate(to[f]);
            Commit();
            for (const auto& ref : files.refs)
                files.set.AddWrite(*ref);
        } else if (s.op == Op::Cut) {
            // No state of its own: the cut reaches the disk with the update.
            for (size_t f = 0; f < files.refs.size(); ++f)
                files.refs[f]->CutWithUpdate(to[f]);
            if (s.above > 0) {
                for (size_t f = 0; f < v.size(); ++f) {
                    grown[f] = {static_cast<size_t>(to[f]), static_cast<size_t>(to[f] + s.above)};
                    v[f].count = to[f] + s.above;
                    v[f].records.resize(grown[f].second, std::string(kSize, '\0'));
                    files.refs[f]->Truncate(v[f].count);
                }
            }
        } else {
            countBeforeUpdate_ = v.front().count;
            beforeUpdate_ = v;
        }
        for (Content& c : v) {
            if (alone && &c != &v.front())
                break;
            if (s.op == Op::Update || s.op == Op::UpdateFirst || s.op == Op::Rewrite) {
                for (const int n : {1, 5})
                    if (n <= c.count)
                        c.records[size_t(n - 1)] = Record(Tag(step_, n));
                c.header = Header(step_);
            }
            const int appended = s.op == Op::Update || s.op == Op::UpdateFirst ? 2 : s.op == Op::Append ? 1 : s.refill;
            for (int k = 0; k < appended; ++k)
                c.records.push_back(Record(Tag(step_, ++c.count)));
        }
        Push(v, 0, true);
        for (size_t f = 0; f < files.refs.size(); ++f) {
            const Content& before = history_.BeforeLast().v[f];
            for (size_t r = 0; r < v[f].records.size(); ++r)
                if ((r < grown[f].first || r >= grown[f].second) &&
                    (r >= before.records.size() || before.records[r] != v[f].records[r]))
                    files.refs[f]->WriteRecord(v[f].records[r].data(), static_cast<int>(r) + 1);
            if (v[f].header != before.header)
                files.refs[f]->WriteHeader(v[f].header.data());
        }
        files.set.UnlockAll();
        // An update that changed nothing syncs nothing: what it read (a
        // killed writer's unsynced count, say) is no more durable than before.
        if (v != history_.BeforeLast().v)
            Commit();
    }

    // Record 1 of each file written back to what it held before the last
    // update (a journal of that update that came back would find it old).
    void WriteThrough() {
        std::vector<std::unique_ptr<MFile>> files;
        Version v;
        for (const auto& path : paths_) {
            files.push_back(std::make_unique<MFile>());
            files.back()->OpenPath(path, kSize, kFlags, kHeader);
            v.push_back(ReadOutsideTheLock(path));
        }
        v = Observe(v);
        for (size_t f = 0; f < v.size(); ++f) {
            if (v[f].count < 1)
                continue;
            const Content& old = beforeUpdate_[f];
            v[f].records[0] = old.count >= 1 && old.records[0] != v[f].records[0] ? old.records[0] : Record(Tag(step_, 1));
        }
        Push(v, 1);
        for (size_t f = 0; f < files.size(); ++f)
            if (v[f].count >= 1)
                files[f]->WriteRecord(v[f].records[0].data(), 1);
        Commit();
    }

    void MakeAnew(Op how) {
        Push(Version(paths_.size()));
        for (const auto& path : paths_) {
            if (how == Op::Remove) {
                if (const int e = sys::currentFileIo().remove(sys::toUtf8(path)))
                    throw std::runtime_error("remove: " + std::to_string(e));
            } else {
                MFile f;
                f.OpenPath(path, kSize, kFlags, kHeader);
                f.Close(true);
            }
            MFile anew;
            anew.OpenPath(path, kSize, kFlags, kHeader);
        }
        Commit();
    }

    // What a live process read must be a state the window allows; it is
    // what the script goes on from.
    Version Observe(const Version& v) {
        if (const std::string w = Judge(history_.Window(), v, names_); !w.empty())
            *wrong_ += "step " + std::to_string(step_) + " read: " + w + "\n";
        if (v != history_.Last().v)
            Push(v);
        return v;
    }
    void Push(const Version& v, int mixed = 0, bool together = false) {
        history_.Push({v, mixed, history_.Last().v, together});
    }
    // Its sync completed: what the step wrote is durable whole.
    void Commit() { history_.Commit([](Allowed& a) { a.mixed = 0; }); }

    CrashDisk& disk_;
    std::vector<std::string> names_;
    std::vector<std::u16string> paths_;
    CrashHistory<Allowed> history_;
    std::string* wrong_ = nullptr;
    int step_ = 0;
    int countBeforeUpdate_ = kStartCount;
    Version beforeUpdate_;
};

// The next process on a state: each file read outside the lock, then all
// locked and read, then the stored bytes. "" when all is well.
std::string MeetAsTheNextProcess(const fs::path& folder, const std::vector<std::string>& names, const Window& window) {
    std::vector<std::u16string> paths;
    for (const std::string& name : names)
        paths.push_back(sys::fromUtf8((folder / name).string()));
    Version outside(paths.size()), locked;
    for (size_t f = 0; f < paths.size(); ++f)
        if (std::string w = crashAttemptTwice("the read of " + names[f] + " outside the lock",
                                  [&] { outside[f] = ReadOutsideTheLock(paths[f]); });
            !w.empty())
            return w;
    if (std::string w = Judge(window, outside, names); !w.empty())
        return "outside the lock: " + w;
    if (std::string w = crashAttemptTwice("the lock", [&] {
            Locked files(paths);
            locked = files.Read();
            files.set.UnlockAll();
        });
        !w.empty())
        return w;
    if (locked != outside)
        return "the lock read other records than the reader outside it: " + Text(locked.back());
    for (size_t f = 0; f < paths.size(); ++f)
        if (const Content stored = Stored(fileBytes(fs::path(sys::toUtf8(paths[f])))); stored != locked[f])
            return names[f] + " stores " + Text(stored) + " where it reads " + Text(locked[f]);
    return "";
}

// Each sequence's figures go to the tally as it ends.
// scale: how many times the CI-sized share of longer sequences to try.
// start: when given, every sequence that begins with these letters (by
// name), whatever the sample holds.
void Explore(CrashSequenceTally& tally, const std::vector<std::string>& names, size_t scale,
             const std::vector<std::string>& start = {}) {
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    ScopedRetrySettings retries(0, false);
    CrashBudget budget = crashBudget();
    budget.sequences = budget.sequences > SIZE_MAX / scale ? SIZE_MAX : budget.sequences * scale;
    const char* only = std::getenv("REGISTER_CRASH_SCRIPT");
    std::vector<int> prefix;
    for (const std::string& name : start)
        for (size_t l = 0; l < Letters().size(); ++l)
            if (Letters()[l].name == name)
                prefix.push_back(static_cast<int>(l));
    CrashBudget every = budget;
    every.full = true;
    uint64_t seed = 1;
    for (const std::vector<int>& sequence :
         crashSequences(static_cast<int>(Letters().size()), 3, prefix.empty() ? budget : every)) {
        const Script script = crashScriptOf(Letters(), sequence);
        if ((only && script.name != only) ||
            (!prefix.empty() && (sequence.size() < prefix.size() ||
                                 !std::equal(prefix.begin(), prefix.end(), sequence.begin()))))
            continue;
        CrashFigures figures;
        std::string live;
        std::vector<Window> windows;
        exploreCrashScript(
            script.Kills(), budget, seed,
            [&](CrashDisk& disk, const fs::path& folder, const std::vector<int>& plan, std::string& wrong,
                std::vector<int>* syncs) {
                Run run(disk, folder, names);
                run.Start(folder);
                run.Steps(script.steps, plan, wrong, syncs);
                windows = run.Windows();
            },
            [&](const CrashPoint& point, const fs::path& folder) {
                return MeetAsTheNextProcess(folder, names, windows[point.context]);
            },
            figures, live);
        tally.Add(sequence, script.name, figures, live);
    }
}

void Report(const char* what, const std::vector<std::string>& names, size_t scale = 1,
            const std::vector<std::string>& start = {}) {
    CrashSequenceTally tally(what, {});
    Explore(tally, names, scale, start);
    tally.Finish();
}

}  // namespace

// One file's sequences are quick: a CI-sized run tries more of them.
TEST(MFileCrashStates, OneRecordFile) { Report("one file", {"Roba.dat"}, 8); }

TEST(MFileCrashStates, ALockSetOfTwoFiles) { Report("two files", {"Roba.dat", "Kupci.dat"}); }

// As the receipt posting's set: its log in the year's folder, the rest in
// the premises' folder beneath it.
TEST(MFileCrashStates, ALockSetOverTwoFolders) { Report("two folders", {"Log.dat", "001/Kupci.dat"}); }

// A set's update killed after its first round, then its first file updated
// alone before anyone opens the other: every sequence that begins so, as
// the sample holds few of them.
TEST(MFileCrashStates, ALockSetKilledAfterItsFirstRoundThenItsFirstFileAlone) {
    const std::vector<std::string> start = {"a killed update", "an update of the first file alone"};
    Report("two files, killed, then the first alone", {"Roba.dat", "Kupci.dat"}, 1, start);
    Report("two folders, killed, then the first alone", {"Log.dat", "001/Kupci.dat"}, 1, start);
}

// A register killed at each write of an update (the index peer dies by
// SIGKILL as that write is about to be made), over an append that splits
// nothing, one that splits a leaf, and one that splits an inner page. Then
// another register adds a record and looks up every record committed
// before: each is found, or the damage is reported, never a wrong answer;
// and the reindex leaves indexes the check passes.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "accounting_db/IndexError.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/accounting_db/IndexPeer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

using namespace index_test;

namespace {

std::string CodeOf(int number) {
    char text[16];
    std::snprintf(text, sizeof text, "K%06d", number);
    return text;
}

const char* const kFiles[] = {"Fix.dat", "FixNr.idx", "FixCd.idx"};

// Records 1..n, record r with number r and code "K" r: the code index
// (15-byte keys, 53 to a leaf, 44 to an inner page) fills in order.
void Build(const std::u16string& folder, int n) {
    FixtureTable table(folder);
    LockSet update;
    table.AddWriteLocks(update);
    for (int r = 1; r <= n; ++r)
        table.Add(r, CodeOf(r));
}

int CodePages(const std::u16string& folder) { return FixtureTable(folder).codes.Handle().File()->GetRecordCount(); }

// Every committed record by number and by code; false when damage was reported.
bool LookUpAll(FixtureTable& table, int committed, int extraNumber, int extraRecord) {
    try {
        for (int r = 1; r <= committed; ++r) {
            EXPECT_EQ(table.numbers.Find(r), r);
            EXPECT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(r))), r);
        }
        EXPECT_EQ(table.numbers.Find(extraNumber), extraRecord);
        EXPECT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(extraNumber))), extraRecord);
    } catch (const CorruptIndexError&) {
        return false;
    }
    return true;
}

// A table of records 1..committed ("base"), and a copy of it ("work") in
// which the index peer adds the next record and is killed at a write.
struct KillBench {
    explicit KillBench(int committed, int second = 0) : committed(committed), second(second) {
        std::filesystem::create_directories(base);
        Build(baseFolder, committed);
    }
    // The peer's wait status: killed, or exited when it made fewer writes.
    int PostKilledAt(int at) {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        for (const char* f : kFiles)
            std::filesystem::copy_file(base / f, work / f);
        std::vector<std::string> args{"post", work.string() + "/", std::to_string(committed + 1), std::to_string(at)};
        if (second)
            args.push_back(std::to_string(second));
        const pid_t peer = SpawnIndexPeer(args);
        EXPECT_GT(peer, 0);
        return peer > 0 ? WaitStatus(peer) : 0;
    }

    int committed;
    int second;  // a record added after it in the same update, or 0
    testing_support::TempDir dir;
    const std::filesystem::path base = dir.path() / "base", work = dir.path() / "work";
    const std::u16string baseFolder = dir.folder() + u"base/", workFolder = dir.folder() + u"work/";
};

TEST(IndexKill, EveryWriteOfAnUpdateLeavesNoSilentDamage) {
    struct Case { const char* what; int committed; int codePagesAdded; } cases[] = {
        {"no split",            99,   0},
        {"a leaf split",        78,   1},
        {"an inner root split", 1170, 3},
    };
    for (const auto& c : cases) {
        KillBench bench(c.committed);
        const std::u16string& workFolder = bench.workFolder;
        const int basePages = CodePages(bench.baseFolder);

        int kills = 0, reported = 0;
        for (int at = 1;; ++at) {
            const int status = bench.PostKilledAt(at);
            if (WIFEXITED(status)) {
                ASSERT_EQ(WEXITSTATUS(status), 0) << c.what;
                EXPECT_EQ(CodePages(workFolder) - basePages, c.codePagesAdded) << c.what;
                EXPECT_GT(kills, 2) << c.what;
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << c.what << " " << at;
            ++kills;

            FixtureTable table(workFolder);
            const int extra = 500000 + at;
            int extraRecord = 0;
            bool clean = true;
            try {
                extraRecord = table.Add(extra, CodeOf(extra));
            } catch (const CorruptIndexError&) {
                clean = false;
            }
            if (clean)
                clean = LookUpAll(table, c.committed, extra, extraRecord);
            reported += clean ? 0 : 1;
            table.Reindex();
            EXPECT_TRUE(table.CheckNumbers().Clean()) << c.what << " " << at << table.CheckNumbers().Text();
            EXPECT_TRUE(table.CheckCodes().Clean()) << c.what << " " << at << table.CheckCodes().Text();
            for (int r = 1; r <= c.committed; ++r)
                ASSERT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(r))), r) << c.what << " " << at;
        }
        std::printf("%s: killed at %d writes, damage reported after %d\n", c.what, kills, reported);
    }
}

// The update after a kill leaves indexes the check passes, with every entry
// found: nothing past the count, nothing leaked, no split linked only by its
// left half. Its own key lands far left or far right of the killed one.
struct KillCase { const char* what; int committed; int second; };
const KillCase kKillCases[] = {
    {"a root leaf split",                      52,   0},
    {"a leaf split",                           78,   0},
    {"a leaf split, then its left half again", 78,   40},
    {"an inner root split",                    1170, 0},
    {"an inner split below the root",          2314, 0},
};

TEST(IndexKill, TheNextUpdateMendsWhatAKilledOneLeft) {
    for (const auto& c : kKillCases) {
        KillBench bench(c.committed, c.second);
        for (const int extra : {-7, 500000}) {
            for (int at = 1;; ++at) {
                const int status = bench.PostKilledAt(at);
                const std::string where = std::string(c.what) + ", killed at write " + std::to_string(at) +
                                          ", then key " + std::to_string(extra) + "\n";
                FixtureTable table(bench.workFolder);
                const int extraRecord = table.Add(extra, CodeOf(extra));
                // The structure alone: the killed record may lack its keys.
                const IndexCheckReport numbers = table.numbers.Check(), codes = table.codes.Check();
                EXPECT_TRUE(numbers.Clean()) << where << numbers.Text();
                EXPECT_TRUE(codes.Clean()) << where << codes.Text();
                EXPECT_TRUE(LookUpAll(table, c.committed, extra, extraRecord)) << where;
                if (WIFEXITED(status)) {
                    EXPECT_EQ(WEXITSTATUS(status), 0) << where;
                    break;
                }
            }
        }
    }
}

// Whether record r of "Fix.dat", read from the bytes on disk (prefix of 12
// bytes: count, size, header size 0), is counted, live and carries number.
bool LiveOnDisk(const std::filesystem::path& folder, int r, int number) {
    const std::string bytes = testing_support::fileBytes(folder / "Fix.dat");
    const size_t at = 12 + static_cast<size_t>(r - 1) * FixtureTable::kRecordSize;
    return r <= testing_support::valueAt<int32_t>(bytes, 0) && testing_support::valueAt<int32_t>(bytes, at) != 0 &&
           testing_support::valueAt<int32_t>(bytes, at + 4) == number;
}

bool Lists(std::vector<int32_t> records, int r) { return std::find(records.begin(), records.end(), r) != records.end(); }

// Whether the code index lists record r under the code of number.
bool CodeLists(FixtureTable& table, int number, int r) {
    const MLib::MString<15> code(CodeOf(number));
    table.codes.BeginWalk(code);
    while (auto e = table.codes.NextEntry()) {
        if (e->record == 0 || e->key.Compare(code) != 0)
            return false;
        if (e->record == r)
            return true;
    }
    return false;
}

// A killed update's records are either gone or whole after the next update:
// counted and live on disk only with both their keys, so a reindex lists
// exactly what the indexes listed before it and revives nothing.
TEST(IndexKill, TheNextUpdateTakesBackOrCompletesAKilledRecord) {
    for (const auto& c : kKillCases) {
        KillBench bench(c.committed, c.second);
        // The victims by number, and the records they were appended as.
        std::vector<std::pair<int, int>> victims{{c.committed + 1, c.committed + 1}};
        if (c.second)
            victims.push_back({c.second, c.committed + 2});
        int kills = 0, takenBack = 0, kept = 0, neverCounted = 0;
        for (int at = 1;; ++at) {
            const int status = bench.PostKilledAt(at);
            const std::string where = std::string(c.what) + ", killed at write " + std::to_string(at) + "\n";
            FixtureTable table(bench.workFolder);
            const bool counted = table.file.GetRecordCount() > c.committed;
            const int extra = 500000 + at;
            table.Add(extra, CodeOf(extra));
            const IndexCheckReport numbers = table.CheckNumbers(), codes = table.CheckCodes();
            EXPECT_TRUE(numbers.Clean()) << where << numbers.Text();
            EXPECT_TRUE(codes.Clean()) << where << codes.Text();
            std::vector<bool> live;
            for (const auto& [number, r] : victims) {
                live.push_back(LiveOnDisk(bench.work, r, number));
                EXPECT_EQ(Lists(table.numbers.RecordsOf(number), r), live.back()) << where << "record " << r;
                EXPECT_EQ(CodeLists(table, number, r), live.back())
                    << where << "record " << r;
            }
            table.Reindex();
            for (size_t i = 0; i < victims.size(); ++i) {
                const auto [number, r] = victims[i];
                EXPECT_EQ(Lists(table.numbers.RecordsOf(number), r), live[i]) << where << "record " << r << ", reindexed";
                EXPECT_EQ(CodeLists(table, number, r), live[i])
                    << where << "record " << r << ", reindexed";
            }
            const bool anyLive = std::count(live.begin(), live.end(), true) > 0;
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << where;
                EXPECT_EQ(std::count(live.begin(), live.end(), false), 0) << where << "a finished update lost a record";
                break;
            }
            ++kills;
            ++(!counted ? neverCounted : anyLive ? kept : takenBack);
        }
        std::printf("%s: %d kill points; the record not yet counted %d, counted and taken back %d, kept whole %d\n",
                    c.what, kills, neverCounted, takenBack, kept);
    }
}

// An update that changes nothing in the indexes, as a retry that finds its
// keys, mends them once it holds their locks and asks.
TEST(IndexKill, AnUpdateThatOnlyLooksMendsWhenAsked) {
    for (const auto& c : kKillCases) {
        KillBench bench(c.committed, c.second);
        for (int at = 1;; ++at) {
            const int status = bench.PostKilledAt(at);
            const std::string where = std::string(c.what) + ", killed at write " + std::to_string(at) + "\n";
            FixtureTable table(bench.workFolder);
            {
                LockSet update;
                table.AddWriteLocks(update);
                table.numbers.Mend();
                table.codes.Mend();
                update.UnlockAll();
            }
            const IndexCheckReport numbers = table.numbers.Check(), codes = table.codes.Check();
            EXPECT_TRUE(numbers.Clean()) << where << numbers.Text();
            EXPECT_TRUE(codes.Clean()) << where << codes.Text();
            for (int r = 1; r <= c.committed; ++r)
                ASSERT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(r))), r) << where;
            if (WIFEXITED(status))
                break;
        }
    }
}

}  // namespace

// A long-lived register whose last update split pages of three levels:
// its codes came in descending order, so the first leaf split again and
// again under the inner page over it, and that page under a new root, both
// given numbers near the file's end. Another register then reindexed the
// table (most records deleted: far fewer pages, other numbers) and a third
// was killed in its write-back, splitting the first leaf again. The next
// update of the first register mends the indexes first, as a retry does,
// then files a key in that leaf: what it writes must go by the file as it
// is now, never by the pages its earlier update split.
TEST(IndexKill, AMendGoesByThisUpdateNotTheLastOne) {
    testing_support::TempDir dir;
    const std::filesystem::path work = dir.path() / "work";
    const std::u16string workFolder = dir.folder() + u"work/";
    // The reindexed code index, filled in descending order as well, keeps
    // 27 to a leaf and 52 (one short of a split) in the first.
    constexpr int kRecords = 2000, kLive = 17 * 27 + 52;
    for (int at = 1;; ++at) {
        std::filesystem::remove_all(work);
        std::filesystem::create_directories(work);
        const std::string where = "killed at write " + std::to_string(at) + "\n";
        FixtureTable table(workFolder);
        {
            LockSet update;
            table.AddWriteLocks(update);
            for (int number = kRecords; number >= 1; --number)
                table.Add(number, CodeOf(number));
            for (int r = 1; r <= kRecords - kLive; ++r)
                table.Delete(r);
            update.UnlockAll();
        }
        FixtureTable(workFolder).Reindex();
        const pid_t peer = SpawnIndexPeer({"post", work.string() + "/", "0", std::to_string(at)});
        ASSERT_GT(peer, 0);
        const int status = WaitStatus(peer);
        int added = 0;
        try {
            LockSet update;
            table.AddWriteLocks(update);
            table.numbers.Mend();
            table.codes.Mend();
            added = table.Add(600000, CodeOf(10) + "A");
            update.UnlockAll();
        } catch (const CorruptIndexError& e) {
            ADD_FAILURE() << where << e.what();
        }
        const IndexCheckReport numbers = table.numbers.Check(), codes = table.codes.Check();
        EXPECT_TRUE(numbers.Clean()) << where << numbers.Text();
        EXPECT_TRUE(codes.Clean()) << where << codes.Text();
        EXPECT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(10) + "A")), added) << where;
        for (int number = 1; number <= kLive; ++number)
            ASSERT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(number))), kRecords - number + 1) << where;
        if (WIFEXITED(status)) {
            EXPECT_EQ(WEXITSTATUS(status), 0) << where;
            break;
        }
    }
}

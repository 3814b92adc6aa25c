// A register killed at each write of an update (the index peer dies by
// SIGKILL as that write is about to be made), over an append that splits
// nothing, one that splits a leaf, and one that splits an inner page. Then
// another register adds a record and looks up every record committed
// before: each is found, or the damage is reported, never a wrong answer;
// and the reindex leaves indexes the check passes.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "accounting_db/CDobZad.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/CRobaSet.h"
#include "accounting_db/IndexError.h"
#include "accounting_db/MemIndex.h"
#include "foundation/mlib/Progress.h"
#include "platform/sys/faulty_file_io.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/accounting_db/FixtureTable.h"
#include "tests/accounting_db/IndexPeer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

using namespace index_test;

namespace {

const char* const kFiles[] = {"Fix.dat", "FixNr.idx", "FixCd.idx"};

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

// The indexed tables a register or the link appends to, swept the same way:
// a forked register dies by SIGKILL as its nth write or truncate of one
// update is about to be made; then another update of the file settles what
// it left, a further append and a reindex follow, and at each step the
// indexes are what a reindexing builds from the records (so it can revive
// nothing) and the live records are those before the kill, or those plus
// the victim's.
class KilledAt final : public sys::FaultyFileIo {
public:
    KilledAt(sys::FileIo& inner, int at) : FaultyFileIo(inner), at_(at) {}

private:
    int injected(sys::FileCall call) override {
        if ((call == sys::FileCall::Write || call == sys::FileCall::Truncate) && ++writes_ == at_)
            ::raise(SIGKILL);
        return 0;
    }
    int at_;
    int writes_ = 0;
};

// The wait status of a forked register running update, killed at its at-th
// write (0: never).
int UpdateKilledAt(const std::function<void()>& update, int at) {
    const pid_t pid = fork();
    if (pid == 0) {
        int code = 0;
        try {
            KilledAt dying(sys::currentFileIo(), at);
            sys::ScopedFileIo scope(dying);
            update();
        } catch (...) {
            code = 1;
        }
        _exit(code);
    }
    return WaitStatus(pid);
}

// A table of the accounting database under the sweep. Every function opens
// its own sets: nothing stays open across the fork.
struct TableCase {
    const char* what;
    std::function<void(int n)> append;  // the n-th record of the sweep
    std::function<void()> update;       // an update of the file that writes nothing of its own
    std::function<std::string()> check; // every index touched against its records
    std::function<std::set<int>()> live;
    std::function<void()> reindex;
    // What else the update moves against the live records; "" when it agrees.
    std::function<std::string()> agrees = [] { return std::string(); };
};

std::set<int> LiveRecords(MLib::MFileRef& file, const BlankRecordFn& isBlank) {
    std::set<int> out;
    std::vector<char> bytes(static_cast<size_t>(file.File()->GetRecordSize()));
    for (int r = 1; r <= file.GetRecordCount(); ++r) {
        file.ReadRecord(bytes.data(), r);
        if (!isBlank(bytes.data()))
            out.insert(r);
    }
    return out;
}
template <class T>
BlankRecordFn BlankIf(int32_t T::*field) {
    return [field](const char* r) {
        T t;
        std::memcpy(&t, r, sizeof t);
        return t.*field == 0;
    };
}

constexpr int32_t kDay = 1718000000;  // 10.06.2024

// The reindexes' windows keep their lines to themselves.
class QuietProgress final : public HeadlessProgressWindow {
public:
    using HeadlessProgressWindow::HeadlessProgressWindow;

protected:
    int AddLine(const std::u16string& line) override {
        lines.push_back(line);
        return static_cast<int>(lines.size()) - 1;
    }
};

// A VAT-return item of the set's owner, as a document's editor adds one.
void AddItem(CPopdv& items, double base) {
    items.GoToLine(0);
    items.Item().date = kDay;
    items.Item().itemKind = 18;
    items.Item().amount1 = base;
    items.WriteLine(true);
}

// Each live debt of the partner (kinds of one side, amount 10) must have
// its own card entry: "" when they do. Then, as figures, the card entries
// of the partner that name no live debt and how far the partner's total on
// that side is from 10 for each live debt.
template <class Debts, class Debt>
std::string DebtsAgree(const DataLocation& loc, int partner, int32_t Debt::*cardId, bool charged) {
    Debts debts(loc);
    std::set<int> live;
    std::string out;
    for (int r = 1; r <= debts.GetRecordCount(); ++r) {
        Debt d;
        debts.FileRef().ReadRecord(&d, r);
        if (d.partner != partner)
            continue;
        live.insert(r);
        if (!debts.Cards().NamesDebt(d.cardRecord, KOMKART{d.partner, d.kind, d.*cardId, 0, 0, r}))
            out += "debt " + std::to_string(r) + " has no card entry of its own\n";
    }
    CKomKart& cards = debts.Cards();
    int orphans = 0;
    for (int c = 1; c <= cards.GetRecordCount(); ++c) {
        KOMKART e;
        cards.FileRef().ReadRecord(&e, c);
        orphans += e.partner == partner && !live.count(e.debtRecord);
    }
    const auto [charges, payments] = testing_support::PartnerTotals(loc, partner);
    const double off = (charged ? charges : payments) - 10.0 * static_cast<double>(live.size());
    char figures[80];
    std::snprintf(figures, sizeof figures, "|%d card entries naming no debt, total off by %.2f", orphans, off);
    return out + figures;
}

int partner = 0, supplier = 0, customer = 0;

// A debt table with the partner's card entries and the debts' VAT items
// (owner kind ownerKind); append fills in the n-th debt and writes it.
template <class Debts, class Debt>
TableCase DebtCase(const char* what, const DataLocation& loc, const int* who, int ownerKind, int32_t Debt::*cardId,
                   bool charged, std::function<void(Debts&, int)> append) {
    return {what,
            [loc, append](int n) {
                Debts debts(loc);
                append(debts, n);
            },
            [loc] {
                Debts debts(loc);
                LockSet update;
                debts.AddWriteLocks(update);
                debts.Cards().AddWriteLocks(update);
                update.UnlockAll();
            },
            [loc] {
                Debts debts(loc);
                return debts.CheckIndexes() + debts.Cards().CheckIndexes() + debts.VatItems().CheckIndex();
            },
            [loc] {
                Debts debts(loc);
                return LiveRecords(debts.FileRef(), BlankIf(&Debt::partner));
            },
            [loc, ownerKind] {
                Debts(loc).Reindex();
                CPopdv(loc, ownerKind, 0).Reindex();
            },
            [loc, who, cardId, charged] { return DebtsAgree<Debts, Debt>(loc, *who, cardId, charged); }};
}

std::vector<TableCase> TableCases(testing_support::GoodsYear& year) {
    using testing_support::AddPartner;
    const DataLocation loc = testing_support::PartnerLocation(year.db, 1);
    const DataLocation goods = year.location;
    partner = AddPartner(loc, {.name = "Partner"});
    supplier = AddPartner(loc, {.name = "Dobavljač"});
    customer = AddPartner(loc, {.name = "Kupac"});
    return {
        {"the partner card",
         [loc](int n) {
             CKomKart cards(loc);
             cards.Clear();
             cards.Entry() = KOMKART{partner, -999, 0, 1, 0, n};
             cards.Write();
         },
         [loc] {
             CKomKart cards(loc);
             LockSet update;
             cards.AddWriteLocks(update);
             update.UnlockAll();
         },
         [loc] { return CKomKart(loc).CheckIndexes(); },
         [loc] {
             CKomKart cards(loc);
             return LiveRecords(cards.FileRef(), BlankIf(&KOMKART::partner));
         },
         [loc] { testing_support::ReindexCards(loc); }},
        DebtCase<CDobZad, DOBZAD>("the supplier debt, its card entry and VAT item", loc, &supplier, 1, &DOBZAD::stamp,
                                  false,
                                  [](CDobZad& d, int n) {
                                      d.StartNew(1);
                                      d.Record().partner = supplier;
                                      d.Record().calculation = n;
                                      d.Record().amount = 10;
                                      d.Record().date = d.Record().dueDate = kDay + n;
                                      AddItem(d.VatItems(), n);
                                      d.Write();
                                  }),
        DebtCase<CKupZad, KUPZAD>("the customer debt, its card entry and VAT item", loc, &customer, 2, &KUPZAD::cardId,
                                  true,
                                  [](CKupZad& k, int n) {
                                      k.Clear();
                                      k.Record().partner = customer;
                                      k.Record().kind = kupzad_kind::kInvoice;
                                      k.Record().document = n;
                                      k.Record().amount = 10;
                                      k.Record().date = k.Record().dueDate = kDay + n;
                                      AddItem(k.VatItems(), n);
                                      k.Update(0, 1);
                                  }),
        {"the VAT items of a document",
         [loc](int n) {
             CPopdvLink items(loc, 5, 1);
             items.Load(0);
             AddItem(items, n);
             AddItem(items, n + 0.5);
             items.Rekey(n);
         },
         [loc] {
             CPopdv items(loc, 5, 1);
             LockSet update;
             items.AddWriteLocks(update);
             update.UnlockAll();
         },
         [loc] { return CPopdv(loc, 5, 1).CheckIndex(); },
         [loc] {
             CPopdv items(loc, 5, 1);
             return LiveRecords(items.FileRef(), BlankIf(&POPDV::documentKey));
         },
         [loc] { CPopdv(loc, 5, 1).Reindex(); }},
        {"the goods master and the premises goods",
         [goods](int n) {
             CRobaSet set(goods);
             const std::string code = "A" + std::to_string(n);
             testing_support::AddArticle(set, {.code = code.c_str(), .name = code.c_str(), .tax = 1, .price = 1.0 * n});
         },
         [goods] {
             CRobaSet set(goods);
             LockSet update;
             set.AddWriteLocks(update);
             update.UnlockAll();
         },
         [goods] {
             CRobaSet set(goods);
             return testing_support::CheckGoodsIndexes(set);
         },
         [goods] {
             CRobaSet set(goods);
             const BlankRecordFn deleted = [](const char* r) { return r[0] != 0 || r[1] != 0; };
             std::set<int> out = LiveRecords(set.Main().FileRef(), deleted);
             // The premises records, numbered after the masters.
             for (int r : LiveRecords(set.Obj().FileRef(), deleted))
                 out.insert(100000 + r);
             return out;
         },
         [goods] {
             CRobaSet set(goods);
             set.Main().Reindex();
         }},
    };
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

    const ScopedProgressWindowFactory quiet(
        [](ProgressWindow** slot, bool show) { return new QuietProgress(slot, show); });
    testing_support::GoodsYear year;
    testing_support::AddTaxRate(year.location, {.group = 1, .rate = 20});
    int n = 0;
    for (const TableCase& t : TableCases(year)) {
        t.append(++n);  // a shop's table holds records already
        int kills = 0, neverCounted = 0, takenBack = 0, completed = 0, kept = 0;
        std::string lastAgrees;
        const int failures = testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        for (int at = 1;; ++at) {
            const std::string where = std::string(t.what) + ", killed at write " + std::to_string(at) + "\n";
            const std::set<int> before = t.live();
            const int status = UpdateKilledAt([&] { t.append(n + 1); }, at);
            ++n;
            const std::set<int> killed = t.live();
            const bool whole = t.check().empty();
            t.update();
            const std::set<int> settled = t.live();
            EXPECT_EQ(t.check(), "") << where << "after the next update";
            const std::string agrees = t.agrees();
            EXPECT_EQ(agrees.substr(0, agrees.find('|')), "") << where;
            lastAgrees = agrees;
            EXPECT_TRUE(std::includes(settled.begin(), settled.end(), before.begin(), before.end()))
                << where << "a record of before the kill was lost";
            t.append(n + 1000000);
            EXPECT_EQ(t.check(), "") << where << "after an append";
            const std::set<int> appended = t.live();
            t.reindex();
            EXPECT_EQ(t.live(), appended) << where << "the reindex changed the live records";
            EXPECT_EQ(t.check(), "") << where << "after the reindex";
            if (WIFEXITED(status)) {
                EXPECT_EQ(WEXITSTATUS(status), 0) << where;
                EXPECT_GT(settled.size(), before.size()) << where << "a finished update lost its record";
                break;
            }
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << where;
            ++kills;
            if (killed == before)
                ++neverCounted;
            else if (settled == before)
                ++takenBack;
            else
                ++(whole ? kept : completed);
            if (testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() > failures)
                break;
        }
        std::printf("%s: %d kill points; not yet counted %d, taken back %d, completed %d, kept whole %d%s%s\n", t.what,
                    kills, neverCounted, takenBack, completed, kept, lastAgrees.empty() ? "" : "; in the end ",
                    lastAgrees.empty() ? "" : lastAgrees.substr(lastAgrees.find('|') + 1).c_str());
    }
}

// Indexes that list none of the records were lost or replaced, not left by
// a killed writer: the next update leaves the records to the reindex.
TEST(IndexKill, AnUpdateLeavesLostIndexesToTheReindex) {
    testing_support::TempDir dir;
    Build(dir.folder(), 60);
    {
        FixtureTable table(dir.folder());
        LockSet update;
        table.AddWriteLocks(update);
        table.numbers.ReplaceWith(MLib::MemIndex<int>());
        table.codes.ReplaceWith(MLib::MemIndex<MLib::MString<15>>());
        update.UnlockAll();
    }
    FixtureTable table(dir.folder());
    table.Add(500000, CodeOf(500000));
    EXPECT_EQ(table.file.GetRecordCount(), 61);
    table.Reindex();
    for (int r = 1; r <= 60; ++r) {
        EXPECT_TRUE(LiveOnDisk(dir.path(), r, r)) << r;
        EXPECT_EQ(table.codes.Find(MLib::MString<15>(CodeOf(r))), r);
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

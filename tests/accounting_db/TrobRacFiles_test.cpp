/*
 * Exercises the receipts files against a throwaway folder: receipts are written through one shared
 * object, then looked up by time, invoice, flag or identity, reindexed and summed into register
 * reports. The fixture's helpers write a receipt with or without its keys, blank one, search, and
 * compare both indexes with the records. Changes to the indexes are made under write locks and
 * reports are built under read locks. Some tests close and reopen the shared object, either to
 * count reads from the opening on or to let a conversion work on the folder by itself.
 */
#include "accounting_db/CTrobRacFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/RegisterReport.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/NumberedName.h"
#include "platform/sys/utf.h"
#include "tests/support/FileReadCounter.h"
#include "tests/support/ReceiptBuilder.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kPremises = 5;

using testing_support::ReceiptSpec;
using Receipt = ReceiptSpec;

class TrobRacFilesTest : public ::testing::Test {
protected:
    // Appended, and keyed as a posting keys it when keyed.
    int Add(const Receipt& r, bool keyed = true) {
        // The same header set serves each call, so it is cleared before the next receipt's header
        // and lines go in.
        CTrobHdrSet& set = files->Headers();
        set.Clear();
        set.Header() = r.Header();
        set.Lines().Lines() = r.Lines();
        // Record numbers start at 1: the first receipt added to a fresh folder gets 1, and tests
        // rely on that. 0 therefore remains free to mean "not found".
        const int n = set.Write();
        // With keyed false the record stands in the file but neither index knows it, the state
        // left when a posting stops between writing and keying.
        if (keyed) {
            LockSet locks;
            files->AddWriteLocks(locks);
            files->EnsureKeys(set.Header(), n);
            locks.UnlockAll();
        }
        return n;
    }
    // Blanks record n as a deletion leaves it; its keys stay, as after a reindexing.
    void Blank(int n) {
        // Clearing the issue time alone marks the record as deleted. Its signing time and invoice
        // stay in place, so a later reindexing can still derive the same keys from it.
        TROBHDR h;
        files->Headers().FileRef().ReadRecord(&h, n);
        h.issueTime = 0;
        files->Headers().FileRef().WriteRecord(&h, n);
    }
    // The record numbers come back in the order the search delivered them, so comparing the result
    // with an expected vector also checks the order.
    std::vector<int> Search(int64_t from, int64_t to, const CRacFilter& filter = CRacFilter(true)) {
        std::vector<RacSearchHit> hits;
        files->SearchByTime(hits, from, to, filter);
        std::vector<int> numbers;
        for (const RacSearchHit& h : hits) {
            EXPECT_EQ(h.premises, kPremises);
            numbers.push_back(h.record);
        }
        return numbers;
    }
    // The check a reindexing must pass: every record keyed, blank or not.
    void ExpectIndexesMatchRecords() {
        // The expected keys are recomputed from the raw record bytes with the key functions of the
        // class itself, then compared with what each index holds for the current record count.
        auto& records = files->Headers().FileRef();
        const int count = files->Headers().GetRecordCount();
        // False for each record, so blank records are expected in the indexes too.
        const auto never = [](const char*) { return false; };
        const auto time = files->TimeIndex().Check(
            count, KeysOfRecords<RacTimeKey>(records, never, [](const char* r, std::vector<RacTimeKey>& k) {
                k.push_back(CTrobRacFiles::TimeKey(*reinterpret_cast<const TROBHDR*>(r)));
            }));
        const auto invoice = files->InvoiceIndex().Check(
            count, KeysOfRecords<RacInvoiceKey>(records, never, [](const char* r, std::vector<RacInvoiceKey>& k) {
                k.push_back(CTrobRacFiles::InvoiceKey(*reinterpret_cast<const TROBHDR*>(r)));
            }));
        EXPECT_TRUE(time.Clean()) << time.Text();
        EXPECT_TRUE(invoice.Clean()) << invoice.Text();
    }

    // Declaration order matters: the folder must exist before location is built from it and files
    // is opened there. Destruction runs in reverse, so the files object goes before its folder.
    testing_support::TempDir dir;
    DataLocation location = [this] {
        DataLocation l = DataLocation::FromFolder(sys::fromUtf8((dir.path() / "2026").string()), 1, kPremises);
        l.CreateFolder();
        return l;
    }();
    // Held by pointer so that a test can close the files with reset() and open them again on the
    // same location.
    std::unique_ptr<CTrobRacFiles> files = std::make_unique<CTrobRacFiles>(location);
};

TEST_F(TrobRacFilesTest, SearchByTime) {
    // Three receipts share second 200 and differ in kind, transaction or deletion. Equal times are
    // expected in record order, here b before c.
    const int a = Add({.issued = 1, .signedAt = 100, .invoice = u"A"});
    const int b = Add({.issued = 2, .signedAt = 200, .invoice = u"B", .kind = 1});
    const int c = Add({.issued = 3, .signedAt = 200, .invoice = u"C", .transaction = 1});
    const int d = Add({.issued = 4, .signedAt = 200, .invoice = u"D"});
    const int e = Add({.issued = 5, .signedAt = 300, .invoice = u"E"});
    // Blanked after keying, so d is still in the time index in the first round as well, and the
    // search has to drop it by looking at the record.
    Blank(d);

    // Kind and transaction must both be admitted. With kind 0 and transaction 0, b falls out by
    // its kind and c by its transaction, which leaves a and e.
    CRacFilter sales(false);
    sales.SetKinds({0});
    sales.SetTransactions({0});
    // Admits kinds 0 and 1 but transaction 1 alone, so b, of kind 1 and transaction 0, is still
    // refused and c is the sole hit.
    CRacFilter refundsAndProformas(false);
    refundsAndProformas.SetKinds({0, 1});
    refundsAndProformas.SetTransactions({1});
    struct Case { int64_t from, to; CRacFilter filter; std::vector<int> want; } cases[] = {
        {200, 200, CRacFilter(true), {b, c}},  // from = to: that second, the deleted one never
        {100, 300, CRacFilter(true), {a, b, c, e}},  // both bounds inclusive
        {101, 199, CRacFilter(true), {}},
        {301, 900, CRacFilter(true), {}},
        {0, 900, sales, {a, e}},
        {0, 900, refundsAndProformas, {c}},
        {0, 900, CRacFilter(false), {}},
    };
    for (int round = 0; round < 2; ++round) {  // again after a reindexing keys the deleted receipt
        for (const Case& k : cases)
            EXPECT_EQ(Search(k.from, k.to, k.filter), k.want) << k.from << ".." << k.to << " round " << round;
        files->Reindex();
    }
}

TEST_F(TrobRacFilesTest, AnIndexEntryPastTheRecordCountIsSkipped) {
    const int a = Add({.issued = 1, .signedAt = 100, .invoice = u"A"});
    const int b = Add({.issued = 2, .signedAt = 300, .invoice = u"B"});
    {
        LockSet locks;
        files->AddWriteLocks(locks);
        // Record 99 does not exist, as the file holds two. Time 200 lies between the two real
        // receipts, so the search must step over the entry and go on to reach b rather than stop
        // there.
        files->TimeIndex().Insert(RacTimeKey(200), 99);
        locks.UnlockAll();
    }
    EXPECT_EQ(Search(0, 1000), (std::vector<int>{a, b}));
    EXPECT_EQ(files->FindByInvoice(u"B"), b);
}

TEST_F(TrobRacFilesTest, FindByInvoice) {
    // Stored invoices here have at most 29 characters, while a caller may ask with the full 35.
    // Both forms must find the same receipt, so the last six characters take no part in the match.
    const std::u16string invoice35 = u"ABCDEFGH-ABCDEFGH-12345678901-XXXXX";
    ASSERT_EQ(invoice35.size(), 35u);
    const std::u16string first29 = invoice35.substr(0, 29);
    const int twin = Add({.issued = 1, .signedAt = 100, .invoice = first29});
    const int live = Add({.issued = 2, .signedAt = 200, .invoice = first29});
    // One character shorter than first29 and a prefix of it: each of the two must find its own
    // record and not the other's.
    const int other = Add({.issued = 3, .signedAt = 300, .invoice = u"ABCDEFGH-ABCDEFGH-1234567890"});
    Blank(twin);
    // The twin has the lower record number under an equal key, so the lookup meets the blank
    // record first and has to continue to the live one.
    files->Reindex();  // keys the deleted twin again, before the live one

    EXPECT_EQ(files->FindByInvoice(invoice35), live);
    EXPECT_EQ(files->FindByInvoice(first29), live);
    EXPECT_EQ(files->FindByInvoice(u"ABCDEFGH-ABCDEFGH-1234567890"), other);
    EXPECT_EQ(files->FindByInvoice(u"ABCDEFGH"), 0);  // no prefix match
    EXPECT_EQ(files->FindByInvoice(u""), 0);
}

TEST_F(TrobRacFilesTest, ReindexGivesWhatIncrementalKeyingGave) {
    std::vector<std::pair<int64_t, int>> times;
    // The formulas force duplicate keys: 300 receipts share 211 times and 97 invoices. Receipts 1
    // and 212 both get time 1112, and receipts 1, 98, 195 and 292 all get INV-31. Order among
    // equal keys is thereby tested too.
    for (int i = 1; i <= 300; ++i)  // enough for several pages of both indexes
        Add({.reg = int16_t(1 + i % 3), .issued = i, .signedAt = 1000 + (i * 7919) % 211,
             .invoice = u"INV-" + sys::fromUtf8(std::to_string((i * 31) % 97))});
    ExpectIndexesMatchRecords();
    // Lists the time index and then the invoice index in walking order. INT64_MIN starts the first
    // walk below any time used. For invoices just the key's length is noted, so the record numbers
    // are what reveals a changed order.
    const auto walk = [&] {
        std::vector<std::pair<int64_t, int>> seen;
        files->TimeIndex().BeginWalk(RacTimeKey(INT64_MIN));
        while (auto e = files->TimeIndex().NextEntry())
            seen.emplace_back(e->key.GetTime(), e->record);
        files->InvoiceIndex().BeginWalk(RacInvoiceKey(u""));
        while (auto e = files->InvoiceIndex().NextEntry())
            seen.emplace_back(static_cast<int64_t>(e->key.view().size()), e->record);
        return seen;
    };
    const auto before = walk();
    EXPECT_TRUE(files->Reindex());
    // Equality of the whole sequence means that a rebuild must place duplicates in the same order
    // as adding keys one by one did.
    EXPECT_EQ(walk(), before);
    ExpectIndexesMatchRecords();

    Blank(7);
    EXPECT_TRUE(files->Reindex());
    ExpectIndexesMatchRecords();  // the blank record keeps its keys
}

TEST_F(TrobRacFilesTest, ListFlaggedByProcessorTime) {
    // Flags 1 and 2 both count as flagged. The list runs by signing time and, for equal times, by
    // record: b and d at 300, then record 1 at 500. The blanked e is left out in spite of its
    // flag.
    Add({.issued = 1, .signedAt = 500, .flag = 1});
    const int b = Add({.issued = 2, .signedAt = 300, .flag = 1});
    Add({.issued = 3, .signedAt = 100});  // not flagged
    const int d = Add({.issued = 4, .signedAt = 300, .flag = 2});
    const int e = Add({.issued = 5, .signedAt = 900, .flag = 1});
    Blank(e);
    std::vector<int> order;
    for (const RacRecord& r : files->ListFlagged())
        order.push_back(r.record);
    EXPECT_EQ(order, (std::vector<int>{b, d, 1}));
}

TEST_F(TrobRacFilesTest, FindStoredByIdentity) {
    const Receipt posted{.reg = 2, .issued = 50, .signedAt = 500, .invoice = u"R2-1", .posting = 7, .source = 40};
    // Sets neither a signing time nor an invoice, so it has to be recognised by other parts of its
    // header.
    const Receipt deposit{.reg = 2, .issued = 60, .posting = 8, .source = 41};
    const int p = Add(posted);
    const int dep = Add(deposit);
    // Register 3 gets two receipts without keys, so no index leads to them. The fallback compares
    // with the register's newest receipt alone: the second is found, the first is not. The second
    // also carries a posting number, yet counts as not posted because its keys are absent.
    Add({.reg = 3, .issued = 10, .signedAt = 100, .invoice = u"R3-1"}, false);
    const int legacy = Add({.reg = 3, .issued = 20, .signedAt = 200, .invoice = u"R3-2", .posting = 9}, false);
    // Makes the last record of the file belong to another register, so the fallback has to pass it
    // to reach register 3.
    Add({.reg = 4, .issued = 30, .signedAt = 300, .invoice = u"R4-1"});  // another register after it

    struct Case { const char* what; Receipt r; StoredReceipt want; } cases[] = {
        {"posted, sent again", posted, {p, true}},
        {"posted deposit, sent again", deposit, {dep, true}},
        {"same register record, another receipt",
         {.reg = 2, .issued = 51, .signedAt = 500, .invoice = u"R2-2", .source = 40}, {0, false}},
        {"same invoice, another issue time", {.reg = 2, .issued = 49, .signedAt = 500, .invoice = u"R2-1"}, {0, false}},
        {"same invoice, another register", {.reg = 5, .issued = 50, .signedAt = 500, .invoice = u"R2-1"}, {0, false}},
        {"the register's newest, never keyed", {.reg = 3, .issued = 20, .signedAt = 200, .invoice = u"R3-2"},
         {legacy, false}},
        {"an older one of that register", {.reg = 3, .issued = 10, .signedAt = 100, .invoice = u"R3-1"}, {0, false}},
        {"an empty header", {.reg = 2, .issued = 0, .signedAt = 500, .invoice = u"R2-1"}, {0, false}},
    };
    // The near misses each alter one part of the identity, such as issue time 49 for 50 or
    // register 5 for 2, and must find nothing. An issue time of 0, which deleted records also
    // carry, matches nothing either.
    for (const Case& c : cases) {
        const StoredReceipt got = files->FindStored(c.r.Header());
        EXPECT_EQ(got.record, c.want.record) << c.what;
        EXPECT_EQ(got.posted, c.want.posted) << c.what;
    }

    // A header posting number without its date-time key is not fully posted.
    {
        LockSet locks;
        files->AddWriteLocks(locks);
        // The key is derived from the stored header and removed together with its record number,
        // since several records may share a time. The invoice key stays, so the receipt is still
        // found but no longer reported as posted.
        TROBHDR h;
        files->ReadHeader(p, h);
        files->TimeIndex().Remove(CTrobRacFiles::TimeKey(h), p);
        locks.UnlockAll();
    }
    const StoredReceipt half = files->FindStored(posted.Header());
    EXPECT_EQ(half.record, p);
    EXPECT_FALSE(half.posted);
}

// A receipt found by no key (written, the keying cut off) is looked for
// backwards among the headers, under every posting lock. Behind 3,000
// receipts of other registers it costs about a read per cache block of
// headers passed, not a read per header.
TEST_F(TrobRacFilesTest, TheNewestOfARegisterIsFoundByBlocksBehindOthers) {
    // Whole headers per cache block, rounded down.
    const int perBlock = MLib::MFile::kBlockSize / static_cast<int>(sizeof(TROBHDR));
    const Receipt older{.reg = 2, .issued = 10, .signedAt = 100, .invoice = u"R2-1"};
    const Receipt newest{.reg = 2, .issued = 20, .signedAt = 200, .invoice = u"R2-2"};
    Add(older, false);
    // Adds perBlock - 1 fillers, which with the older receipt make exactly perBlock records. The
    // next one written is then number perBlock + 1.
    for (int i = 1; i < perBlock; ++i)
        Add({.reg = 3, .issued = 30 + i}, false);
    const int n = Add(newest, false);  // the first of the second block
    ASSERT_EQ(n, perBlock + 1);

    // Counts the reads of opening the files plus one lookup. Reopening each time keeps blocks
    // cached by earlier calls from hiding reads, and makes the counts comparable.
    const auto reads = [&](const Receipt& r, int want) {
        files.reset();  // the counter sees the files it opens
        testing_support::FileReadCounter counter(sys::toUtf8(MLib::MakeNumberedName(u"TrRacXX.dat", kPremises)));
        files = std::make_unique<CTrobRacFiles>(location);
        EXPECT_EQ(files->FindStored(r.Header()).record, want) << sys::toUtf8(r.invoice);
        return counter.reads();
    };
    // The baseline with nothing behind the receipt; it includes the cost of opening.
    const int few = reads(newest, n);
    constexpr int kOthers = 3000;
    for (int i = 0; i < kOthers; ++i)
        Add({.reg = 3, .issued = 10000 + i}, false);
    // An upper bound for the blocks the fillers span. If 16 headers fitted a block, it would be
    // 3000 / 16 + 1 = 188 reads instead of 3000.
    const int blocks = kOthers / perBlock + 1;
    EXPECT_LE(reads(newest, n), few + blocks) << few;
    // The backward search ends at the first receipt of register 2 it meets. That one is not the
    // older receipt, so the answer is 0 at the same cost as a hit.
    EXPECT_EQ(reads(older, 0), reads(newest, n));  // the register's newest is another receipt
    // With no receipt of register 4 the search runs back to the start of the file, past the first
    // block too, hence the slightly wider bound.
    EXPECT_LE(reads({.reg = 4, .issued = 5, .invoice = u"R4-1"}, 0), few + blocks + 2);  // none of its own
}

TEST_F(TrobRacFilesTest, ConvertAndReindexKeysAFileWrittenWithoutKeys) {
    const int a = Add({.issued = 1, .signedAt = 100, .invoice = u"A"}, false);
    const int b = Add({.issued = 2, .signedAt = 200, .invoice = u"B"}, false);
    // Shows that the records really are unkeyed, so that the hit after the conversion can come
    // from nothing else.
    EXPECT_EQ(files->FindByInvoice(u"B"), 0);
    // The conversion is given the location and not this object, so the files are closed before it
    // and opened afresh afterwards.
    files.reset();
    EXPECT_TRUE(ConvertAndReindexReceipts(location));
    files = std::make_unique<CTrobRacFiles>(location);
    EXPECT_EQ(files->FindByInvoice(u"B"), b);
    EXPECT_EQ(Search(0, 1000), (std::vector<int>{a, b}));
    ExpectIndexesMatchRecords();
}

// Label 0 carries 20 % and label 1 10 %, contained in the gross amounts.
VatSplit SplitByLabel(const std::vector<TROBROP>& lines) {
    VatSplit v;
    for (const TROBROP& l : lines) {
        // Prices include the tax, so the base is found by division: 60 at label 0 gives 60 / 1.2 =
        // 50 and 10 tax, while 60 at label 1 gives about 54.55 and 5.45. A label other than 0 is
        // treated as 1.
        const double gross = l.quantity * l.price;
        if (l.taxLabel == 0) {
            v.base0 += gross / 1.2;
            v.tax0 += gross - gross / 1.2;
        } else {
            v.base1 += gross / 1.1;
            v.tax1 += gross - gross / 1.1;
        }
    }
    return v;
}

TEST_F(TrobRacFilesTest, RegisterReport) {
    // PriceDecimals is global. It is put back right after the report is built, before the first
    // ASSERT, because a failing ASSERT leaves the test at once and would carry the value into
    // later tests.
    const int savedDecimals = PriceDecimals;
    PriceDecimals = 2;
    // A sale whose stored total is wrong, paid 120 in cash for 60 + 60.
    Add({.reg = 1, .issued = 1, .signedAt = 100, .invoice = u"S1", .cashier = 7,
         .paid = {{1, 120.0}, {2, 0.0}},
         .lines = {{.quantity = 1, .price = 60.0}, {.quantity = 2, .price = 30.0, .label = 1}}});
    Add({.reg = 1, .issued = 2, .signedAt = 110, .invoice = u"S2", .cashier = 7, .paid = {{2, 12.0}},
         .lines = {{.quantity = 1, .price = 12.0}}});
    Add({.reg = 1, .issued = 3, .signedAt = 120, .invoice = u"R1", .transaction = 1, .cashier = 7,
         .paid = {{1, -30.0}}, .lines = {{.quantity = -1, .price = 30.0}}});
    Add({.reg = 2, .issued = 4, .signedAt = 0, .cashier = 8, .paid = {{2, 50.0}, {7, 9.0}}});  // card deposit
    // Kind 4 is counted with the sales in group 0, whereas the kind 1 receipt after it is counted
    // nowhere.
    Add({.reg = 2, .issued = 5, .signedAt = 130, .invoice = u"A1", .kind = 4, .cashier = 9, .paid = {{1, 10.0}},
         .lines = {{.quantity = 1, .price = 10.0}}});
    Add({.reg = 2, .issued = 6, .signedAt = 140, .invoice = u"P1", .kind = 1, .cashier = 9,
         .lines = {{.quantity = 1, .price = 5.0}}});
    // The report covers registers 1 and 2, so this receipt of register 0 and the next one of
    // register 3 must not appear in it.
    Add({.reg = 0, .issued = 7, .signedAt = 150, .invoice = u"Z", .cashier = 9,
         .lines = {{.quantity = 1, .price = 5.0}}});
    Add({.reg = 3, .issued = 8, .signedAt = 160, .invoice = u"X", .cashier = 9,
         .lines = {{.quantity = 1, .price = 5.0}}});
    const int gone = Add({.reg = 2, .issued = 9, .signedAt = 170, .invoice = u"D", .cashier = 9,
                          .lines = {{.quantity = 1, .price = 5.0}}});
    // Signed at 900, past the upper bound of 500. Its issue time of 10 would fit, so this shows
    // that the signing time decides.
    Add({.reg = 1, .issued = 10, .signedAt = 900, .invoice = u"LATE", .cashier = 7,
         .lines = {{.quantity = 1, .price = 5.0}}});
    Blank(gone);
    files->Reindex();

    // The read locks are held for the whole build and released before the results are checked, as
    // the report no longer needs the files.
    LockSet locks;
    files->AddReadLocks(locks);
    auto report = BuildRegisterReport(*files, 2, 0, 500, SplitByLabel);
    locks.UnlockAll();
    PriceDecimals = savedDecimals;

    // The outer index is the register less one, the inner one a cashier of that register. Within
    // an entry, group 0 takes sales, 1 refunds, 2 deposits and 3 the sum.
    ASSERT_EQ(report.size(), 2u);
    ASSERT_EQ(report[0].size(), 1u);
    const RegisterReportEntry& c7 = report[0][0];
    EXPECT_EQ(c7.cashier, 7);
    const RegisterReportGroup& sales = c7.groups[0];
    EXPECT_EQ(sales.count, 2);
    EXPECT_DOUBLE_EQ(sales.total, 132.0);        // 120 recomputed from the lines + 12
    EXPECT_DOUBLE_EQ(sales.payments[1], 120.0);  // nothing taken out: no change
    EXPECT_DOUBLE_EQ(sales.payments[2], 12.0);
    // Worked out: 60 - 50 plus 12 - 10 gives 12 of tax at label 0.
    EXPECT_NEAR(sales.tax0, 60.0 - 60.0 / 1.2 + 12.0 - 12.0 / 1.2, 1e-9);  // the first lines of both
    EXPECT_NEAR(sales.tax1, 60.0 - 60.0 / 1.1, 1e-9);
    EXPECT_NEAR(sales.taxes, sales.tax0 + sales.tax1, 1e-9);
    EXPECT_EQ(c7.groups[1].count, 1);
    EXPECT_DOUBLE_EQ(c7.groups[1].total, -30.0);
    EXPECT_DOUBLE_EQ(c7.groups[1].payments[1], -30.0);
    EXPECT_EQ(c7.groups[2].count, 0);

    ASSERT_EQ(report[1].size(), 2u);  // cashiers in the order met
    const RegisterReportEntry& c8 = report[1][0];
    EXPECT_EQ(c8.cashier, 8);
    EXPECT_EQ(c8.groups[2].count, 1);
    EXPECT_DOUBLE_EQ(c8.groups[2].payments[2], 50.0);
    EXPECT_DOUBLE_EQ(c8.groups[2].payments[7], 9.0);
    const RegisterReportEntry& c9 = report[1][1];
    EXPECT_EQ(c9.cashier, 9);
    EXPECT_EQ(c9.groups[0].count, 1);  // the advance only: not the proforma, not the deleted one
    EXPECT_DOUBLE_EQ(c9.groups[0].total, 10.0);

    // Cashier 8 is left out on purpose, so the deposit's 50 and 9 do not enter these sums. Group 0
    // becomes 2 + 1 receipts and 132 + 10 in total.
    RegisterReportEntry sum;
    sum.groups[3].count = 42;
    sum.AddGroups(c7);
    sum.AddGroups(c9);
    EXPECT_EQ(sum.groups[0].count, 3);
    EXPECT_DOUBLE_EQ(sum.groups[0].total, 142.0);
    // Adds up the amounts of the groups before the last but leaves the last group's count alone,
    // which the preset 42 proves. The total is 142 - 30 = 112 and the cash 120 - 30 + 10 = 100.
    sum.SumIntoLastGroup();
    EXPECT_EQ(sum.groups[3].count, 42);
    EXPECT_DOUBLE_EQ(sum.groups[3].total, 142.0 - 30.0);
    EXPECT_DOUBLE_EQ(sum.groups[3].payments[1], 120.0 - 30.0 + 10.0);
}

// A sale paid with change: the change comes out of the cash entry.
TEST_F(TrobRacFilesTest, RegisterReportTakesTheChangeOutOfCash) {
    const int savedDecimals = PriceDecimals;
    PriceDecimals = 2;
    // Paid 100 in cash and 20 by entry 3 for goods of 110. The 10 too much is the change, so cash
    // is reported as 90 and entry 3 keeps its 20.
    Add({.reg = 1, .issued = 1, .signedAt = 100, .invoice = u"S1", .cashier = 7, .paid = {{1, 100.0}, {3, 20.0}},
         .lines = {{.quantity = 1, .price = 110.0}}});
    LockSet locks;
    files->AddReadLocks(locks);
    auto report = BuildRegisterReport(*files, 1, 0, 500, SplitByLabel);
    locks.UnlockAll();
    PriceDecimals = savedDecimals;
    ASSERT_EQ(report[0].size(), 1u);
    EXPECT_DOUBLE_EQ(report[0][0].groups[0].payments[1], 90.0);
    EXPECT_DOUBLE_EQ(report[0][0].groups[0].payments[3], 20.0);
}

}  // namespace

/*
 * Posts receipts into a year folder on disk and reads back what each posting left in the stock,
 * turnover, key, journal, debt, VAT and price-level files. A test builds a Receipt, hands it to
 * Store or WriteAndPost, and uses the returned record number to look up the results. Store skips a
 * receipt that is already fully posted, so tests that need several receipts vary the issue time
 * and invoice, and tests that post one receipt again use WriteAndPost. The expected stock figures
 * start from 50 apples, 40 pears and 30 plums.
 */
#include "accounting_db/CTrobRacSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CNivelSet.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/CPorez.h"
#include "accounting_db/Premises.h"
#include "accounting_db/TrobRacPosting.h"
#include "foundation/mlib/LockSet.h"
#include "platform/sys/utf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/accounting_db/ReceiptPostingFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/FileReadCounter.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

TEST_F(PostingTest, ASaleMovesStockKeysJournalsAndEntersTheVatReturn) {
    const uint32_t before = LastTurnoverNo();
    const int journalBefore = year.JournalCount();
    // The lines are worth 2 * 100 + 1.5 * 20 + 4 * 5 = 250, so a stored total of 250 shows that
    // the 999.99 given here was not kept.
    const Receipt sale{.total = 999.99,  // the register's total is recomputed
                       .paid = {{1, 300.00}},
                       .lines = {{apple, 2, 100.00}, {pear, 1.5, 20.00, 2}, {plum, 4, 5.00}}};
    const int n = Store(sale);
    const TROBHDR h = StoredHeader(n);
    EXPECT_EQ(ByValue(h.posting), int32_t(before + 1));
    EXPECT_EQ(LastTurnoverNo(), before + 1);
    EXPECT_DOUBLE_EQ(ByValue(h.total), 200.00 + 30.00 + 20.00);
    // One posting number covers the whole receipt, with one turnover record per line, and each
    // record points back to the receipt through docRecNo.
    const auto records = TurnoverOf(before + 1);
    ASSERT_EQ(records.size(), 3u);
    for (const ROP& r : records) {
        EXPECT_EQ(ByValue(r.kind), 4);
        EXPECT_EQ(ByValue(r.docRecNo), n);
        EXPECT_EQ(ByValue(r.date), receipt_posting::PostingDate(h));
    }
    EXPECT_DOUBLE_EQ(Stock(apple), 48);
    EXPECT_DOUBLE_EQ(Stock(pear), 38.5);
    EXPECT_DOUBLE_EQ(Stock(plum), 26);
    EXPECT_EQ(TimeKeys(kSigned), std::vector<int>{n});
    EXPECT_EQ(InvoiceKeys(sale.invoice), std::vector<int>{n});

    // Reading starts after the last entry that existed before the sale, so the entry of table 7
    // found here can only come from this posting.
    const auto journal = year.JournalFrom(journalBefore + 1);
    const auto receiptEntry =
        std::find_if(journal.begin(), journal.end(), [](const LogChange& c) { return c.record.table == 7; });
    ASSERT_NE(receiptEntry, journal.end());
    const LOG e = receiptEntry->record;
    EXPECT_EQ(ByValue(e.record), n);
    EXPECT_EQ(ByValue(e.event), 2);  // also for a first posting
    EXPECT_EQ(ByValue(e.user), kCashier);
    EXPECT_EQ(ByValue(e.time), int32_t(kSigned));

    // The prices include the tax. The 220 of the apples and plums holds 220 * 20 / 120 = 36.67 and
    // leaves a base of 183.33; the 30 of the pears holds 30 * 10 / 110 = 2.73.
    const auto items = VatItems(n);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(ByValue(items[0].itemKind), 18);
    // Each label's tax in cents, as the processor signs it: 220 at 20 %, 30 at 10 %.
    EXPECT_NEAR(ByValue(items[0].amount2), 36.67, 1e-9);   // tax of rate type 0
    EXPECT_NEAR(ByValue(items[0].amount1), 183.33, 1e-9);  // and its base
    EXPECT_NEAR(ByValue(items[0].amount4), 2.73, 1e-9);    // tax of rate type 1
    EXPECT_EQ(ByValue(Debt(n).partner), 0);  // no customer, no debt
}

// Passing the record number posts the same receipt a second time with a new signing time and
// invoice. Both are index keys, so the old keys must go when the new ones are added, or a search
// by the old values would still find the record.
TEST_F(PostingTest, PostedAgainWithAnotherTimeKeepsOneKeyPerIndex) {
    Receipt sale{.lines = {{apple, 1, 100.00}}};
    const int n = WriteAndPost(sale);
    sale.signedAt = kSigned + 60;
    sale.invoice = u"AAAA-BBBB-2";
    EXPECT_EQ(WriteAndPost(sale, n), n);
    EXPECT_TRUE(TimeKeys(kSigned).empty());
    EXPECT_EQ(TimeKeys(kSigned + 60), std::vector<int>{n});
    EXPECT_TRUE(InvoiceKeys(u"AAAA-BBBB-1").empty());
    EXPECT_EQ(InvoiceKeys(u"AAAA-BBBB-2"), std::vector<int>{n});
    EXPECT_DOUBLE_EQ(Stock(apple), 49);  // moved once
}

// The debt's kind, amount and text follow from the receipt. Only the card entry counts for a sale,
// so 150 of the 200 paid is owed. The deposit has no lines and owes entries 0 to 6, here 10 + 20 +
// 5 = 35, while the 99 in entry 7 is left out.
TEST_F(PostingTest, CustomerDebts) {
    struct Case {
        const char* what;
        Receipt r;
        int16_t kind;
        double amount;
        const char* text;
    } cases[] = {
        {"sale paid by card", {.issued = 1, .invoice = u"S-1", .customer = customer, .paid = {{2, 150.00}, {1, 50.00}},
                               .lines = {{apple, 2, 100.00}}}, -998, 150.00, "S-1"},
        {"card deposit", {.issued = 2, .signedAt = 0, .invoice = u"", .customer = customer,
                          .paid = {{0, 10.00}, {2, 20.00}, {6, 5.00}, {7, 99.00}}}, 4, 35.00, "Uplata na kasi"},
        {"refund", {.issued = 3, .invoice = u"R-1", .transaction = 1, .customer = customer, .paid = {{2, -100.00}},
                    .lines = {{apple, -1, 100.00}}}, 5, -100.00, "R-1"},
    };
    for (const Case& c : cases) {
        const int n = Store(c.r);
        const KUPZAD d = Debt(n);
        EXPECT_EQ(ByValue(d.partner), customer) << c.what;
        EXPECT_EQ(ByValue(d.kind), c.kind) << c.what;
        EXPECT_DOUBLE_EQ(ByValue(d.amount), c.amount) << c.what;
        EXPECT_EQ(d.text.view(), c.text) << c.what;
    }
    // These totals hold the debts of all three cases and are the baseline to which the partner
    // must return at the end.
    const auto totals = testing_support::PartnerTotals(testing_support::PartnerLocation(year.db, 1), customer);

    // The refund posted twice keeps one debt, and the totals move once.
    Receipt refund = cases[2].r;
    // Store would skip this refund, because the loop has already posted it. WriteAndPost without a
    // record number adds another receipt instead, so the totals move away from the baseline.
    const int n = WriteAndPost(refund);
    const std::pair<double, double> once =
        testing_support::PartnerTotals(testing_support::PartnerLocation(year.db, 1), customer);
    WriteAndPost(refund, n);
    EXPECT_EQ(testing_support::PartnerTotals(testing_support::PartnerLocation(year.db, 1), customer), once);
    EXPECT_NE(once, totals);

    // Posted again without customer: the debt is taken off the partner.
    refund.customer = 0;
    // The same record loses its customer, so the posting has to undo the debt it entered earlier
    // for the old partner as well as write the empty one.
    WriteAndPost(refund, n);
    EXPECT_EQ(ByValue(Debt(n).partner), 0);
    EXPECT_EQ(testing_support::PartnerTotals(testing_support::PartnerLocation(year.db, 1), customer), totals);

    // An empty text means that the debt indexes still agree with the records after the debts were
    // added, rewritten and taken off.
    CKupZad debts(year.location);
    EXPECT_EQ(debts.CheckIndexes(), "");
}

// A card entry of -1 or 9 names no payment. The payment of 1.00 in entry 2 is there to be ignored:
// the debt must be the line total of 100.00.
TEST_F(PostingTest, CardEntryOutsideThePaymentsOwesTheTotal) {
    for (int32_t entry : {-1, 9}) {
        SetPremises([entry](OBJEKAT& p) { p.cardPaymentEntry = entry; });
        // Adding the entry to the issue time and the invoice gives each round its own identity;
        // otherwise the second Store would skip the receipt as already posted.
        const int n = Store({.issued = 10 + entry, .invoice = u"E" + sys::fromUtf8(std::to_string(entry)),
                             .customer = customer, .paid = {{2, 1.00}}, .lines = {{apple, 1, 100.00}}});
        EXPECT_DOUBLE_EQ(ByValue(Debt(n).amount), 100.00) << entry;
    }
}

// A receipt of kind 1, 2 or 3 still gets a posting number and a turnover record, but under
// turnover kind -1000. That kind leaves the stock at 50, and no VAT item is made.
TEST_F(PostingTest, ReceiptsThatDoNotMoveStock) {
    struct Case { const char* what; int16_t kind; } cases[] = {{"proforma", 1}, {"copy", 2}, {"training", 3}};
    int issued = 100;
    for (const Case& c : cases) {
        const int n = Store({.issued = ++issued, .invoice = sys::fromUtf8(c.what), .kind = c.kind,
                             .lines = {{apple, 2, 100.00}}});
        const auto records = TurnoverOf(static_cast<uint32_t>(StoredHeader(n).posting));
        ASSERT_EQ(records.size(), 1u) << c.what;
        EXPECT_EQ(ByValue(records[0].kind), -1000) << c.what;
        EXPECT_DOUBLE_EQ(Stock(apple), 50) << c.what;
        EXPECT_TRUE(VatItems(n).empty()) << c.what;
    }
    // No item when the premises keeps none, or when no line carries tax.
    testing_support::AddTaxRate(year.location, {3, 0, 0, "Bez"});
    // Group 3 is defined with a rate of 0, so the receipt is accepted and posted as a sale, but
    // there is no tax to enter in the return.
    int n = Store({.issued = ++issued, .invoice = u"ZERO", .lines = {{apple, 1, 100.00, 3}}});
    EXPECT_TRUE(VatItems(n).empty());
    SetPremises([](OBJEKAT& p) { p.noVatReturnItems = 1; });
    n = Store({.issued = ++issued, .invoice = u"OFF", .lines = {{apple, 1, 100.00}}});
    EXPECT_TRUE(VatItems(n).empty());
}

// The apples sell at 110 against a level of 100, so the document takes 3 of them from 300 to 330.
// The difference of 30 contains 30 * 20 / 120 = 5 in tax. Posting the receipt a second time must
// not add a second document.
TEST_F(PostingTest, AutomaticPriceLevelChangeOnceAtTheFirstPosting) {
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    Receipt sale{.lines = {{apple, 3, 110.00}, {pear, 1, 20.00, 2}}};  // the pear sells at its level
    const int n = WriteAndPost(sale);
    WriteAndPost(sale, n);
    CNivelSet nivel(year.location, false);
    const auto& docs = nivel.ListByDate(0, INT32_MAX);
    ASSERT_EQ(docs.size(), 1u);
    const NIVEL& d = docs[0].header;
    EXPECT_EQ(ByValue(d.sourceKind), 5);
    EXPECT_EQ(ByValue(d.sourceNo), n);
    EXPECT_DOUBLE_EQ(ByValue(d.oldValue), 300.00);
    EXPECT_DOUBLE_EQ(ByValue(d.newValue), 330.00);
    EXPECT_DOUBLE_EQ(ByValue(d.difference), 30.00);
    EXPECT_DOUBLE_EQ(ByValue(d.taxContained), 5.00);
    // The document has a posting number of its own, with a record for the apples only. It revalues
    // the goods without moving them, so the stock drops just by the 3 sold.
    EXPECT_EQ(TurnoverOf(static_cast<uint32_t>(d.posting)).size(), 1u);
    EXPECT_DOUBLE_EQ(Stock(apple), 47);

    // All at their level: no document.
    const int m = Store({.issued = 2000, .invoice = u"LEVEL", .lines = {{pear, 1, 20.00, 2}}});
    EXPECT_GT(m, n);
    EXPECT_EQ(nivel.ListByDate(0, INT32_MAX).size(), 1u);
}

// Measures how many reads of the turnover file one sale costs, so that a test can compare a short
// stock history with a long one. AddHistory lengthens the history, and TurnoverReadsOfASale then
// stores one fresh sale and counts.
class HistoryReadsTest : public PostingTest {
protected:
    // Documents that each move both articles: their records take turns.
    size_t AddHistory(int documents) {
        std::vector<testing_support::TurnoverLine> lines;
        for (int i = 0; i < documents; ++i)
            lines.insert(lines.end(), {{apple, 1, 100.00}, {pear, 1, 20.00}});
        CRobaSet goods(year.location);
        // The history is stamped one day before kSigned, so it lies ahead of the sales that are
        // measured.
        testing_support::PostTurnover(goods, lines, 4, static_cast<int32_t>(kSigned - 86400));
        return lines.size();
    }
    int TurnoverReadsOfASale() {
        // The counter covers a single Store. Each call takes a new issue time and invoice from
        // issued_, because a repeated identity would be skipped and the count would say nothing
        // about posting.
        testing_support::FileReadCounter reads("Rop01.dat");
        Store({.issued = ++issued_, .invoice = u"SALE-" + sys::fromUtf8(std::to_string(issued_)),
               .lines = {{apple, 1, 100.00}, {pear, 1, 20.00, 2}}});
        return reads.reads();
    }
    int issued_ = 5000;
};

// With the automatic price level on, a sale's check reads each article's
// whole stock card: one turnover record per document that moved it, spread
// over the turnover file. The posting reads them a block of its cache at a
// time, so a history a hundred times longer costs a read per block more,
// not a read per record.
TEST_F(HistoryReadsTest, ALongStockCardIsReadByBlocksWhenASalePosts) {
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    AddHistory(20);
    const int few = TurnoverReadsOfASale();
    // AddHistory returns the number of lines, two per document, so 4000 turnover records are added
    // here.
    const size_t added = AddHistory(2000);
    const int many = TurnoverReadsOfASale();
    // The added records are turned into the blocks they fill, and the extra 1 covers the part
    // block that the integer division drops. Reading record by record would go far beyond this
    // limit.
    const int blocks = static_cast<int>(added * sizeof(ROP) / MLib::MFile::kBlockSize) + 1;
    EXPECT_LE(many, few + blocks) << few;
}

// Without it, a sale reads none of its articles' history: the stock marks
// of the newest document need no walk over the documents after it.
TEST_F(HistoryReadsTest, ASaleWithoutThePriceLevelCheckReadsNoHistory) {
    AddHistory(20);
    const int few = TurnoverReadsOfASale();
    AddHistory(2000);
    // The counts must be equal, not just close: a single extra read would mean that the cost
    // depends on the length of the history.
    EXPECT_EQ(TurnoverReadsOfASale(), few);
}

TEST_F(PostingTest, RefusedBeforeWriting) {
    // With the price-level change on, a refusal must not leave its file
    // behind either.
    SetPremises([](OBJEKAT& p) { p.autoPriceLevelChange = 1; });
    {
        CRobaSet goods(year.location);
        const int gone = AddArticle(goods, {.code = "9", .name = "Stara", .tax = 1, .price = 1});
        goods.GoToPremisesRecord(gone);
        // The article has to be marked in both parts of its record, o and m, before Write stores
        // them.
        goods.Record().o.deleted = 1;
        goods.Record().m.deleted = 1;
        goods.Write();
    }
    // The article added above takes the number after plum, the last one of the fixture, so it can
    // be named here without carrying the value out of the block.
    const int deleted = plum + 1;
    // In the two article cases a valid apple line comes first, so a posting that checked each line
    // only as it wrote it would leave the apple's changes behind. The group flag selects which
    // exception is expected.
    struct Case { const char* what; Receipt r; bool group; } cases[] = {
        {"deleted article", {.lines = {{apple, 1, 100.00}, {deleted, 1, 1.00}}}, false},
        {"article past the count", {.lines = {{apple, 1, 100.00}, {999, 1, 1.00}}}, false},
        {"undefined group on a sale", {.lines = {{apple, 1, 100.00, 7}}}, true},
    };
    { CTrobRacSet opened(year.location, true); }  // files a first open makes
    // A refusal has to throw the right type and also leave the year folder as it was. The snapshot
    // is taken just before the call, so whatever the caller wrote earlier does not count as a
    // change.
    const auto expectRefused = [&](const Case& c, const std::string& how, const std::function<int()>& post) {
        const auto before = Snapshot(year.db.YearPath());
        if (c.group)
            EXPECT_THROW(post(), UndefinedFiscalGroupError) << c.what << how;
        else
            EXPECT_THROW(post(), TurnoverArticleError) << c.what << how;
        EXPECT_EQ(Changed(before, Snapshot(year.db.YearPath())), "") << c.what << how;
    };
    for (const Case& c : cases)
        expectRefused(c, "", [&] { return Store(c.r); });
    // The older way: the posting of a written receipt is refused alike.
    for (const Case& c : cases) {
        CTrobRacSet set(year.location, true);
        set.LoadDocument(0);
        set.Header() = HeaderOf(c.r);
        set.Headers().Lines().Lines() = LinesOf(c.r);
        // The receipt is in the file, unposted, before expectRefused takes its snapshot. Only what
        // SaveAndPost itself writes can then show up as a difference.
        set.Write();
        expectRefused(c, ", posted alone", [&] { return set.SaveAndPost(); });
    }
    // A proforma does not enter the VAT return: its group is not checked.
    EXPECT_GT(Store({.kind = 1, .lines = {{apple, 1, 100.00, 7}}}), 0);
}

// The record number returned for a repeated receipt must be the first one, and the folder must not
// change at all. A new issue time and invoice are enough to make it another receipt, so two sales
// of one apple leave 48.
TEST_F(PostingTest, StoredExactlyOnceByIdentity) {
    const Receipt sale{.issued = 500, .invoice = u"ID-1", .customer = customer, .paid = {{2, 100.00}},
                       .lines = {{apple, 1, 100.00}}};
    const int n = Store(sale);
    const auto before = Snapshot(year.db.YearPath());
    EXPECT_EQ(Store(sale), n);  // fully posted: skipped, nothing written
    EXPECT_EQ(Changed(before, Snapshot(year.db.YearPath())), "");

    // Another receipt that happens to carry the same register record number.
    Receipt other = sale;
    other.issued = 501;
    other.invoice = u"ID-2";
    EXPECT_GT(Store(other), n);
    EXPECT_DOUBLE_EQ(Stock(apple), 48);
}

// Every write of one store fails in turn, once (a full disk) or from then
// on (the share gone); storing again gives the oracle: stock moved once, one
// key per index, the receipt's own turnover, one VAT item. Receipts with a
// customer, every kind of call and kills are swept in
// ReceiptExactlyOnce_test.cpp.
TEST_F(PostingTest, AFailedWriteThenAStoreAgainPostsOnce) {
    // The retry question is answered with No, so an injected failure ends the attempt instead of
    // being tried again within the same store.
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    const Receipt sale{.issued = 700, .invoice = u"F-1", .paid = {{2, 200.00}}, .lines = {{apple, 2, 100.00}}};
    int writes = 0;
    {
        // This run injects no fault. It counts the writes of one complete store, which gives the
        // number of positions at which the loops below let a write fail.
        testing_support::ScopedFileFaults count;
        Store(sale);
        writes = count.io().calls(sys::FileCall::Write);
    }
    ASSERT_GT(writes, 0);
    double stock = Stock(apple);
    int issued = 700;
    for (sys::FaultRepeat repeat : {sys::FaultRepeat::Once, sys::FaultRepeat::FromThenOn}) {
        for (int nth = 1; nth <= writes; ++nth) {
            Receipt r = sale;
            r.issued = ++issued;
            r.invoice = u"F-" + sys::fromUtf8(std::to_string(issued));
            const std::string at = "write " + std::to_string(nth) + (repeat == sys::FaultRepeat::Once ? "" : " on");
            {
                testing_support::ScopedFileFaults fault(sys::FileCall::Write, nth, EIO, repeat);
                // The attempt may throw or get through, depending on which write fails. Neither
                // outcome is checked, because what matters is the state after the second store.
                try {
                    Store(r);
                } catch (const std::exception&) {
                }
            }
            // The fault object is gone by now, so this store runs on working files and has to
            // finish or skip whatever the failed attempt left.
            const int n = Store(r);
            stock -= 2;
            EXPECT_DOUBLE_EQ(Stock(apple), stock) << at;
            // All receipts here share one signing time, and the counting run stored number 700.
            // With receipt 701 there must be two keys, 701 - 699, and one more after each later
            // step.
            EXPECT_EQ(TimeKeys(kSigned).size(), size_t(issued - 699)) << at;
            EXPECT_EQ(InvoiceKeys(r.invoice), std::vector<int>{n}) << at;
            const auto records = TurnoverOf(static_cast<uint32_t>(StoredHeader(n).posting));
            ASSERT_EQ(records.size(), 1u) << at;
            EXPECT_EQ(ByValue(records[0].docRecNo), n) << at;
            EXPECT_EQ(VatItems(n).size(), 1u) << at;
            stock = Stock(apple);  // one failure shows once, not at every later step
        }
    }
}

// The refund puts one apple back and the sale takes two, so the stock goes from 50 to 49 and must
// return to 50 once both receipts are deleted.
TEST_F(PostingTest, DeleteTakesTheReceiptOutWithoutAJournalEntry) {
    const Receipt refund{.issued = 1, .invoice = u"R-1", .transaction = 1, .customer = customer,
                         .paid = {{2, -100.00}}, .lines = {{apple, -1, 100.00}}};
    const Receipt sale{.issued = 2, .invoice = u"S-1", .paid = {{1, 200.00}}, .lines = {{apple, 2, 100.00}}};
    const int r = Store(refund);
    const int s = Store(sale);
    ASSERT_EQ(s, r + 1);
    EXPECT_DOUBLE_EQ(Stock(apple), 49);
    // The posting numbers are read before the deletion, because afterwards the headers that hold
    // them are gone.
    const uint32_t refundNo = static_cast<uint32_t>(StoredHeader(r).posting);
    const uint32_t saleNo = static_cast<uint32_t>(StoredHeader(s).posting);
    const auto receiptEntries = [&] {
        int n = 0;
        for (const LogChange& c : year.JournalFrom(1))
            n += c.record.table == 7;
        return n;
    };
    const int journaled = receiptEntries();
    // The refund is deleted while the sale still follows it, and the sale must then still be found
    // under its own number. Once the sale goes too, no record may remain in the file.
    for (int n : {r, s})
        DeleteStored(n);
    EXPECT_DOUBLE_EQ(Stock(apple), 50);
    EXPECT_TRUE(TurnoverOf(refundNo).empty());
    EXPECT_TRUE(TurnoverOf(saleNo).empty());
    EXPECT_TRUE(TimeKeys(kSigned).empty());
    EXPECT_TRUE(InvoiceKeys(u"R-1").empty());
    EXPECT_EQ(ByValue(Debt(r).partner), 0);  // the refund's debt is taken off the customer
    EXPECT_TRUE(VatItems(s).empty());
    EXPECT_EQ(receiptEntries(), journaled);
    CTrobRacFiles files(year.location);
    EXPECT_EQ(files.Headers().GetRecordCount(), 0);  // the last ones are cut, not blanked

    CTrobRacSet set(year.location, true);
    // With no receipts left, DeleteFrom has nothing to remove and returns 0.
    EXPECT_EQ(set.DeleteFrom(0), 0);
}

TEST_F(PostingTest, MoveToAndRenumberPosting) {
    const int n = Store({.issued = 1, .invoice = u"M-1", .lines = {{apple, 1, 100.00}}});
    const uint32_t number = static_cast<uint32_t>(StoredHeader(n).posting);
    {
        CTrobRacSet set(year.location, true);
        LockSet locks;
        // The write locks are taken before the receipt is loaded and held until the move is done,
        // so the loaded copy cannot go out of date in between.
        set.AddWriteLocks(locks);
        set.LoadDocument(n);
        set.MoveTo(n + 2);
        locks.UnlockAll();
    }
    EXPECT_EQ(ByValue(StoredHeader(n + 2).issueTime), 1);
    // MoveTo leaves the old record and its key in place and adds a key for the new one. The
    // turnover is not copied: its single record now names n + 2.
    EXPECT_EQ(TimeKeys(kSigned), (std::vector<int>{n, n + 2}));
    auto records = TurnoverOf(number);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(ByValue(records[0].docRecNo), n + 2);
    EXPECT_DOUBLE_EQ(Stock(apple), 49);  // the same turnover, moved with the receipt

    {
        CTrobRacSet set(year.location, true);
        set.LoadDocument(n);
        // The new number is only set in the loaded header. RenumberPosting has to find the records
        // under the old number, file them under 500 and store the header, and it returns the
        // receipt's record number.
        set.Header().posting = 500;
        EXPECT_EQ(set.RenumberPosting(), n);
    }
    EXPECT_TRUE(TurnoverOf(number).empty());
    EXPECT_EQ(TurnoverOf(500).size(), 1u);
    EXPECT_EQ(ByValue(StoredHeader(n).posting), 500);
}

// The source line sells 3 apples, whose level is 100. At 110 the value goes from 300 to 330; a
// return exchanges the two, which makes the difference -30. At 100 nothing changes and no line is
// built.
TEST_F(PostingTest, PriceLevelLinesBySourceKind) {
    struct Case {
        const char* what;
        int16_t kind;
        double price;
        double oldValue, newValue;
    } cases[] = {
        {"register receipt above the level", NIVEL::kRegisterReceipt, 110.00, 300.00, 330.00},
        {"invoice above the level", NIVEL::kInvoice, 110.00, 300.00, 330.00},
        {"a return swaps the prices", NIVEL::kReturn, 110.00, 330.00, 300.00},
        {"sold at its level", NIVEL::kRegisterReceipt, 100.00, 0, 0},
    };
    for (const Case& c : cases) {
        CRop source(year.location);
        testing_support::StageLines(source, {{apple, 3, c.price}});
        source.GoToLine(1);
        // The staged line is given its rate by hand, since the expected tax of one sixth of the
        // difference holds only for 20 %, as 20 / 120 = 1 / 6.
        source.Line().taxRate = 20.0f;
        source.WriteLine(false);
        CAutoNivelSet nivel(year.location);
        nivel.SetSource(0, MLib::DTime(MLib::CTime(kSigned)), c.kind, 77);
        nivel.BuildLines(source);
        const NIVEL& h = nivel.Header();
        EXPECT_DOUBLE_EQ(ByValue(h.oldValue), c.oldValue) << c.what;
        EXPECT_DOUBLE_EQ(ByValue(h.newValue), c.newValue) << c.what;
        EXPECT_DOUBLE_EQ(ByValue(h.difference), c.newValue - c.oldValue) << c.what;
        EXPECT_NEAR(ByValue(h.taxContained), (c.newValue - c.oldValue) / 6, 1e-9) << c.what;  // 20 % inside the prices
        EXPECT_DOUBLE_EQ(ByValue(h.taxOnTop), 0) << c.what;
        if (c.oldValue == c.newValue) {
            EXPECT_EQ(nivel.Turnover().GetLineCount(), 0) << c.what;
            continue;
        }
        ASSERT_EQ(nivel.Turnover().GetLineCount(), 1) << c.what;
        const ROP& line = nivel.Turnover().LineAt(1);
        EXPECT_EQ(nivel_line::SourceKind(line), c.kind) << c.what;
        // The line keeps the difference per piece: (330 - 300) / 3 = 10, or -10 for the return.
        EXPECT_DOUBLE_EQ(nivel_line::PriceDifference(line), (c.newValue - c.oldValue) / 3) << c.what;
        EXPECT_EQ(nivel.FormatSource().empty(), false) << c.what;
    }
    // Nothing to record: no document.
    CRop source(year.location);
    testing_support::StageLines(source, {{apple, 3, 100.00}});
    CAutoNivelSet nivel(year.location);
    nivel.SetSource(0, MLib::DTime(MLib::CTime(kSigned)), NIVEL::kRegisterReceipt, 78);
    // The loop above only builds lines and never posts them, so a record count of 0 afterwards
    // shows that Post wrote no document.
    EXPECT_EQ(nivel.Post(source), 0);
    EXPECT_EQ(nivel.GetRecordCount(), 0);
}

// The variant selects the file, Niv01.dat for 0 and Nivp01.dat for 1, and also what MarkDeleted
// does: the date survives in the first and reads 0 in the second.
TEST_F(PostingTest, PriceLevelVariants) {
    CNivelSet nivel(year.location, false);
    nivel.Header().date = 1000;
    nivel.MarkDeleted();
    EXPECT_EQ(ByValue(nivel.Header().date), 1000);  // the first file's documents are never blanked
    nivel.SetVariant(1);
    EXPECT_NE(nivel.FileRef().File()->GetPath().find(u"Nivp01.dat"), std::u16string::npos);
    nivel.MarkDeleted();
    EXPECT_EQ(ByValue(nivel.Header().date), 0);
    nivel.SetVariant(0);
    EXPECT_NE(nivel.FileRef().File()->GetPath().find(u"Niv01.dat"), std::u16string::npos);
}

TEST_F(PostingTest, UpdateHeaderJournalsOnlyAChangeAndPostsNoLines) {
    // The customer pays in entry 1, while the card entry is 2, so the debt starts at 0. This makes
    // the different treatment of a zero amount by UpdateHeader visible below.
    const int n = Store({.issued = 1, .invoice = u"U-1", .customer = customer, .paid = {{1, 100.00}},
                         .lines = {{apple, 1, 100.00}}});
    EXPECT_DOUBLE_EQ(ByValue(Debt(n).amount), 0.0);  // nothing paid by card
    const int32_t due = Debt(n).dueDate;
    const auto receiptEntries = [&] {
        int count = 0;
        for (const LogChange& c : year.JournalFrom(1))
            count += c.record.table == 7;
        return count;
    };
    // Loads the receipt afresh, applies the change to its header and saves it, all under the same
    // write locks.
    const auto update = [&](auto change) {
        CTrobRacSet set(year.location, true);
        LockSet locks;
        set.AddWriteLocks(locks);
        set.LoadDocument(n);
        change(set.Header());
        set.UpdateHeader();
        locks.UnlockAll();
    };
    const int before = receiptEntries();
    // Even without a change to the header the debt is worked out again, and only the journal entry
    // is left out.
    update([](TROBHDR&) {});
    EXPECT_EQ(receiptEntries(), before);     // unchanged: no entry
    EXPECT_DOUBLE_EQ(ByValue(Debt(n).amount), 100.00);  // a card amount of 0 owes the total
    // Moving the processor time by one day changes the header, so exactly one entry is added. The
    // debt's date moves with it, while the due date stays as first posted.
    update([](TROBHDR& h) { h.processorTime += 86400; });
    EXPECT_EQ(receiptEntries(), before + 1);
    EXPECT_EQ(ByValue(StoredHeader(n).processorTime), kSigned + 86400);
    EXPECT_NE(ByValue(Debt(n).date), due);
    EXPECT_EQ(ByValue(Debt(n).dueDate), due);  // only the date follows
    EXPECT_DOUBLE_EQ(Stock(apple), 49);
}

}  // namespace

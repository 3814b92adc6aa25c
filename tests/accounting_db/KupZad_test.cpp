/*
 * Checks customer debts together with what they touch: a debt has a card entry, adds to its
 * partner's charged or paid total, gets keys in several indexes and is journaled in table 8. The
 * tests post debts with AddCustomerDebt, change or delete them through CKupZad, and then look at
 * those places separately. Some plant leftover keys or broken links to see what lookup and Reindex
 * do with them, and the last one runs two processes against the same files.
 */
#include "accounting_db/CKupZad.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "foundation/mlib/Progress.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using testing_support::AddCustomerDebt;
using testing_support::AddPartner;
using testing_support::JournalOf;
using testing_support::PartnerTotals;
using Totals = std::pair<double, double>;

// The key of document 17 at premises 3: the premises sit above the low 24 bits, so the value is 17
// + 50331648 = 50331665.
constexpr int32_t kKey17At3 = 17 + 3 * (1 << 24);

class KupZadTest : public ::testing::Test, public testing_support::TwoCompanies {
protected:
    // Each test starts with two partners whose totals are zero. The teardown checks the debt
    // indexes and the partner indexes, as posting a debt writes to both sets.
    void SetUp() override {
        partner = AddPartner(loc, {.name = "Kupac"});
        other = AddPartner(loc, {.name = "Drugi"});
    }
    void TearDown() override {
        CKupZad k(loc);
        EXPECT_EQ(k.CheckIndexes(), "");
        CKomitent p(loc);
        EXPECT_EQ(p.CheckIndexes(), "");
    }

    // Opens an index directly, past CKupZad, to see the keys as stored. Holding the files by
    // pointer keeps a returned reference valid when files_ grows, and they stay open until the
    // fixture is destroyed.
    IndexFile<int>& Packed(const char16_t* name) {
        auto& f = files_.emplace_back(std::make_unique<IndexFile<int>>());
        f->Open(loc.GetCompanyFolder().Text().c_str(), name);
        return *f;
    }

    int partner = 0, other = 0;
    std::vector<std::unique_ptr<IndexFile<int>>> files_;
};

// Kind -999 is keyed in the invoice index and the others in the second index. FindDocument
// searches the second, so an invoice debt must be looked up with ListInvoiceDebts. Each pass
// deletes its debt again, which lets the next one use the same key.
TEST_F(KupZadTest, NewDebtsAreKeyedByKindAndFoundAgain) {
    struct Case {
        int16_t kind;
        const char16_t* index;
        bool found;  // by FindDocument
    } cases[] = {
        {-999, u"KupZadFa.idx", false},
        {-998, u"KupZadKr.idx", true},
        {4, u"KupZadKr.idx", true},
        {5, u"KupZadKr.idx", true},  // refunds too
    };
    for (const auto& c : cases) {
        const int r = AddCustomerDebt(loc, {.partner = partner, .kind = c.kind, .document = 17, .amount = 10,
                                            .premises = 3});
        EXPECT_EQ(testing_support::KeyedRecords(Packed(c.index), kKey17At3), std::vector<int>{r}) << +c.kind;
        CKupZad k(loc);
        k.FindDocument(3, 17);
        EXPECT_EQ(k.GetRecNo(), c.found ? r : 0) << +c.kind;
        if (c.kind == -999) {
            EXPECT_EQ(k.ListInvoiceDebts(17, 3), 1);
            EXPECT_EQ(k.GetResult(1), r);
        }
        // Deleting with premises 0 takes the entry's premises for the key.
        EXPECT_TRUE(k.DeleteRecord(r));
        EXPECT_TRUE(testing_support::KeyedRecords(Packed(c.index), kKey17At3).empty()) << c.kind;
        k.FindDocument(3, 17);
        EXPECT_EQ(k.GetRecNo(), 0) << +c.kind;
    }
    // All four debts were deleted, so their amounts must have left both totals.
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(0, 0));
}

TEST_F(KupZadTest, FindDocumentPassesOverKeysLeftBehind) {
    const int blank = AddCustomerDebt(loc, {.partner = partner, .document = 30, .premises = 3});
    const int otherDoc = AddCustomerDebt(loc, {.partner = partner, .document = 18, .premises = 3});
    const int invoice = AddCustomerDebt(loc, {.partner = partner, .kind = -999, .document = 17, .premises = 3});
    AddCustomerDebt(loc, {.partner = partner, .document = 31, .premises = 3});  // keeps the blank one inside
    {
        CKupZad k(loc);
        k.DeleteRecord(blank);
    }
    // Puts three wrong records under the key of document 17: a deleted one, one of another
    // document and one of the invoice kind. FindDocument has to compare the record itself and not
    // rely on the key.
    IndexFile<int>& kr = Packed(u"KupZadKr.idx");
    for (int r : {blank, otherDoc, invoice})
        kr.Insert(kKey17At3, r);  // as an older program's delete leaves them
    CKupZad k(loc);
    k.FindDocument(3, 17);
    // With no match the current record number is 0 and the buffer is cleared, so a caller does not
    // see the last record examined.
    EXPECT_EQ(k.GetRecNo(), 0);
    EXPECT_EQ(+k.Record().kind, -997);  // cleared

    const int valid = AddCustomerDebt(loc, {.partner = partner, .document = 17, .amount = 5, .premises = 3});
    // The valid debt must be found although wrong entries share its key.
    k.FindDocument(3, 17);
    EXPECT_EQ(k.GetRecNo(), valid);
    EXPECT_EQ(+k.Record().amount, 5);
    k.FindDocument(4, 17);  // another premises
    EXPECT_EQ(k.GetRecNo(), 0);

    EXPECT_TRUE(k.Reindex());  // the leftovers go
    EXPECT_EQ(testing_support::KeyedRecords(kr, kKey17At3), std::vector<int>{valid});
}

TEST_F(KupZadTest, DeletingTakesTheKeysOutAndTheAmountOff) {
    const int32_t day = 1718000000;
    const int r = AddCustomerDebt(loc, {.partner = partner, .kind = -998, .document = 17, .amount = 100,
                                        .date = day, .premises = 3});
    CKupZad k(loc);
    k.GoTo(r);
    // Kept now because deleting clears both fields; they are needed later to search by card entry
    // and to see the entry reused.
    const int32_t id = k.Record().cardId;
    const int card = k.Record().cardRecord;
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(100, 0));
    // Setting the partner to 0 and updating is what deletes a debt. The keys, the balance and the
    // card entry have to follow from that one call.
    k.Record().partner = 0;
    EXPECT_EQ(k.Update(0, 0), r);
    EXPECT_EQ(+k.Record().cardId, 0);
    EXPECT_EQ(+k.Record().cardRecord, 0);
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(0, 0));
    EXPECT_TRUE(testing_support::KeyedRecords(Packed(u"KupZadKr.idx"), kKey17At3).empty());
    EXPECT_EQ(k.ListByDate(day, day, false), 0);
    EXPECT_EQ(k.ListByDate(day, day, true), 0);
    k.FindByCardEntry(id);
    EXPECT_EQ(k.GetRecNo(), 0);
    const auto journal = JournalOf(loc, 8);
    ASSERT_EQ(journal.size(), 2u);
    // Posting is journaled under the card id as event 4. The deletion is journaled as event 8 with
    // id 0, because the id was cleared by then.
    EXPECT_EQ(journal[0], std::make_pair(id, int16_t{4}));
    EXPECT_EQ(journal[1], std::make_pair(int32_t{0}, int16_t{8}));
    EXPECT_FALSE(k.Cards().HasCards(partner));
    // Deleting it again changes nothing: no card id is spent, nothing journaled.
    const int32_t last = k.Cards().GetLastId();
    EXPECT_TRUE(k.DeleteRecord(r));
    EXPECT_EQ(k.Cards().GetLastId(), last);
    EXPECT_EQ(JournalOf(loc, 8).size(), 2u);
    // The entry is free for the next debt.
    const int next = AddCustomerDebt(loc, {.partner = other, .document = 1});
    k.GoTo(next);
    // The freed card entry is reused along with the debt record.
    EXPECT_EQ(+k.Record().cardRecord, card);
}

// An update must take the old amount off and add the new one: 100 changed to 120 leaves 120, not
// 220. With another partner the old one returns to 0 and the new one gets 120. From kind 5 to 7
// the side stays but the sign turns, so the paid total goes from 100 to -100.
TEST_F(KupZadTest, ChangesMoveTheBalanceOnce) {
    struct Case {
        const char* what;
        int16_t kind;
        double amount;
        int16_t newKind;
        double newAmount;
        bool otherPartner;
        Totals before, after, otherAfter;
        // Bit 0x20 marks a changed amount and 0x10 a changed partner. The cases that change just
        // the kind expect 0, which means no entry.
        int16_t event;
    } cases[] = {
        {"amount", -998, 100, -998, 120, false, {100, 0}, {120, 0}, {0, 0}, 0x20},
        {"another partner", -998, 100, -998, 120, true, {100, 0}, {0, 0}, {120, 0}, 0x30},
        {"sale becomes a refund", -998, 100, 5, 100, false, {100, 0}, {0, 100}, {0, 0}, 0},
        {"invoice kind, same side", -998, 100, -999, 120, false, {100, 0}, {120, 0}, {0, 0}, 0x20},
        {"sign rule changes", 5, 100, 7, 100, false, {0, 100}, {0, -100}, {0, 0}, 0},
        {"unchanged", 4, 50, 4, 50, false, {0, 50}, {0, 50}, {0, 0}, 0},
    };
    int document = 0;
    for (const auto& c : cases) {
        // New partners and a new document number for each case keep the totals and keys of the
        // cases apart.
        const int p = AddPartner(loc, {.name = "P"});
        const int q = AddPartner(loc, {.name = "Q"});
        const int r = AddCustomerDebt(loc, {.partner = p, .kind = c.kind, .document = ++document,
                                            .amount = c.amount, .premises = 3});
        EXPECT_EQ(PartnerTotals(loc, p), c.before) << c.what;
        const size_t journaled = JournalOf(loc, 8).size();
        CKupZad k(loc);
        k.GoTo(r);
        k.Record().kind = c.newKind;
        k.Record().amount = c.newAmount;
        if (c.otherPartner)
            k.Record().partner = q;
        k.Update(4, 3);
        EXPECT_EQ(PartnerTotals(loc, p), c.after) << c.what;
        EXPECT_EQ(PartnerTotals(loc, q), c.otherAfter) << c.what;
        const auto journal = JournalOf(loc, 8);
        if (c.event == 0) {
            EXPECT_EQ(journal.size(), journaled) << c.what;
        } else {
            ASSERT_EQ(journal.size(), journaled + 1) << c.what;
            EXPECT_EQ(journal.back().second, c.event) << c.what;
        }
    }
}

// The refund's debt keeps the negative amount of the receipt, which the
// paid total takes as it stands.
TEST_F(KupZadTest, ARefundDebtIsStoredNegativeOnThePaidSide) {
    const int r = AddCustomerDebt(loc, {.partner = partner, .kind = 5, .document = 17, .amount = -100, .premises = 3});
    CKupZad k(loc);
    // Reads the raw record, so the check sees the stored sign and not a value adjusted on loading.
    // Kind follows the 4-byte partner; the amount is at 55, behind 20 bytes of fields and the
    // 35-byte text.
    unsigned char bytes[sizeof(KUPZAD)];
    k.FileRef().ReadRecord(bytes, r);
    int16_t kind;
    double amount;
    std::memcpy(&kind, bytes + 4, sizeof kind);
    std::memcpy(&amount, bytes + 55, sizeof amount);
    EXPECT_EQ(kind, 5);
    EXPECT_EQ(amount, -100.0);
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(0, -100));
    // Deleting takes off -100, which brings the paid total back to 0.
    k.DeleteRecord(r);
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(0, 0));
}

TEST_F(KupZadTest, AmountsAreRoundedToTheAmountDecimals) {
    const int r = AddCustomerDebt(loc, {.partner = partner, .document = 1, .amount = 10.005});
    CKupZad k(loc);
    k.GoTo(r);
    EXPECT_EQ(+k.Record().amount, 10.01);
    // This rounds down to the 10.01 already stored, so the partner's total must not move.
    k.Record().amount = 10.014;
    k.Write();
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(10.01, 0));
}

TEST_F(KupZadTest, ListByDateTakesTheDayAndTheDueDateSwitch) {
    const int32_t d1 = 1718000000, d2 = d1 + 86400, d3 = d2 + 86400;
    const int a = AddCustomerDebt(loc, {.partner = partner, .document = 1, .date = d1});
    const int b = AddCustomerDebt(loc, {.partner = partner, .document = 2, .date = d2});
    AddCustomerDebt(loc, {.partner = partner, .document = 3, .date = d3});
    CKupZad k(loc);
    k.GoTo(a);
    // Debt a keeps its date d1 but now falls due on d2. The search by date therefore finds b
    // alone, and the search by due date finds a and b.
    k.Record().dueDate = d2;
    k.Write();
    EXPECT_EQ(k.ListByDate(d2, d2, false), 1);
    EXPECT_EQ(k.GetResult(1), b);
    EXPECT_EQ(k.ListByDate(d2, d2, true), 2);
    EXPECT_EQ(k.GetResult(1), a);
    EXPECT_EQ(k.GetResult(2), b);
    // Results count from 1, and a number past the last gives 0. AppendResult returns the new
    // count.
    EXPECT_EQ(k.GetResult(3), 0);
    EXPECT_EQ(k.AppendResult(9), 3);
    EXPECT_EQ(k.GetResult(3), 9);
    EXPECT_EQ(k.ListByDate(d1, d3, false), 3);
}

TEST_F(KupZadTest, DuplicateReceiptDebtsKeepTheLowerCardId) {
    const int first = AddCustomerDebt(loc, {.partner = partner, .document = 17, .amount = 10, .date = 1718000000,
                                            .premises = 3, .text = "Račun"});
    // The same document at another premises is not a duplicate and has to survive.
    AddCustomerDebt(loc, {.partner = partner, .document = 17, .amount = 10, .premises = 4});  // another premises
    const int second = AddCustomerDebt(loc, {.partner = partner, .document = 17, .amount = 10, .date = 1718000000,
                                             .premises = 3, .text = "Račun"});
    HeadlessProgressWindow* seen = nullptr;
    // Keeps a pointer to the window that is created, so its title, status and lines can be
    // checked. The outer scope below keeps that window alive for those checks.
    const ScopedProgressWindowFactory recorded([&](ProgressWindow** slot, bool show) {
        return seen = new HeadlessProgressWindow(slot, show);
    });
    ProgressWindow* slot = nullptr;
    const ProgressDlgScope outer(&slot, true);
    CKupZad k(loc);
    EXPECT_TRUE(k.RemoveDuplicateReceiptDebts(&slot));
    EXPECT_EQ(seen->title, u"Zaduženja kupaca");
    EXPECT_EQ(seen->status, u"Ažuriranje zaduženja kupaca");
    ASSERT_EQ(seen->lines.size(), 1u);
    EXPECT_EQ(seen->lines[0],
              u"Komit. šif: " + std::u16string(1, char16_t(u'0' + partner)) +
                  u", zaduž: 10.06.2024 Račun 17 - obrisano; zaduženje već postoji");
    k.GoTo(first);
    EXPECT_EQ(+k.Record().partner, partner);
    k.GoTo(second);
    EXPECT_EQ(+k.Record().partner, 0);
    // Of three debts of 10 two remain: the first and the one at premises 4.
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(20, 0));
}

TEST_F(KupZadTest, FormatLineFillsItsColumns) {
    AddCustomerDebt(loc, {.partner = other, .document = 1});
    AddCustomerDebt(loc, {.partner = other, .document = 2});
    const int r = AddCustomerDebt(loc, {.partner = partner, .document = 3, .amount = 1234.5, .date = 1718000000});
    ASSERT_EQ(r, 3);
    CKupZad k(loc);
    k.GoTo(r);
    char16_t line[80];
    // The fill mark shows which characters FormatLine leaves alone: one between columns and those
    // behind the last.
    std::fill(std::begin(line), std::end(line), u'#');
    k.FormatLine(line);
    const std::u16string text(line, 80);
    // Master 1: "3-1" gives the check digits 05.
    EXPECT_EQ(text.substr(0, 46), std::u16string(u"        3\0#    1234,50\0#10.06.2024\0#97 05-3-1\0", 46));
    EXPECT_EQ(text.substr(46), std::u16string(34, u'#'));
}

TEST_F(KupZadTest, ReindexUnlinksADebtFromACardEntryThatIsNotItsOwn) {
    const int a = AddCustomerDebt(loc, {.partner = partner, .document = 17, .premises = 3});
    CKupZad k(loc);
    k.GoTo(a);
    const int card = k.Record().cardRecord;
    {
        CKomKart cards(loc);
        cards.GoTo(card);
        // The card entry now names debt 99, so the link from debt a to it is no longer returned.
        cards.Entry().debtRecord = 99;
        cards.Write();
    }
    EXPECT_TRUE(k.Reindex());
    k.GoTo(a);
    EXPECT_EQ(+k.Record().cardRecord, 0);
    // With the link gone the key is rebuilt with premises 0, which makes it plain 17 instead of
    // kKey17At3.
    EXPECT_EQ(testing_support::KeyedRecords(Packed(u"KupZadKr.idx"), 17), std::vector<int>{a});
    EXPECT_EQ(k.CheckIndexes(), "");
}

// Two registers post debts of one partner at once.
TEST_F(KupZadTest, ConcurrentDebtsGetDistinctCardsAndExactTotals) {
    constexpr int kEach = 15;
    std::vector<pid_t> children;
    for (int child = 0; child < 2; ++child) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Retries pause 1 ms and never ask, so the two contend hard.
            testing_support::ScopedSleeper brief([](int) { usleep(1000); });
            MLib::MFile::SetAskOnRetry(false);
            MLib::MFile::SetRetryCount(1'000'000);
            int failed = 0;
            // An exception must not leave the child, where it would unwind into the test runner
            // copied by fork. It becomes the exit status that the parent checks.
            try {
                for (int i = 0; i < kEach; ++i)
                    AddCustomerDebt(loc, {.partner = partner, .document = child * 100 + i, .amount = 1.25,
                                          .premises = 3});
            } catch (...) {
                failed = 1;
            }
            // _exit skips destructors and exit handlers, so a child does not tear down the fixture
            // and its folders while the others still use them.
            _exit(failed);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
    // Opened after both children have ended, so it sees their finished work.
    CKupZad k(loc);
    std::set<int32_t> ids;
    for (int r = 1; r <= k.GetRecordCount(); ++r) {
        k.GoTo(r);
        ids.insert(k.Record().cardId);
    }
    // A card id given out twice would make the set smaller than 30.
    EXPECT_EQ(ids.size(), size_t{2 * kEach});
    EXPECT_EQ(k.Cards().GetLastId(), *ids.rbegin());
    // 30 times 1.25 is 37.5, exact in binary, so an update lost between the two processes would
    // show as a smaller total.
    EXPECT_EQ(PartnerTotals(loc, partner), Totals(2 * kEach * 1.25, 0));
    EXPECT_EQ(JournalOf(loc, 8).size(), size_t{2 * kEach});
}

}  // namespace

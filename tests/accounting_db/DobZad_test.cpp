/*
 * Takes supplier debts through adding, changing, deleting and searching in CDobZad, and checks
 * what each step does to partner totals, cards, VAT items and the journal. A debt is chosen with
 * StartNew or GoTo, edited through Record and takes effect on Write. Every test starts with two
 * partners in company 1 and ends with a check of the debt indexes in TearDown. PartnerTotals gives
 * (charged, paid); the debts added here raise the second figure, and kind -992 moves the amount to
 * the first.
 */
#include "accounting_db/CDobZad.h"

#include <gtest/gtest.h>

#include <vector>

#include "foundation/mlib/Progress.h"
#include "tests/accounting_db/AcctDbFixture.h"

namespace {

using testing_support::AddPartner;
using testing_support::JournalOf;
using testing_support::KeyedRecords;
using testing_support::PartnerTotals;
using Totals = std::pair<double, double>;

constexpr int32_t kDay = 1718000000;  // 10.06.2024

// TwoCompanies is a base class, so its year is open and loc is set before SetUp adds the partners.
class DobZadTest : public ::testing::Test, public testing_support::TwoCompanies {
protected:
    void SetUp() override {
        supplier = AddPartner(loc, {.name = "Dobavljač"});
        other = AddPartner(loc, {.name = "Drugi"});
    }
    void TearDown() override {
        // A fresh object checks the indexes after each test, so a test that leaves one out of step
        // fails even if its own expectations hold.
        CDobZad d(loc);
        EXPECT_EQ(d.CheckIndexes(), "");
    }

    // The debt is always the supplier's, with the due date equal to the date; a test that needs
    // them apart edits the record afterwards. Returns the record number given by Write.
    int Add(CDobZad& d, int16_t kind, int32_t calculation, int32_t premises, double amount = 10,
            int32_t date = kDay) {
        d.StartNew(kind);
        DOBZAD& r = d.Record();
        r.partner = supplier;
        r.calculation = calculation;
        r.premises = premises;
        r.amount = amount;
        r.date = r.dueDate = date;
        return d.Write();
    }
    static std::vector<int> Numbers(const std::vector<CDobZad::CacheEntry>& found) {
        std::vector<int> out;
        for (const auto& e : found)
            out.push_back(e.recNo);
        return out;
    }

    int supplier = 0, other = 0;
};

TEST_F(DobZadTest, CalculationKeysPackThePremisesAboveTheNumber) {
    CDobZad d(loc);
    const int a = Add(d, 1, 17, 3);
    // 200 packed above the number reaches the sign bit of the key, while 3 does not, so the two
    // lookups cover both signs.
    const int b = Add(d, 1, 17, 200);  // a negative key
    Add(d, 1, 18, 3);
    EXPECT_EQ(Numbers(d.FindByCalculation(17, 3)), std::vector<int>{a});
    EXPECT_EQ(Numbers(d.FindByCalculation(17, 200)), std::vector<int>{b});
    // The premises has to come back as 200 even though its key is negative. The unary plus makes a
    // plain value, since EXPECT_EQ takes references and the field is packed.
    EXPECT_EQ(+d.Cache()[0].record.premises, 200);
    EXPECT_TRUE(d.FindByCalculation(17, 4).empty());
    // A calculation change moves the key.
    d.GoTo(a);
    d.Record().calculation = 19;
    d.Write();
    EXPECT_TRUE(d.FindByCalculation(17, 3).empty());
    EXPECT_EQ(Numbers(d.FindByCalculation(19, 3)), std::vector<int>{a});
    d.GoTo(a);
    d.Delete();
    EXPECT_TRUE(d.FindByCalculation(19, 3).empty());
}

// A debt dated 0 is filed under the free-record key by its date: a new debt
// takes the deleted record after it, never the debt itself.
TEST_F(DobZadTest, ADebtDatedZeroIsNeverTakenForAFreeRecord) {
    CDobZad d(loc);
    const int undated = Add(d, 1, 5, 3, 10, 0);
    const int deleted = Add(d, 1, 6, 3);
    d.GoTo(deleted);
    d.Delete();
    EXPECT_EQ(Add(d, 1, 7, 3, 20), deleted);
    // With the free record used up, the file has to grow: the numbers run 1, 2, then 2 again, then
    // 3.
    EXPECT_EQ(Add(d, 1, 8, 3, 30), deleted + 1);
    d.GoTo(undated);
    const double amount = d.Record().amount;  // a packed field
    EXPECT_EQ(amount, 10);
    EXPECT_EQ(Numbers(d.FindByCalculation(5, 3)), std::vector<int>{undated});
}

TEST_F(DobZadTest, CardLinksAreRepairedForEveryPremises) {
    CDobZad d(loc);
    const int low = Add(d, 1, 5, 3);
    const int high = Add(d, 2, 6, 200);
    for (int r : {low, high}) {  // the card entries lose their ids
        d.GoTo(r);
        CKomKart cards(loc);
        cards.GoTo(d.Record().cardRecord);
        // No longer equal to the debt's stamp, which breaks the link that UpdateCardLinks has to
        // restore.
        cards.Entry().id = 999;
        cards.Write();
    }
    HeadlessProgressWindow* seen = nullptr;
    // Keeps a pointer to the latest window created, so its title and lines can be compared after
    // the update.
    const ScopedProgressWindowFactory recorded([&](ProgressWindow** slot, bool show) {
        return seen = new HeadlessProgressWindow(slot, show);
    });
    ProgressWindow* slot = nullptr;
    const ProgressDlgScope outer(&slot, true);
    EXPECT_EQ(d.UpdateCardLinks(&slot), 1);
    EXPECT_EQ(seen->title, u"Zaduženja dobavljača");
    ASSERT_EQ(seen->lines.size(), 2u);
    // Premises 200 comes first: its key is negative.
    EXPECT_EQ(seen->lines[0], u"Komit. šif: 1, zaduž: 10.06.2024 Troškovi nabavke 6 - priključeno je kartici komitenta.");
    EXPECT_EQ(seen->lines[1], u"Komit. šif: 1, zaduž: 10.06.2024 Po kalkulaciji 5 - priključeno je kartici komitenta.");
    for (int r : {low, high}) {
        d.GoTo(r);
        CKomKart cards(loc);
        cards.GoTo(d.Record().cardRecord);
        // The link runs both ways: the card carries the debt's stamp and record number, and the
        // debt carries the card's record number.
        EXPECT_EQ(+cards.Entry().id, +d.Record().stamp);
        EXPECT_EQ(+cards.Entry().debtRecord, r);
    }
    // Still 10 + 10, so repairing a link must not post the amount again.
    EXPECT_EQ(PartnerTotals(loc, supplier), Totals(0, 20));
}

TEST_F(DobZadTest, DeletingKeepsABlankRecordThatTheNextDebtReuses) {
    CDobZad d(loc);
    const int a = Add(d, 1, 17, 3, 100);
    Add(d, 3, 0, 3, 5);
    d.GoTo(a);
    d.VatItems().GoToLine(0);
    d.VatItems().Item().itemKind = 18;
    d.VatItems().WriteLine(true);
    d.Write();
    EXPECT_EQ(d.VatItems().Load(a), 1);
    // Kept now because the deletion blanks the record, and the lookup by card number below needs
    // the old value.
    const int32_t stamp = d.Record().stamp;
    d.Delete();
    d.GoTo(a);
    EXPECT_EQ(+d.Record().partner, 0);
    EXPECT_EQ(+d.Record().stamp, 0);
    EXPECT_EQ(+d.Record().cardRecord, 0);
    EXPECT_EQ(d.VatItems().GetLineCount(), 0);
    EXPECT_TRUE(d.FindByCalculation(17, 3).empty());
    EXPECT_TRUE(d.FindByDate(MLib::DTime::FromValue(kDay), MLib::DTime::FromValue(kDay), true).size() == 1);
    d.GoToByCardNumber(static_cast<uint32_t>(stamp));
    // Record number 0 means that nothing was found under the old stamp.
    EXPECT_EQ(d.GetRecNo(), 0);
    // The total was 100 + 5, and deleting takes back just the 100.
    EXPECT_EQ(PartnerTotals(loc, supplier), Totals(0, 5));
    const auto journal = JournalOf(loc, 9);
    ASSERT_EQ(journal.size(), 3u);
    // The deletion is journaled with event 8 and record number 0, not with the number of the
    // deleted debt.
    EXPECT_EQ(journal.back(), std::make_pair(int32_t{0}, int16_t{8}));
    EXPECT_EQ(Add(d, 3, 0, 3), a);  // the blank record is reused
    EXPECT_EQ(d.GetRecordCount(), 2);
}

TEST_F(DobZadTest, ChangesMoveTheBalanceOnce) {
    CDobZad d(loc);
    const int r = Add(d, 3, 0, 3, 100);
    d.GoTo(r);
    // Rounds to 120.00 at the two decimals TwoCompanies sets, so the totals can be compared
    // exactly.
    d.Record().amount = 120.004;
    d.Write();
    EXPECT_EQ(PartnerTotals(loc, supplier), Totals(0, 120));
    EXPECT_EQ(JournalOf(loc, 9).back().second, 0x20);
    d.GoTo(r);
    d.Record().partner = other;
    // Partner and amount change in one Write. The supplier must lose the stored 120, not the new
    // 50, or 70 would stay on his account.
    d.Record().amount = 50;
    d.Write();
    EXPECT_EQ(PartnerTotals(loc, supplier), Totals(0, 0));
    EXPECT_EQ(PartnerTotals(loc, other), Totals(0, 50));
    // The amount alone gave 0x20; changing the partner as well adds 0x10.
    EXPECT_EQ(JournalOf(loc, 9).back().second, 0x30);
    d.GoTo(r);
    d.Record().kind = -992;  // the other side
    d.Write();
    EXPECT_EQ(PartnerTotals(loc, other), Totals(50, 0));
}

TEST_F(DobZadTest, NewDebtsByKind) {
    CDobZad d(loc);
    struct Case {
        int16_t kind, want;
        const char16_t* description;
    } cases[] = {
        {1, 1, u"Po kalkulaciji"},        {2, 2, u"Troškovi nabavke"},    {8, 8, u"Prijemno evid. list"},
        {9, 9, u"Vraćena komis. roba"},   {-992, -992, u"Isplaćena komis roba"}, {5, 3, u""},
    };
    for (const auto& c : cases) {
        d.StartNew(c.kind);
        // Kind 5 is not kept: it becomes 3, with an empty description. The other kinds in the
        // table stay as given.
        EXPECT_EQ(+d.Record().kind, c.want);
        EXPECT_EQ(d.Record().description, c.description);
        EXPECT_EQ(d.GetRecNo(), 0);
    }
    EXPECT_EQ(std::u16string(d.GetColumns().GetColumnList()[14].name), u"Plaćeno");
    EXPECT_EQ(d.GetColumns().GetColumnList().size(), 25u);
}

TEST_F(DobZadTest, DatesAndDueDatesAndTheLocationsPremises) {
    const DataLocation at7 = testing_support::PartnerLocation(db, 1, 7);
    CDobZad d(at7);
    // Premises is passed as 0 here, and the record ends up with 7, taken from the location.
    const int a = Add(d, 3, 0, 0, 1, kDay);
    const int b = Add(d, 3, 0, 0, 1, kDay + 86400);
    d.GoTo(b);
    EXPECT_EQ(+d.Record().premises, 7);
    // Now b is dated a day after a but due on the same day, so the two searches must differ: by
    // date only a is found, by due date both are.
    d.Record().dueDate = kDay;
    d.Write();
    const MLib::DTime day = MLib::DTime::FromValue(kDay);
    EXPECT_EQ(Numbers(d.FindByDate(day, day, false)), std::vector<int>{a});
    EXPECT_EQ(Numbers(d.FindByDate(day, day, true)), (std::vector<int>{a, b}));
    EXPECT_EQ(d.Reindex(), 1);
}

}  // namespace

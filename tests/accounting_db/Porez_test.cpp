// Tax rates, the VAT summary and units of measure.
#include "accounting_db/CPorez.h"

#include <gtest/gtest.h>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/COsnJed.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"

namespace {

using testing_support::AddTaxRate;
using testing_support::AddUnit;

// Gives each test a fresh year with one company, and a location that its table objects open. Tests
// add rates or units through helpers and then read them through objects of their own, so the
// results come from the files.
class TaxesTest : public ::testing::Test {
protected:
    // The company must exist before the context selects it, and the year folder must be open
    // before the location is made from it.
    void SetUp() override {
        db.Open();
        db.AddCompany({"Firma"});
        db.Context().SetCompanyAndPremises(1, 0);
        location = DataLocation::FromFolder(db.YearFolder(), 1, 0);
    }
    std::vector<LogChange> Journal() {
        CLog log(location);
        return log.CollectChanges(1, 1, false);
    }

    testing_support::AcctDbYear db{2024};
    DataLocation location;
};

TEST_F(TaxesTest, RateTableTakesTheLastLiveRecordOfEachGroupAndIgnoresOutOfRangeOnes) {
    AddTaxRate(location, {1, 20, 0, "PDV"});
    AddTaxRate(location, {2, 10, 1, "PDV niža"});
    AddTaxRate(location, {2, 8, 1, "PDV 8"});           // wins group 2
    AddTaxRate(location, {3, 5, 2, "stara", true});     // deleted: group 3 stays unused
    AddTaxRate(location, {12, 7, 0, "van"});             // group outside the table
    AddTaxRate(location, {5, 7, 3, "tip 3"});            // type outside the summary
    CPorez taxes(location);
    // The table comes in with 20 entries and leaves with 12, groups 0 to 11, whatever size the
    // caller passed.
    std::vector<RateTableEntry> table(20);
    table[7].used = 1;  // stale entries are cleared
    taxes.FillRateTable(table);
    ASSERT_EQ(table.size(), 12u);
    struct Case { int group; int used; double rate100; int type; } cases[] = {
        {0, 0, 0, 0}, {1, 1, 0.20, 0}, {2, 1, 0.08, 1}, {3, 0, 0, 0}, {5, 0, 0, 0}, {7, 0, 0, 0}, {11, 0, 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(table[c.group].used, c.used) << c.group;
        // An unused group is checked by its flag alone; its rate and type carry no meaning.
        if (c.used) {
            EXPECT_NEAR(table[c.group].rate100, c.rate100, 1e-7) << c.group;
            EXPECT_EQ(table[c.group].rateType, c.type) << c.group;
        }
    }
    // The share of tax inside a gross price: 20 of every 120, not 20 of 100.
    EXPECT_NEAR(table[1].grossShare, 20.0 / 120.0, 1e-12);
}

TEST_F(TaxesTest, LookupsSearchesAndTheRateText) {
    AddTaxRate(location, {1, 20, 0, "PDV", true});
    const int a = AddTaxRate(location, {1, 20, 0, "PDV"});
    const int g = AddTaxRate(location, {2, 8, 1, "PDV"});
    const int zero = AddTaxRate(location, {10, 0, 2, "Oslob."});
    CPorez taxes(location);
    EXPECT_EQ(taxes.FindByRate(20), a);  // the deleted record 1 is skipped
    EXPECT_EQ(taxes.FindByRate(8), g);
    EXPECT_EQ(taxes.FindByRate(9), 0);
    EXPECT_EQ(taxes.FindByType(1), g);
    EXPECT_EQ(taxes.FindZeroRate(), zero);
    EXPECT_EQ(taxes.GetFiscalGroup(g), 2);
    EXPECT_FLOAT_EQ(taxes.GetRate(g), 8);
    EXPECT_EQ(taxes.GetType(g), 1);

    std::u16string text;
    // The letter comes from the fiscal group, 2 giving G, and the rate is padded to two digits
    // before a decimal comma. The flag adds the name.
    taxes.FormatRate(g, text, true);
    EXPECT_EQ(text, u"G 08,00%  PDV");
    taxes.FormatRate(a, text, false);
    EXPECT_EQ(text, u"A 20,00%");

    // Record 0: zeros, an empty current record, the text untouched.
    EXPECT_EQ(taxes.GetFiscalGroup(0), 0);
    EXPECT_EQ(taxes.GetRate(0), 0);
    EXPECT_EQ(taxes.GetRecNo(), 0);
    EXPECT_TRUE(taxes.Record().name.IsEmpty());
    // The text still holds the result for record a, which shows that record 0 writes nothing into
    // it.
    taxes.FormatRate(0, text, true);
    EXPECT_EQ(text, u"A 20,00%");
}

TEST_F(TaxesTest, FiscalGroupLetters) {
    // The position is the group number: group 0 is a space, 1 is A and 10 is O. Past the last
    // letter the result is the character 0, not a space.
    const std::u16string letters = u" AGDĐEŽIJKO";
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(FiscalGroupLetter(i), letters[i]) << i;
        EXPECT_EQ(FiscalGroupText(i), letters.substr(i, 1)) << i;
    }
    EXPECT_EQ(FiscalGroupLetter(11), 0);
    EXPECT_EQ(FiscalGroupLetter(12), 0);
}

TEST_F(TaxesTest, AdjustUsageCountsAndJournalsAChangeOnlyWithinTheFile) {
    const int n = AddTaxRate(location, {1, 20});
    // Taken after the rate is added, so that entries from the setup do not count as usage changes.
    const size_t before = Journal().size();
    CPorez taxes(location);
    taxes.AdjustUsage(n, true);
    taxes.AdjustUsage(n, true);
    taxes.AdjustUsage(n, false);
    taxes.AdjustUsage(0, true);
    taxes.AdjustUsage(n + 1, true);
    // A second object reads the count from the file, not from the record held by taxes.
    CPorez fresh(location);
    fresh.GoTo(n);
    EXPECT_EQ(ByValue(fresh.Record().usage), 1);
    const auto log = Journal();
    // Two steps up and one down leave a usage of 1 but three entries. Record 0 and the record past
    // the end add none.
    ASSERT_EQ(log.size(), before + 3);
    EXPECT_EQ(ByValue(log.back().record.table), CPorez::kTableId);
    EXPECT_EQ(ByValue(log.back().record.event), 2);
    EXPECT_EQ(ByValue(log.back().record.record), n);
}

TEST_F(TaxesTest, SummaryAddsByRateTypeAndRefusesAnUndefinedGroup) {
    AddTaxRate(location, {1, 20, 0});
    AddTaxRate(location, {2, 10, 1});
    // A global setting that RoundTotals depends on; it goes back to 0 at the end so that later
    // tests are not affected.
    PriceDecimals = 2;
    CPorezSum sum(location);
    // AddGross takes the amount first and the group second, while AddNet takes the group first.
    // Here 120 gross at 20 % splits into 100 and 20.
    sum.AddGross(120, 1);
    EXPECT_NEAR(sum.GetBase(0), 100, 1e-9);
    EXPECT_NEAR(sum.GetTax(0), 20, 1e-9);
    sum.AddNet(1, 100);
    EXPECT_NEAR(sum.GetBase(0), 200, 1e-9);
    EXPECT_NEAR(sum.GetTax(0), 40, 1e-9);
    // Group 2 has rate type 1, so the sums land at index 1; rounding turns 10.004 into 10.00 and
    // 1.006 into 1.01.
    sum.AddBaseAndTax(2, 10.004, 1.006);
    sum.RoundTotals();
    EXPECT_DOUBLE_EQ(sum.GetBase(1), 10.0);
    EXPECT_DOUBLE_EQ(sum.GetTax(1), 1.01);
    EXPECT_NEAR(sum.GetBaseTotal(), 210, 1e-9);
    EXPECT_NEAR(sum.GetTaxTotal(), 41.01, 1e-9);

    EXPECT_TRUE(sum.IsGroupDefined(2));
    EXPECT_FALSE(sum.IsGroupDefined(4));
    EXPECT_FALSE(sum.IsGroupDefined(12));
    // The plus turns each lambda into a plain function pointer, giving the list one element type.
    for (auto add : {+[](CPorezSum& s) { s.AddNet(4, 1); }, +[](CPorezSum& s) { s.AddGross(1, 4); },
                     +[](CPorezSum& s) { s.AddBaseAndTax(4, 1, 1); }}) {
        try {
            add(sum);
            ADD_FAILURE() << "no error";
        } catch (const UndefinedFiscalGroupError& e) {
            EXPECT_EQ(e.Group(), 4);
            EXPECT_EQ(e.Text(), u"Greška: Korišćena je nedefinisana fisklna grupa Đ");
        }
    }
    // The refused additions leave the totals as they were, so the group is checked before anything
    // is added.
    EXPECT_NEAR(sum.GetBaseTotal(), 210, 1e-9);

    CPorezSum other(location);
    other.AddNet(2, 10);
    other.Negate();
    // Negated, 10 net at 10 % is -10 and -1: the base falls to 0 and the tax from 1.01 to 0.01.
    sum.AddTotals(other);
    EXPECT_NEAR(sum.GetBase(1), 0, 1e-9);
    EXPECT_NEAR(sum.GetTax(1), 0.01, 1e-9);
    sum.Reset();
    EXPECT_EQ(sum.GetBaseTotal(), 0);
    EXPECT_EQ(sum.GetTaxTotal(), 0);
    PriceDecimals = 0;
}

TEST_F(TaxesTest, UnitsIgnoreCaseAndReuseADeletedRecord) {
    AddUnit(location, "kom");
    const int kg = AddUnit(location, "kg");
    AddUnit(location, "l");
    COsnJed units(location);
    units.GoTo(kg);
    units.LoadCache();
    // Cached position 2 is kg, the second unit added. IsUnchanged compares the edited name with
    // the cached one, ignoring case.
    units.GoToCached(2);
    units.Record().unit = "KG";
    EXPECT_TRUE(units.IsUnchanged());
    units.Record().unit = "kom";
    EXPECT_FALSE(units.IsUnchanged());

    {
        // The locks cover reading the record as well as marking and writing it, so the copy
        // written back is current.
        LockSet locks;
        units.AddWriteLocks(locks);
        units.GoTo(kg);
        units.MarkDeleted();
        units.Write();
        locks.UnlockAll();
    }
    EXPECT_EQ(units.LoadCache().size(), 2u);
    // The new unit takes the deleted record's number instead of lengthening the file.
    EXPECT_EQ(AddUnit(location, "m"), kg);
    EXPECT_EQ(units.GetColumns().GetColumnList().at(0).type, 20);
}

}  // namespace

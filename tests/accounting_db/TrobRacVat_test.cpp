/*
 * Checks how the lines of a receipt become its item in the VAT return. Update adds the lines up by
 * tax rate in a CPorezSum and writes, rewrites or removes the item linked to the receipt number.
 * Each test works in a new year folder with three tax groups, at 20 %, 10 % and 0 %, and reads the
 * items back through a separate link.
 */
#include "accounting_db/TrobRacVat.h"

#include <gtest/gtest.h>

#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/CPorez.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

constexpr int kPremises = 5;
constexpr int32_t kDate = 1'700'000'000;

TROBROP Line(double q, double price, int16_t label) {
    return testing_support::LineSpec{.quantity = q, .price = price, .label = label}.Line();
}

class ReceiptVatTest : public ::testing::Test {
protected:
    void SetUp() override {
        db.Open();
        location = DataLocation::FromFolder(db.YearFolder(), 1, kPremises);
        location.CreateFolder();
        testing_support::AddTaxRate(location, {.group = 1, .rate = 20, .type = 0, .name = "Opsta"});
        testing_support::AddTaxRate(location, {.group = 2, .rate = 10, .type = 1, .name = "Posebna"});
        testing_support::AddTaxRate(location, {.group = 3, .rate = 0, .type = 0, .name = "Oslobodjeno"});
        // PriceDecimals is a global, so its value is saved here and put back in TearDown;
        // otherwise the setting would leak into tests that run later.
        savedDecimals = PriceDecimals;
        PriceDecimals = 2;
    }
    void TearDown() override { PriceDecimals = savedDecimals; }

    std::vector<PopdvLine> ItemsOf(int32_t n) {
        CPopdvLink items(location, receipt_vat::kOwnerKind, kPremises);
        items.Load(n);
        return items.Lines();
    }
    void Update(int32_t n, const std::vector<TROBROP>& lines) {
        CPopdvLink items(location, receipt_vat::kOwnerKind, kPremises);
        // The sum starts empty on each call, so amounts of an earlier update cannot be carried
        // into the next one.
        CPorezSum sum(location);
        receipt_vat::Update(items, sum, n, lines, kDate);
    }

    testing_support::AcctDbYear db{2024};
    DataLocation location;
    int savedDecimals = 0;
};

TEST_F(ReceiptVatTest, OneItemOfKind18PerRateType) {
    // The first line is worth 120 and holds 120 * 20 / 120 = 20 in tax. The second is worth 11 and
    // holds 11 * 10 / 110 = 1. The untaxed 5 joins the base of type 0, as group 3 has that type.
    Update(7, {Line(2, 60.00, 1), Line(1, 11.00, 2), Line(1, 5.00, 3)});
    auto items = ItemsOf(7);
    ASSERT_EQ(items.size(), 1u);
    const POPDV& it = items[0].item;
    EXPECT_EQ(ByValue(it.itemKind), 18);
    EXPECT_EQ(ByValue(it.date), kDate);
    EXPECT_DOUBLE_EQ(ByValue(it.amount1), 100.00 + 5.00);  // base of type 0: 120 less its 20, and the free line
    EXPECT_DOUBLE_EQ(ByValue(it.amount2), 20.00);
    EXPECT_DOUBLE_EQ(ByValue(it.amount3), 10.00);
    EXPECT_DOUBLE_EQ(ByValue(it.amount4), 1.00);

    Update(7, {Line(1, 12.00, 1)});  // posted again: the item is rewritten, not added
    items = ItemsOf(7);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_DOUBLE_EQ(ByValue(items[0].item.amount2), 2.00);
    EXPECT_DOUBLE_EQ(ByValue(items[0].item.amount4), 0.0);

    Update(7, {Line(1, 12.00, 3)});  // no tax left: the item goes
    EXPECT_TRUE(ItemsOf(7).empty());
    Update(8, {});
    EXPECT_TRUE(ItemsOf(8).empty());

    CPopdvLink check(location, receipt_vat::kOwnerKind, kPremises);
    EXPECT_EQ(check.CheckIndex(), "");
}

// Update may replace only a single item of kind 18. One item of kind 5, or two of kind 18, must
// keep the amount 1.0, although the new line would give a base of 100.
TEST_F(ReceiptVatTest, AnItemOfAnotherKindOrASecondItemIsLeftAlone) {
    for (int items : {1, 2}) {
        const int32_t n = 20 + items;
        {
            CPopdvLink link(location, receipt_vat::kOwnerKind, kPremises);
            link.Load(n);
            for (int i = 0; i < items; ++i) {
                link.GoToLine(i + 1);
                link.Item().itemKind = items == 1 ? 5 : 18;
                link.Item().amount1 = 1.0;
                link.WriteLine(false);
            }
            // Rekey files the lines under owner n, where Update and ItemsOf look for them.
            link.Rekey(n);
        }
        Update(n, {Line(2, 60.00, 1)});
        const auto after = ItemsOf(n);
        ASSERT_EQ(after.size(), size_t(items));
        for (const PopdvLine& l : after)
            EXPECT_DOUBLE_EQ(ByValue(l.item.amount1), 1.0) << items;
    }
}

// The check reports the missing group, here 4, through an optional pointer and adds nothing.
// AddLines throws for the same label, so a caller can ask first and refuse a receipt before any
// writing.
TEST_F(ReceiptVatTest, UndefinedLabelsAreFoundBeforeAnythingIsAdded) {
    CPorezSum sum(location);
    int undefined = -1;
    EXPECT_TRUE(receipt_vat::AllLabelsDefined(sum, {Line(1, 1, 1), Line(1, 1, 2)}));
    EXPECT_FALSE(receipt_vat::AllLabelsDefined(sum, {Line(1, 1, 1), Line(1, 1, 4)}, &undefined));
    EXPECT_EQ(undefined, 4);
    EXPECT_FALSE(receipt_vat::AllLabelsDefined(sum, {Line(1, 1, -1)}));
    EXPECT_THROW(receipt_vat::AddLines(sum, {Line(1, 1, 4)}), UndefinedFiscalGroupError);
}

}  // namespace

/*
 * Table tests for the pure rules behind the receipt form: splitting scale barcodes, judging
 * quantities, merging entries, and the texts for receipt state, receipt number, clock and numbers.
 * Most tests walk a table of cases and stream the failing row's text or inputs, so a new rule
 * usually means a new row. The tests share no state and touch no file or display. Only the clock
 * test leans on its surroundings, because its expected texts hold for one time zone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "register_app/document/FormRules.h"

namespace {

using form::QuantityVerdict;

// Starts from a zeroed layout and copies the prefix without its terminator, so the prefix has to
// fit the array and its length travels separately in prefixLength. An empty prefix gives length 0,
// which the table uses for scale codes switched off.
ScaleLayout Layout(const char* prefix, int codeLength, int stripAll, int stripCount, int qtyLength, int decimals) {
    ScaleLayout l{};
    std::memcpy(l.prefix, prefix, std::strlen(prefix));
    l.prefixLength = static_cast<int>(std::strlen(prefix));
    l.codeLength = codeLength;
    l.stripAll = stripAll;
    l.stripCount = stripCount;
    l.quantityLength = qtyLength;
    l.quantityDecimals = decimals;
    return l;
}

// Reads a code as prefix, goods code, quantity, then possibly more digits. 2712345015007 is 27,
// 12345, 01500 and a 7 that is not used; 01500 with three decimals is 1.5. The row without the
// last digit gives the same result, so the layout's own length is the minimum. Stripping touches
// leading zeros of the goods code only: 00045 becomes 045 with a count of 2 and 45 with strip-all.
// The row with a 12-digit code is long enough for its layout, so it is the layout itself that is
// refused.
TEST(ReadScaleCode, SplitsCodeAndWeightOrLeavesTheCodeAsTyped) {
    struct Case {
        const char* what;
        ScaleLayout layout;
        const char* code;
        bool scale;
        const char* goods;
        double quantity;
    } cases[] = {
        {"five code digits, weight 1,500", Layout("27", 5, 0, 0, 5, 3), "2712345015007", true, "12345", 1.5},
        {"two of three zeros stripped", Layout("27", 5, 0, 2, 5, 3), "2700045012347", true, "045", 1.234},
        {"strip-all stops at another digit", Layout("27", 5, 1, 0, 5, 3), "2700045012347", true, "45", 1.234},
        {"strip-all may empty the code", Layout("27", 5, 1, 0, 5, 3), "2700000012347", true, "", 1.234},
        {"another prefix", Layout("27", 5, 0, 0, 5, 3), "2812345015007", false, "", 0},
        {"a longer prefix", Layout("2099", 4, 0, 0, 4, 2), "2099000712506", true, "0007", 12.5},
        {"shorter than its layout", Layout("27", 5, 0, 0, 5, 3), "271234501", false, "", 0},
        {"exactly as long as its layout", Layout("27", 5, 0, 0, 5, 3), "271234501500", true, "12345", 1.5},
        {"whole units", Layout("29", 6, 0, 0, 3, 0), "29000123042", true, "000123", 42},
        {"scale codes off", Layout("", 5, 0, 0, 5, 3), "2712345015007", false, "", 0},
        {"layout past its limits", Layout("27", 12, 0, 0, 5, 3), "27123456789012015007", false, "", 0},
    };
    for (const auto& c : cases) {
        auto got = form::ReadScaleCode(c.layout, c.code);
        ASSERT_EQ(got.has_value(), c.scale) << c.what;
        // A refused code has no value to look into, so rows that expect no scale code end here.
        if (!got)
            continue;
        EXPECT_EQ(got->goodsCode, c.goods) << c.what;
        EXPECT_DOUBLE_EQ(got->quantity, c.quantity) << c.what;
    }
}

TEST(CheckQuantity, StoresOnlyPositiveQuantitiesUpToTheLimit) {
    // The limit of 99999 is inclusive and compared unrounded: 99999.0004 is too large although it
    // would show as 99999 with three decimals. A pending discount gives Refocus whatever the
    // quantity, even for -2 and 100000. NAN ends like zero, since ordered comparisons with it are
    // false and it counts as neither negative nor too large.
    struct Case { double q; bool discountPending; QuantityVerdict want; } cases[] = {
        {1, false, QuantityVerdict::Store},
        {0.001, false, QuantityVerdict::Store},
        {99999, false, QuantityVerdict::Store},
        {99999.0004, false, QuantityVerdict::TooLarge},
        {100000, false, QuantityVerdict::TooLarge},
        {0, false, QuantityVerdict::Refocus},
        {-2, false, QuantityVerdict::Negative},  // the processor would get 2
        {-2, true, QuantityVerdict::Refocus},
        {HUGE_VAL, false, QuantityVerdict::TooLarge},  // a run of digits past the double range
        {NAN, false, QuantityVerdict::Refocus},
        {3, true, QuantityVerdict::Refocus},
        {100000, true, QuantityVerdict::Refocus},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form::CheckQuantity(c.q, c.discountPending), c.want) << c.q << " " << c.discountPending;
}

TEST(MergesEntry, OnlyWhereNoQuantityWasAskedFor) {
    // Mode 0 does not merge, mode 1 merges either way, and mode 2 merges only a prefixed entry.
    struct Case { int mode; bool prefixed; bool merges; } cases[] = {
        {0, false, false}, {0, true, false},
        {1, false, true},  {1, true, true},
        {2, false, false}, {2, true, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form::MergesEntry(c.mode, c.prefixed), c.merges) << c.mode << " " << c.prefixed;
}

TEST(StateTexts, LabelAndPaidCaptionFollowKindAndTransaction) {
    // The caption depends on the transaction alone. The label joins the kind's word and the refund
    // word with a comma, and leaves the comma out when the kind has no word, as for kind 0.
    struct Case { int kind; int transaction; const char16_t* label; const char16_t* caption; } cases[] = {
        {0, 0, u"", u"Uplata:"},
        {1, 0, u"PREDRAČUN", u"Uplata:"},
        {2, 0, u"KOPIJA", u"Uplata:"},
        {3, 0, u"OBUKA", u"Uplata:"},
        {4, 0, u"AVANS", u"Uplata:"},
        {5, 0, u"", u"Uplata:"},
        {0, 1, u"REFUNDACIJA", u"Isplata:"},
        {2, 1, u"KOPIJA, REFUNDACIJA", u"Isplata:"},
        {3, 1, u"OBUKA, REFUNDACIJA", u"Isplata:"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(form::StateLabel(c.kind, c.transaction), c.label) << c.kind << " " << c.transaction;
        EXPECT_EQ(form::PaidCaption(c.transaction), c.caption) << c.transaction;
    }
}

TEST(ShownReceiptNumber, DropsTheTextBeforeTheFirstDash) {
    EXPECT_EQ(form::ShownReceiptNumber(u"AB12CD34-EF56GH78-15"), u"EF56GH78-15");
    // Without a dash nothing is dropped; the number is shown whole, not emptied.
    EXPECT_EQ(form::ShownReceiptNumber(u"NODASH"), u"NODASH");
    EXPECT_EQ(form::ShownReceiptNumber(u""), u"");
}

TEST(ClockText, FixedWeekdayNamesAndPaddedFields) {
    // TZ=Europe/Belgrade: 2025-02-02 23:05 UTC is Monday 00:05 there.
    EXPECT_EQ(form::ClockText(1738537500), u"Ponedeljak 03.02.2025 - 00:05");
    // One hour back crosses local midnight, so weekday and date must both change with the clock.
    EXPECT_EQ(form::ClockText(1738537500 - 3600), u"Nedelja 02.02.2025 - 23:05");
    EXPECT_EQ(form::ClockText(1738537500 + 3 * 86400), u"Četvrtak 06.02.2025 - 00:05");
}

TEST(FieldNumber, TrimsZerosAndTheSeparator) {
    // Trimming is confined to the decimals: 2.5 loses its trailing zeros, 1 loses the separator
    // too, but 100000 keeps its zeros. A value too small for the decimals shown becomes a plain 0.
    struct Case { double x; const char16_t* want; } cases[] = {
        {1, u"1"}, {2.5, u"2,5"}, {0, u"0"}, {-2, u"-2"}, {1.234, u"1,234"}, {100000, u"100000"}, {0.0000001, u"0"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(form::FieldNumber(c.x), c.want) << c.x;
}

}  // namespace

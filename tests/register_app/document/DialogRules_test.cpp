/*
 * Exercises three sets of rules with plain values and no window: the arithmetic linking a
 * discount's percent, amount and new price, the search for stored receipts, and the rows that
 * describe a customer's card. A discount calculator holds state, so each case builds a fresh one,
 * feeds it one typed value and reads back all three numbers. The search rules follow the order of
 * a search: plan the time window, sort what was found, match the invoice text, then format a row.
 * Times are seconds since 1970, and expected days and hours are Belgrade local time, so the checks
 * depend on that time zone.
 */
#include "register_app/document/DialogRules.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/sys/utf.h"
#include "register_app/files/KupRecord.h"

namespace {

using doc::DiscountCalc;

// 15.03.2026 10:20:30 in Belgrade; the business year 2026.
constexpr int64_t kNow = 1773566430;

// Whichever of the three values is typed, the other two are recomputed from the old price. Typing
// 190 against 200 gives a discount of 10 and 5 %. A value over the maximum is cut to it and raises
// the balloon, while an impossible value restores the previous state, here 2.5 %, 5 and 195,
// without a balloon.
TEST(DiscountCalc, TypedValuesAreCutToTheMaximumOrPutBack) {
    enum Field { Percent, Discount, New };
    struct Case {
        const char* what;
        double old;
        Field field;
        // The value typed into the chosen field; the members after it are the whole state expected
        // afterwards. With an old price of 0 that state is all zeros, and even 15 % raises no
        // balloon although the maximum is 10.
        double typed;
        double percent, discount, newValue;
        bool balloon;
    } cases[] = {
        {"15 % over a maximum of 10", 200, Percent, 15, 10, 20, 180, true},
        {"5 % passes", 200, Percent, 5, 5, 10, 190, false},
        {"new above old is put back", 200, New, 250, 2.5, 5, 195, false},
        {"new below a cent is put back", 200, New, 0.001, 2.5, 5, 195, false},
        {"new 190 is 5 %", 200, New, 190, 5, 10, 190, false},
        {"a discount leaving less than a cent is put back", 200, Discount, 199.995, 2.5, 5, 195, false},
        {"a discount over the maximum is cut", 200, Discount, 50, 10, 20, 180, true},
        {"a discount of 12.344 is rounded to cents", 200, Discount, 12.344, 6.17, 12.34, 187.66, false},
        {"no old value: nothing to divide", 0, Percent, 15, 0, 0, 0, false},
        {"no old value, typed new", 0, New, 10, 0, 0, 0, false},
        {"a negative percent would raise the price: put back", 200, Percent, -5, 2.5, 5, 195, false},
        {"a percent over 100 is put back", 200, Percent, 150, 2.5, 5, 195, false},
        {"a negative discount is put back", 200, Discount, -5, 2.5, 5, 195, false},
        {"an infinite percent is put back", 200, Percent, -HUGE_VAL, 2.5, 5, 195, false},
        {"an infinite discount is put back", 200, Discount, HUGE_VAL, 2.5, 5, 195, false},
        {"an infinite new value is put back", 200, New, -HUGE_VAL, 2.5, 5, 195, false},
        {"no number is put back", 200, Discount, NAN, 2.5, 5, 195, false},
        {"no old value: an infinite percent is put back too", 0, Percent, HUGE_VAL, 0, 0, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The dialog opens on the line's price 195: 5 off, 2.5 %.
        DiscountCalc calc(c.old, c.old == 0 ? 0 : 195, 10);
        bool balloon = false;
        switch (c.field) {
            case Percent: balloon = calc.SetPercent(c.typed); break;
            case Discount: balloon = calc.SetDiscount(c.typed); break;
            case New: balloon = calc.SetNewValue(c.typed); break;
        }
        // All three are read after each entry because they must agree with one another: a typed
        // discount of 12.344 becomes 12.34, which leaves 187.66 and shows as 6.17 %.
        EXPECT_DOUBLE_EQ(calc.Percent(), c.percent);
        EXPECT_DOUBLE_EQ(calc.Discount(), c.discount);
        EXPECT_DOUBLE_EQ(calc.New(), c.newValue);
        EXPECT_EQ(balloon, c.balloon);
        // The setter's return value and the stored flag must tell the same story, so a caller may
        // use either one after an entry.
        EXPECT_EQ(calc.LimitHit(), c.balloon);
    }
}

// Refusal judges a typed value without applying it. The limits come from the old price: for 200 a
// discount may reach 199.99, since a cent must remain, and a new price may run from 0.01 to 200.
// The discount maximum plays no part here, so 15 % is accepted and left for the setter to cut.
// With no old price there is no range to quote, and an infinite value gets the shorter message.
TEST(DiscountCalc, RefusesWhatIsNotFiniteOrOutsideTheFieldsRange) {
    using F = DiscountCalc::Field;
    // A null refusal means the value is accepted.
    struct Case { double old; F field; double typed; const char16_t* refusal; } cases[] = {
        {200, F::Percent, 0, nullptr},
        {200, F::Percent, 100, nullptr},
        {200, F::Percent, 15, nullptr},  // over the maximum: cut, not refused
        {200, F::Percent, -5, u"Potrebno je uneti broj u opsegu od 0,00 do 100,00"},
        {200, F::Percent, 100.01, u"Potrebno je uneti broj u opsegu od 0,00 do 100,00"},
        {200, F::Percent, -HUGE_VAL, u"Potrebno je uneti broj u opsegu od 0,00 do 100,00"},
        {200, F::Discount, 199.99, nullptr},
        {200, F::Discount, 199.995, u"Potrebno je uneti broj u opsegu od 0,00 do 199,99"},
        {200, F::Discount, -0.01, u"Potrebno je uneti broj u opsegu od 0,00 do 199,99"},
        {200, F::Discount, NAN, u"Potrebno je uneti broj u opsegu od 0,00 do 199,99"},
        {200, F::NewValue, 0.01, nullptr},
        {200, F::NewValue, 200, nullptr},
        {200, F::NewValue, 250, u"Potrebno je uneti broj u opsegu od 0,01 do 200,00"},
        {200, F::NewValue, HUGE_VAL, u"Potrebno je uneti broj u opsegu od 0,01 do 200,00"},
        {0, F::NewValue, 10, nullptr},  // nothing to discount: recomputed to none
        {0, F::Discount, HUGE_VAL, u"Potrebno je uneti broj."},
    };
    for (const auto& c : cases) {
        // The calculator is const because asking must not change its values. Opening with equal
        // old and new prices means no discount is in force.
        const DiscountCalc calc(c.old, c.old, 10);
        const auto refusal = calc.Refusal(c.field, c.typed);
        // Both sides fall back to the same word when there is no refusal, so a null expectation is
        // never compared as a string.
        EXPECT_EQ(refusal.value_or(u"taken"), c.refusal ? c.refusal : u"taken")
            << c.old << " " << static_cast<int>(c.field) << " " << c.typed;
    }
}

// The constructor applies the maximum as well: 700 against 1000 is 30 % off, so the price is
// raised to 900 and the flag is set before anything is typed.
TEST(DiscountCalc, OpeningAboveTheMaximumIsCutAndTheTextHasAComma) {
    DiscountCalc calc(1000, 700, 10);
    EXPECT_TRUE(calc.LimitHit());
    EXPECT_DOUBLE_EQ(calc.New(), 900);
    EXPECT_EQ(doc::MaxDiscountText(10), u"Maksinlani rabat je 10,00%");
}

// The final 14.29 % stays above the maximum of 10 because prices move in whole cents. What must
// hold is that the three values agree: 0.07 less 0.01 is 0.06, and 0.01 of 0.07 is 14.29 %.
TEST(DiscountCalc, CentsThatCannotMeetTheMaximumStayConsistent) {
    // 10 % of 0.07 rounds to a cent, which is 14.29 %: two passes, then stop.
    DiscountCalc calc(0.07, 0.07, 10);
    EXPECT_TRUE(calc.SetPercent(50));
    EXPECT_DOUBLE_EQ(calc.Discount(), 0.01);
    EXPECT_DOUBLE_EQ(calc.New(), 0.06);
    EXPECT_DOUBLE_EQ(calc.Percent(), 14.29);
}

// The start of the window normally is the date in the dialog. Text typed while the date is still
// the default widens the search to 1 January of the previous year, provided that year's file
// exists. An earlier date is clamped to that same day. The flag for the previous year needs both a
// start before this year and an existing file.
TEST(ReceiptSearch, WindowFollowsTheTextAndTheDate) {
    // The constant is subtracted directly from a time in seconds, so it must itself be in seconds.
    const int64_t def = kNow - doc::kSearchDays;
    const int64_t jan2025 = doc::YearStart(2025);
    const int64_t jun2025 = jan2025 + 150 * 86400;
    const int64_t feb2026 = doc::YearStart(2026) + 40 * 86400;
    struct Case {
        const char* what;
        int64_t date;
        bool textEmpty, previousExists;
        bool previousYear;
        int64_t from;
    } cases[] = {
        {"defaults: 15 days", def, true, true, false, def},
        {"text with the default date: from the previous 1 January", def, false, true, true, jan2025},
        {"text, no previous year's file", def, false, false, false, def},
        {"date moved into the previous year", jun2025, true, true, true, jun2025},
        {"date moved before the previous year is clamped", jan2025 - 86400, true, true, true, jan2025},
        {"date moved within this year", feb2026, false, true, false, feb2026},
        {"date moved into the previous year without its file", jun2025, true, false, false, jun2025},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        doc::SearchInput in;
        in.now = kNow;
        in.date = c.date;
        in.defaultDate = def;
        in.textEmpty = c.textEmpty;
        in.businessYear = 2026;
        in.previousExists = c.previousExists;
        const doc::SearchWindow w = doc::PlanReceiptSearch(in);
        EXPECT_EQ(w.previousYear, c.previousYear);
        EXPECT_EQ(w.from, c.from);
        // The window ends one day after now, whatever start was chosen.
        EXPECT_EQ(w.to, kNow + 86400);
    }
    // Midnight in Belgrade in winter is 23:00 UTC of the day before, so the expected value is 3600
    // less than midnight UTC.
    EXPECT_EQ(jan2025, 1735686000) << "local midnight, not UTC";
}

// Builds a search hit with just the fields that sorting and matching need; the time given is the
// processor's, which decides the order.
doc::FoundReceipt Found(int set, int32_t record, int64_t time, const char16_t* invoice) {
    doc::FoundReceipt f;
    f.set = set;
    f.record = record;
    f.header.processorTime = time;
    f.header.SetInvoiceNo(invoice);
    return f;
}

// Matching returns row indexes into the sorted list, not record numbers, so sorting has to come
// first. The text may stand anywhere in the invoice number and case counts: "ABCD1234-A" misses
// row 1, whose first part is in small letters and whose second is followed by "-2". Empty text
// keeps all rows.
TEST(ReceiptSearch, RowsAreNewestFirstAndMatchTheTextExactly) {
    std::vector<doc::FoundReceipt> found = {
        Found(1, 7, 100, u"ABCD1234-ABCD1234-10"),
        Found(0, 3, 300, u"ABCD1234-ABCD1234-30"),
        Found(0, 2, 200, u"abcd1234-ABCD1234-20"),
    };
    doc::SortNewestFirst(found);
    ASSERT_EQ(found[0].record, 3);
    EXPECT_EQ(found[1].record, 2);
    EXPECT_EQ(found[2].record, 7);
    EXPECT_EQ(found[2].set, 1) << "an entry keeps the set it came from";
    EXPECT_EQ(doc::MatchingRows(found, u""), (std::vector<int>{0, 1, 2}));
    EXPECT_EQ(doc::MatchingRows(found, u"ABCD1234-A"), (std::vector<int>{0, 2}));
    EXPECT_EQ(doc::MatchingRows(found, u"abcd"), (std::vector<int>{1}));
    EXPECT_EQ(doc::MatchingRows(found, u"-2"), (std::vector<int>{1}));
    EXPECT_TRUE(doc::MatchingRows(found, u"XYZ").empty());
}

// Records 2 and 3 share the time 200 and must stay in that order. Simply reversing the ascending
// input would give 4, 3, 2, 1 and fail, which is why an already sorted list is tried beside a
// mixed one.
TEST(ReceiptSearch, EqualTimesKeepTheirOrderWhetherTheInputIsSortedOrNot) {
    const std::vector<doc::FoundReceipt> sorted = {
        Found(1, 1, 100, u"a"), Found(1, 2, 200, u"b"), Found(0, 3, 200, u"c"), Found(0, 4, 300, u"d")};
    const std::vector<doc::FoundReceipt> mixed = {sorted[1], sorted[3], sorted[0], sorted[2]};
    // The loop variable is a copy because the sort works in place and the elements of the braced
    // list are const.
    for (auto input : {sorted, mixed}) {
        doc::SortNewestFirst(input);
        std::vector<int32_t> records;
        for (const auto& f : input)
            records.push_back(f.record);
        EXPECT_EQ(records, (std::vector<int32_t>{4, 2, 3, 1}));
    }
}

// Kind 2 has no text of its own, so it reads like kind 0: empty for transaction 0 and "Refund."
// for transaction 1. The other kinds keep their word and gain "ref.".
TEST(ReceiptSearch, TypeTextByKindAndTransaction) {
    struct Case { int16_t kind, transaction; const char16_t* want; } cases[] = {
        {0, 0, u""},       {1, 0, u"Predr."},      {3, 0, u"Obuka"},      {4, 0, u"Avans"},
        {2, 0, u""},       {0, 1, u"Refund."},     {1, 1, u"Predr. ref."}, {3, 1, u"Obuka ref."},
        {4, 1, u"Avans ref."}, {2, 1, u"Refund."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc::ReceiptTypeText(c.kind, c.transaction), c.want) << c.kind << "/" << c.transaction;
}

TEST(ReceiptSearch, RowTextsUseLocalTimeAndADecimalComma) {
    TROBHDR h{};
    h.processorTime = kNow;
    h.kind = 1;
    h.transaction = 1;
    h.SetInvoiceNo(u"X-Y-5");
    h.lineCount = 3;
    h.total = -870;
    const auto row = doc::ReceiptRowTexts(h);
    EXPECT_EQ(row[0], u"15.03.2026 10:20:30");
    EXPECT_EQ(row[1], u"Predr. ref.");
    EXPECT_EQ(row[2], u"X-Y-5");
    EXPECT_EQ(row[3], u"3");
    EXPECT_EQ(row[4], u"-870,00");
}

// The balance is credit less debit: 200 - 120 = 80 is shown as a balance, 200 - 300 as a debt of
// 100 without a minus sign. The card buys up to limit plus balance, 1080 and 900 here, and never
// below zero: a debt of 2000 against a limit of 1000 gives 0,00. Exactly zero counts as a balance,
// not a debt.
TEST(CardRows, BalanceDebtAndWhatTheCardStillBuys) {
    KupRecord k{};
    k.name = "Petar";
    k.address1 = "Ulica 1";
    k.place = "Grad";
    struct Case {
        double debit, credit, limit;
        const char16_t *balance, *limitRow, *buys;
    } cases[] = {
        {120, 200, 1000, u"Stanje kartice: 80,00", u"Limit: 1000,00", u"Kupovina do: 1080,00 din"},
        {300, 200, 1000, u"Dug kartice: 100,00", u"Limit: 1000,00", u"Kupovina do: 900,00 din"},
        {200, 200, 0, u"Stanje kartice: 0,00", u"Limit: 0,00", u"Kupovina do: 0,00 din"},
        {2000, 0, 1000, u"Dug kartice: 2000,00", u"Limit: 1000,00", u"Kupovina do: 0,00 din"},
    };
    for (const auto& c : cases) {
        k.cardDebit = c.debit;
        k.cardCredit = c.credit;
        k.cardLimit = c.limit;
        const auto rows = doc::CardRows(&k, true);
        SCOPED_TRACE(c.debit);
        EXPECT_EQ(rows[0], u"Petar");
        EXPECT_EQ(rows[1], u"Ulica 1");
        // Stays empty rather than closing up, so the place and the amounts keep their fixed rows
        // when an address line is missing.
        EXPECT_EQ(rows[2], u"");
        EXPECT_EQ(rows[3], u"Grad");
        EXPECT_EQ(rows[4], c.balance);
        EXPECT_EQ(rows[5], c.limitRow);
        EXPECT_EQ(rows[6], c.buys);
    }
}

// The second argument decides what a missing customer means: true puts the not-found message in
// the first row, false leaves all rows blank.
TEST(CardRows, NoCustomer) {
    const auto typed = doc::CardRows(nullptr, true);
    EXPECT_EQ(typed[0], u"NIJE PRONAĐEN KUPAC!");
    for (int i = 1; i < 7; ++i)
        EXPECT_EQ(typed[i], u"");
    for (const auto& row : doc::CardRows(nullptr, false))
        EXPECT_EQ(row, u"");
}

// The text counts only before the terminator: a field from another program
// may hold leftovers after it, or fill all 30 units without one.
TEST(ReceiptSearch, TheTextIsMatchedUpToTheInvoiceNumbersTerminator) {
    TROBHDR leftovers{};
    const char16_t stored[] = u"AB\0CD-AB";
    // sizeof counts the whole array, so the units behind the embedded zero are copied too; a
    // string copy would stop at "AB".
    std::memcpy(leftovers.invoiceNo, stored, sizeof stored);
    TROBHDR full{};
    const char16_t units[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZ1234";
    // The literal has 30 letters and digits plus a terminator. Copying the size of the field
    // leaves that terminator out, so the field is full to its last unit.
    std::memcpy(full.invoiceNo, units, sizeof full.invoiceNo);
    struct Case { const TROBHDR& header; const char16_t* text; bool holds; } cases[] = {
        {leftovers, u"AB", true},
        {leftovers, u"B", true},
        {leftovers, u"CD", false},    // after the terminator only
        {leftovers, u"-AB", false},   // found again past it: still no
        {leftovers, u"ABC", false},
        {full, u"1234", true},        // the field's last units, no terminator
        {full, u"Z1", true},
        {full, u"12345", false},      // would run past the field
    };
    for (const auto& c : cases)
        EXPECT_EQ(doc::InvoiceHolds(c.header, c.text), c.holds) << sys::toUtf8(c.text);
    // Empty text holds for any invoice number, in line with the empty search that keeps all rows.
    EXPECT_TRUE(doc::InvoiceHolds(leftovers, u""));
}

}  // namespace

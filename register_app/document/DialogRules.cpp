/*
 * Works out the values and texts of the receipt dialogs without touching a window. DiscountCalc is
 * the one part that keeps state between calls: its setters drop a value that Refusal rejects, and
 * Recompute then derives the percent and the new value from the discount. The search functions
 * choose a period, order receipts by processor time and filter them by invoice number. The
 * remaining functions turn a header or a customer record into the texts of a row or panel.
 */
#include "register_app/document/DialogRules.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>
#include <numeric>

#include "foundation/mlib/NumberText.h"
#include "foundation/mlib/Numbers.h"
#include "platform/sys/utf.h"
#include "register_app/files/KupRecord.h"

namespace doc {

namespace {

std::u16string Decimal(std::string_view format, double x) {
    return sys::fromUtf8(MLib::FormatDecimalPrintf(format, x));
}

}  // namespace

// The maximum applies from the start: a new value given too low is raised by Recompute before
// anything is read.
DiscountCalc::DiscountCalc(double oldValue, double newValue, double maxPercent)
    : old_(oldValue), new_(newValue), max_(maxPercent) {
    discount_ = old_ - new_;
    Recompute();
}

// Takes discount_ as the source and overwrites the other two. With an old value of 200, a maximum
// of 10 and a discount of 30, the first pass finds 15 percent and cuts the discount to 20; the
// second gives 180 and 10 percent, and the result is true.
bool DiscountCalc::Recompute() {
    limitHit_ = false;
    for (int pass = 0; pass < 2; ++pass) {
        discount_ = MLib::RoundTo(discount_, 2);
        new_ = MLib::RoundTo(old_ - discount_, 2);
        // Nothing to take a percent of: no discount at all.
        if (old_ == 0) {
            percent_ = discount_ = 0;
            new_ = old_;
            return false;
        }
        percent_ = MLib::RoundTo(discount_ / old_ * 100, 2);
        // The second pass keeps what it computed: on a few cents the cut
        // discount may still round above the maximum.
        if (percent_ <= max_ || pass == 1)
            break;
        // Unrounded until the next pass: with an old value of 0.08 and a maximum of 10 this is
        // 0.008, which rounds to 0.01, and the resulting 12.5 percent stands.
        discount_ = max_ / 100 * old_;
        limitHit_ = true;
    }
    return limitHit_;
}

std::optional<std::u16string> DiscountCalc::Refusal(Field field, double typed) const {
    double low = 0, high = 100;
    // At least 0.01 must remain to pay, so 50.00 allows a discount of up to 49.99.
    if (field == Field::Discount)
        high = MLib::RoundTo(old_ - 0.01, 2);
    else if (field == Field::NewValue)
        low = 0.01, high = old_;
    // With nothing to take a discount of, every finite value recomputes to none.
    const bool nothing = old_ <= 0 && field != Field::Percent;
    if (std::isfinite(typed) && (nothing || (typed >= low && typed <= high)))
        return std::nullopt;
    if (nothing)
        return u"Potrebno je uneti broj.";
    return Decimal("Potrebno je uneti broj u opsegu od %.2f", low) + Decimal(" do %.2f", high);
}

bool DiscountCalc::SetPercent(double percent) {
    // Only the range is checked here; the maximum percent is left to Recompute, which cuts the
    // discount instead of refusing it.
    if (!Refusal(Field::Percent, percent))
        discount_ = percent / 100 * old_;
    return Recompute();
}

bool DiscountCalc::SetDiscount(double discount) {
    if (!Refusal(Field::Discount, discount))
        discount_ = discount;
    return Recompute();
}

bool DiscountCalc::SetNewValue(double newValue) {
    if (!Refusal(Field::NewValue, newValue))
        new_ = newValue;
    // After a refusal new_ is still the last computed value, so this gives back the discount
    // already in force.
    discount_ = old_ - new_;
    return Recompute();
}

std::u16string MaxDiscountText(double maxPercent) { return Decimal("Maksinlani rabat je %.2f%%", maxPercent); }

int64_t YearStart(int year) {
    tm local{};
    local.tm_year = year - 1900;
    local.tm_mon = 0;
    local.tm_mday = 1;
    // A negative value lets mktime decide whether summer time applies, so the result is local
    // midnight of 1 January.
    local.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&local));
}

// The period never starts before the year preceding the business year, and it ends a day after
// now. For business year 2024, a date changed to 1 December 2023 keeps that start and asks for the
// previous year's receipts too, provided they exist.
SearchWindow PlanReceiptSearch(const SearchInput& in) {
    SearchWindow w;
    const int64_t yearStart = YearStart(in.businessYear - 1);
    const int64_t thisYear = YearStart(in.businessYear);
    const bool changed = in.date != in.defaultDate;
    w.from = std::max(in.date, yearStart);
    w.to = in.now + 86400;
    if (in.previousExists) {
        // A text typed with the date left alone searches both years in full, since the default
        // date would hide older matches.
        if (!in.textEmpty && !changed) {
            w.previousYear = true;
            w.from = yearStart;
        } else if (changed && w.from < thisYear) {
            w.previousYear = true;
        }
    }
    return w;
}

// Gives positions into times, not the times themselves; equal times keep their given order. Times
// 1, 2, 2, 3 yield 3, 1, 2, 0, and an empty list yields an empty one.
std::vector<int> NewestFirst(const std::vector<int64_t>& times) {
    std::vector<int> order(times.size());
    // The searches hand their receipts on oldest first: turned round, with
    // each run of equal times turned back, that is the stable order.
    if (std::is_sorted(times.begin(), times.end())) {
        size_t at = 0;
        for (size_t end = times.size(); end > 0;) {
            size_t run = end - 1;
            while (run > 0 && times[run - 1] == times[end - 1])
                --run;
            for (size_t i = run; i < end; ++i)
                order[at++] = static_cast<int>(i);
            end = run;
        }
        return order;
    }
    std::iota(order.begin(), order.end(), 0);
    // The comparison must stay strict: equal times then count as equivalent and keep their order,
    // as in the branch above.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return times[static_cast<size_t>(a)] > times[static_cast<size_t>(b)];
    });
    return order;
}

void SortNewestFirst(std::vector<FoundReceipt>& found) {
    std::vector<int64_t> times;
    times.reserve(found.size());
    for (const FoundReceipt& f : found) {
        const int64_t t = f.header.processorTime;  // by value: push_back would bind the packed field
        times.push_back(t);
    }
    std::vector<FoundReceipt> sorted;
    sorted.reserve(found.size());
    for (int i : NewestFirst(times))
        sorted.push_back(found[static_cast<size_t>(i)]);
    found = std::move(sorted);
}

bool InvoiceHolds(const TROBHDR& header, std::u16string_view text) {
    if (text.empty())
        return true;
    // Through a copy: a packed header may place the field at an odd address.
    char16_t units[TROBHDR::kTextUnits];
    std::memcpy(units, header.invoiceNo, sizeof units);
    // The first place in the whole field counts when no terminator comes
    // before its end: every later one ends later.
    const std::u16string_view field(units, TROBHDR::kTextUnits);
    // Leftover units behind the terminator must not match: in a field of AB, a terminator and CD,
    // the text CD is found at 3, but the stretch up to its end contains the terminator, so the
    // answer is false.
    const size_t at = field.find(text);
    return at != std::u16string_view::npos && field.substr(0, at + text.size()).find(u'\0') == std::u16string_view::npos;
}

// The rows are positions in found, in its order, so they hold only until found is sorted again.
std::vector<int> MatchingRows(const std::vector<FoundReceipt>& found, std::u16string_view text) {
    std::vector<int> rows;
    rows.reserve(found.size());
    for (size_t i = 0; i < found.size(); ++i)
        if (InvoiceHolds(found[i].header, text))
            rows.push_back(static_cast<int>(i));
    return rows;
}

// Kinds without a case give an empty text, so a refund of such a kind reads "Refund." while an
// advance refund reads "Avans ref.".
std::u16string ReceiptTypeText(int16_t kind, int16_t transaction) {
    std::u16string text;
    switch (kind) {
        case 1: text = u"Predr."; break;
        case 3: text = u"Obuka"; break;
        case 4: text = u"Avans"; break;
        default: break;
    }
    if (transaction == 1)
        text = text.empty() ? u"Refund." : text + u" ref.";
    return text;
}

std::array<std::u16string, 5> ReceiptRowTexts(const TROBHDR& header) {
    // Starts empty so that a time localtime_r cannot convert shows as a blank.
    char when[32] = "";
    const time_t t = static_cast<time_t>(header.processorTime);
    tm local{};
    if (localtime_r(&t, &local))
        strftime(when, sizeof when, "%d.%m.%Y %H:%M:%S", &local);
    return {sys::fromUtf8(when), ReceiptTypeText(header.kind, header.transaction), header.GetInvoiceNo(),
            sys::fromUtf8(std::to_string(header.lineCount)), Decimal("%.2f", header.total)};
}

std::array<std::u16string, 7> CardRows(const KupRecord* customer, bool idTyped) {
    std::array<std::u16string, 7> rows;
    if (!customer) {
        if (idTyped)
            rows[0] = u"NIJE PRONAĐEN KUPAC!";
        return rows;
    }
    rows[0] = customer->GetName();
    rows[1] = customer->GetAddress1();
    rows[2] = customer->GetAddress2();
    rows[3] = customer->GetPlace();
    // The sign picks the caption and the amount shown is never negative: a debit of 500 against a
    // credit of 200 is a debt of 300.00, the reverse a balance of 300.00, and equal sums a balance
    // of zero.
    const double owed = customer->GetCardDebit() - customer->GetCardCredit();
    rows[4] = owed > 0 ? Decimal("Dug kartice: %.2f", owed) : Decimal("Stanje kartice: %.2f", customer->GetCardCredit() - customer->GetCardDebit());
    rows[5] = Decimal("Limit: %.2f", customer->GetCardLimit());
    rows[6] = Decimal("Kupovina do: %.2f din", customer->GetCardAvailable());
    return rows;
}

}  // namespace doc

#pragma once
// The rules of the receipt window's small dialogs, free of widgets: the
// discount's recompute, the receipt search's time window and rows, and the
// consumer card's rows. The dialogs only move values between these and their
// controls.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "accounting_db/ReceiptRecords.h"

struct KupRecord;

namespace doc {

// Discount of one line (old = list price, new = the line's price) or of the
// whole receipt (old = at list prices, new = its total). Every amount is
// rounded to cents; the percent never exceeds the premises' maximum.
class DiscountCalc {
public:
    enum class Field { Percent, Discount, NewValue };

    DiscountCalc(double oldValue, double newValue, double maxPercent);

    // What a field refuses to take, with the text of the balloon beside it:
    // a value that is not finite, or one outside the field's range (percent
    // 0 to 100, discount 0 to 0.01 below the old value, new value 0.01 to
    // the old one), which would raise the price or leave nothing. Nothing
    // when the field takes the value.
    std::optional<std::u16string> Refusal(Field field, double typed) const;

    // Each Set... takes a value typed into its field and recomputes; a value
    // the field refuses is put back. The result tells whether the maximum
    // cut the discount (the balloon shows).
    bool SetPercent(double percent);
    bool SetDiscount(double discount);
    bool SetNewValue(double newValue);

    double Old() const { return old_; }
    double Percent() const { return percent_; }
    double Discount() const { return discount_; }
    double New() const { return new_; }
    bool LimitHit() const { return limitHit_; }

private:
    bool Recompute();

    double old_, percent_ = 0, discount_ = 0, new_, max_;
    bool limitHit_ = false;
};

// "Maksinlani rabat je 10,00%".
std::u16string MaxDiscountText(double maxPercent);

// Where a receipt search looks. Both sets are searched over [from, to].
struct SearchWindow {
    bool previousYear = false;
    int64_t from = 0;
    int64_t to = 0;
};

struct SearchInput {
    int64_t now = 0;
    int64_t date = 0;         // the date field's full value
    int64_t defaultDate = 0;  // what the field showed when the dialog opened
    bool textEmpty = true;
    int businessYear = 0;     // above 1970
    bool previousExists = false;
};

// The default date: 15 days before now.
constexpr int64_t kSearchDays = 1296000;
// 1 January of that year, 00:00 local time.
int64_t YearStart(int year);
SearchWindow PlanReceiptSearch(const SearchInput& in);

// One found receipt: the set it came from (0 this year, 1 the previous
// year), its record number there, its header.
struct FoundReceipt {
    int set = 0;
    int32_t record = 0;
    TROBHDR header{};
};

// The indexes of receipts with these processor date-times, newest first;
// equal times keep their order.
std::vector<int> NewestFirst(const std::vector<int64_t>& times);
// Newest first by processor date-time; equal times keep their order.
void SortNewestFirst(std::vector<FoundReceipt>& found);
// Whether the header's invoice number holds text exactly, case included;
// an empty text is in every one.
bool InvoiceHolds(const TROBHDR& header, std::u16string_view text);
// Indexes of the entries whose invoice number holds text; all of them for
// an empty text.
std::vector<int> MatchingRows(const std::vector<FoundReceipt>& found, std::u16string_view text);

// The "Tip" column: "Predr.", "Obuka", "Avans" or empty by kind; a refund
// adds " ref." to a text, or reads "Refund.".
std::u16string ReceiptTypeText(int16_t kind, int16_t transaction);
// The five texts of a search row: time, type, invoice number, lines, total.
std::array<std::u16string, 5> ReceiptRowTexts(const TROBHDR& header);

// The card dialog's seven rows for a customer, or, with none, "NIJE
// PRONAĐEN KUPAC!" when an identifier was typed and empty rows otherwise.
std::array<std::u16string, 7> CardRows(const KupRecord* customer, bool idTyped);

}  // namespace doc

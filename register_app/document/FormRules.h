#pragma once
// The entry form's rules, free of widgets: what a typed or scanned code
// means, which quantities a line takes, when an entry merges into an equal
// line, and the texts the form shows for the receipt's state.
#include <ctime>
#include <optional>
#include <string>
#include <string_view>

#include "register_app/files/ScaleLayout.h"

namespace form {

// The goods code and weight a scale bar code carries.
struct ScaleCode {
    std::string goodsCode;
    double quantity = 0;
};

// The goods code and quantity of a scale bar code, or nothing when the code
// is not one: scale codes off or unusable, another prefix, or a code shorter
// than prefix, goods code and quantity together (such a code is looked up
// as typed, quantity 1).
std::optional<ScaleCode> ReadScaleCode(const ScaleLayout& layout, std::string_view code);

enum class QuantityVerdict {
    Store,      // the line takes the quantity
    Refocus,    // the quantity field takes the focus again, the line unchanged
    TooLarge,   // "Prevelika količina", then the quantity field again
    Negative,   // kNegativeQuantity, then the quantity field again
};
constexpr double kMaxQuantity = 99999;
// A refund is a receipt of its own; a typed minus would reach the processor
// as the absolute value while the receipt kept the sign.
inline constexpr char16_t kNegativeQuantity[] = u"Količina ne može biti negativna.";
// Nothing (0) and a pending line discount leave the line as it is; a
// negative quantity does too, and says why.
QuantityVerdict CheckQuantity(double quantity, bool discountPending);

// Whether a goods code entry merges into an equal line: only where the
// quantity was not typed for it. Mode 1 never asks for a quantity, so a
// repeat adds one; mode 2 asks for none after a code the scanner prefix
// introduced; otherwise every entry is its own line.
bool MergesEntry(int quantityMode, bool scannerPrefixed);

// The state label under the total: invoice kind 1..4 as a word, ", " and
// "REFUNDACIJA" for a refund.
std::u16string StateLabel(int invoiceKind, int transaction);
// The caption of the paid amount: "Isplata:" for a refund, else "Uplata:".
std::u16string PaidCaption(int transaction);
// The processor's invoice number after its first '-', or all of it.
std::u16string ShownReceiptNumber(std::u16string_view invoiceNumber);
// "Ponedeljak 03.02.2025 - 09:05": weekday name and the local time.
std::u16string ClockText(std::time_t when);
// A number as the number fields show it: "%f" with trailing zeros and then
// a trailing decimal separator removed, decimal comma ("2,5", "1", "-2").
std::u16string FieldNumber(double x);

}  // namespace form

/*
 * Turns scanned codes, typed quantities and receipt state into verdicts and texts, with no state
 * kept between calls. ReadScaleCode cuts a code up by the layout it is given, CheckQuantity and
 * MergesEntry decide what happens to a line, and the remaining functions format text for display.
 */
#include "register_app/document/FormRules.h"

#include <cmath>
#include <cstdio>

#include "foundation/mlib/NumberText.h"

namespace form {

// With prefix "21", goods code length 5, quantity length 5 and 3 decimals, "2100123015001" splits
// into goods "00123" and the quantity text "01,500"; digits beyond the three parts are ignored.
std::optional<ScaleCode> ReadScaleCode(const ScaleLayout& layout, std::string_view code) {
    if (!layout.IsUsable())
        return std::nullopt;
    const size_t p = static_cast<size_t>(layout.prefixLength);
    const size_t c = static_cast<size_t>(layout.codeLength);
    const size_t q = static_cast<size_t>(layout.quantityLength);
    if (code.size() < p + c + q || code.substr(0, p) != std::string_view(layout.prefix, p))
        return std::nullopt;
    std::string_view goods = code.substr(p, c);
    const size_t strip = layout.stripAll ? ScaleLayout::kMaxStripAll : static_cast<size_t>(layout.stripCount);
    size_t zeros = 0;
    // Stripping one zero turns "00123" into "0123", stripping all gives "123". The size test stops
    // at the end, so a code of zeros alone can become empty.
    while (zeros < strip && zeros < goods.size() && goods[zeros] == '0')
        ++zeros;
    ScaleCode out;
    out.goodsCode = std::string(goods.substr(zeros));
    // The subtraction is unsigned: quantityDecimals must not exceed quantityLength, or it wraps.
    const size_t integer = q - static_cast<size_t>(layout.quantityDecimals);
    std::string number(code.substr(p + c, integer));
    number += ',';
    number += code.substr(p + c + integer, static_cast<size_t>(layout.quantityDecimals));
    out.quantity = MLib::ParseDecimal(std::string_view(number));
    return out;
}

QuantityVerdict CheckQuantity(double quantity, bool discountPending) {
    // NaN has to be caught here: it fails both comparisons below and would be stored. A pending
    // discount also wins over a negative quantity, which then gets no message.
    if (std::isnan(quantity) || quantity == 0 || discountPending)
        return QuantityVerdict::Refocus;
    if (quantity < 0)
        return QuantityVerdict::Negative;
    if (quantity > kMaxQuantity)
        return QuantityVerdict::TooLarge;
    return QuantityVerdict::Store;
}

bool MergesEntry(int quantityMode, bool scannerPrefixed) {
    return quantityMode == 1 || (quantityMode == 2 && scannerPrefixed);
}

std::u16string StateLabel(int invoiceKind, int transaction) {
    std::u16string label;
    switch (invoiceKind) {
    case 1: label = u"PREDRAČUN"; break;
    case 2: label = u"KOPIJA"; break;
    case 3: label = u"OBUKA"; break;
    case 4: label = u"AVANS"; break;
    default: break;
    }
    // Kind 4 with transaction 1 gives "AVANS, REFUNDACIJA"; a kind outside 1 to 4 gives
    // "REFUNDACIJA" alone.
    if (transaction == 1) {
        if (!label.empty())
            label += u", ";
        label += u"REFUNDACIJA";
    }
    return label;
}

std::u16string PaidCaption(int transaction) { return transaction == 1 ? u"Isplata:" : u"Uplata:"; }

std::u16string ShownReceiptNumber(std::u16string_view invoiceNumber) {
    // Cuts at the first dash only: "AB-CD-7" becomes "CD-7".
    const size_t dash = invoiceNumber.find(u'-');
    return std::u16string(dash == std::u16string_view::npos ? invoiceNumber : invoiceNumber.substr(dash + 1));
}

std::u16string ClockText(std::time_t when) {
    static const char16_t* const kDays[] = {u"Nedelja", u"Ponedeljak", u"Utorak", u"Sreda",
                                            u"Četvrtak", u"Petak", u"Subota"};
    std::tm tm{};
    localtime_r(&when, &tm);
    char buf[40];
    std::snprintf(buf, sizeof buf, " %02d.%02d.%04d - %02d:%02d", tm.tm_mday, tm.tm_mon + 1, tm.tm_year + 1900,
                  tm.tm_hour, tm.tm_min);
    // tm_wday counts from Sunday as 0, which is why the names start with "Nedelja".
    std::u16string out = kDays[tm.tm_wday % 7];
    for (const char* s = buf; *s; ++s)
        out += static_cast<char16_t>(*s);
    return out;
}

std::u16string FieldNumber(double x) {
    std::string text = MLib::FormatDecimalPrintf("%f", x);
    // Without a comma the zeros belong to the number itself: trimming "100" would leave "1".
    if (text.find(',') != std::string::npos) {
        while (!text.empty() && text.back() == '0')
            text.pop_back();
        if (!text.empty() && text.back() == ',')
            text.pop_back();
    }
    // A tiny negative such as -0.0000001 prints as "-0,000000" and is trimmed to "-0".
    if (text == "-0")
        text = "0";
    return std::u16string(text.begin(), text.end());
}

}  // namespace form

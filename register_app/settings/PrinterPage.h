#pragma once
// The printer page's rules (dialog 192) that need no printer: the font
// families, when the printer controls are enabled and the margin sum.
#include <cstdint>
#include <iterator>

namespace settings {

enum PrinterPageControl {
    kLpfrPrintsCheck = 1533,
    kPrinterNameEdit = 1535,
    kPrintSetupButton = 1191,
    kFontFamilyCombo = 1538,
    kCharsPerInchEdit = 1542,
    kLinesPerInchEdit = 1197,
    kAlignLeftRadio = 1543,
    kLeftMarginEdit = 1198,
    kRightMarginEdit = 1199,
    kPrintLatinCheck = 1548,
};

struct FontFamilyEntry {
    const char16_t* caption;
    uint8_t value;
};

// In the list's order.
inline constexpr FontFamilyEntry kFontFamilies[] = {
    {u"Sistemski", 0},
    {u"Pica, Elite, Courier New", 48},
    {u"MS Serif", 16},
    {u"MS Sans Serif", 32},
};

// The entry of a stored value; an unknown one selects the first.
inline int FontFamilyIndex(int value) {
    for (int i = 0; i < static_cast<int>(std::size(kFontFamilies)); ++i)
        if (kFontFamilies[i].value == value)
            return i;
    return 0;
}

// A register whose local processor prints has no printer of its own,
// unless the virtual processor (which does not print) is used as well.
inline bool PrinterControlsEnabled(int lpfrPrints, int vpfrUsed) { return !lpfrPrints || vpfrUsed; }

inline bool MarginSumTooLarge(double left, double right) { return left + right > 100; }

constexpr char16_t kMarginSumMessage[] = u"Zbir margina je veći od 100%.";

}  // namespace settings

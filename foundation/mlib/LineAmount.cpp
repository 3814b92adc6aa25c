#include "foundation/mlib/LineAmount.h"

#include <cmath>
#include <limits>
#include <stdexcept>

namespace MLib {

namespace {

// The value's digits at that scale, as RoundTo rounds them.
int64_t Digits(double value, double scale) {
    const double scaled = std::round(std::fabs(value) * scale);
    if (!(scaled < 0x1p62))  // also NaN and infinity
        throw std::out_of_range("line amount: value out of range");
    const auto digits = static_cast<int64_t>(scaled);
    return value < 0 ? -digits : digits;
}

}  // namespace

int64_t LineAmountCents(double quantity, double unitPrice) {
    // Thousandths times cents: hundred-thousandths, exact in 128 bits.
    const __int128 product = static_cast<__int128>(Digits(quantity, 1000)) * Digits(unitPrice, 100);
    const __int128 cents = ((product < 0 ? -product : product) + 500) / 1000;
    if (cents > std::numeric_limits<int64_t>::max())
        throw std::out_of_range("line amount: amount out of range");
    return product < 0 ? -static_cast<int64_t>(cents) : static_cast<int64_t>(cents);
}

double LineAmount(double quantity, double unitPrice) {
    return static_cast<double>(LineAmountCents(quantity, unitPrice)) / 100;
}

int64_t GrossTaxCents(int64_t grossCents, double ratePercent) {
    const int64_t rate = Digits(ratePercent, 100);  // hundredths of a percent
    if (rate <= -10000)
        throw std::out_of_range("tax rate out of range");
    // Cents x hundredths, over hundredths of (100 + rate): exact in 128 bits.
    const __int128 product = static_cast<__int128>(grossCents) * rate;
    const __int128 whole = 10000 + static_cast<__int128>(rate);
    const __int128 cents = ((product < 0 ? -product : product) * 2 + whole) / (2 * whole);
    return product < 0 ? -static_cast<int64_t>(cents) : static_cast<int64_t>(cents);
}

}  // namespace MLib

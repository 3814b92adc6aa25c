#pragma once
// The amount of one receipt line as the processor checks it: the quantity at
// the 3 decimals and the unit price at the 2 decimals the invoice request
// carries (each rounded as RoundTo does), multiplied exactly in integers, the
// half cent away from zero. The binary product would not do: 1.500 x 90.05 is
// 135.07499... in binary, which rounds to 135.07, and the processor refuses
// that line (it wants 135.08). Totals are sums of these amounts in cents.
#include <cstdint>

namespace MLib {

// In cents; negative when exactly one of the two is. A value that is not
// finite, or an amount past 64 bits, raises std::out_of_range.
int64_t LineAmountCents(double quantity, double unitPrice);

// The same amount as a double (cents / 100), for callers that hold amounts as
// doubles; RoundTo and the amount texts give back its exact cents.
double LineAmount(double quantity, double unitPrice);

// The tax held in a gross amount of cents at a rate in percent, in cents:
// grossCents x rate / (100 + rate) exactly, the half cent away from zero, as
// the processor taxes the sum of one tax label's line amounts. The rate is
// taken to 1/100 of a percent. A rate that is not finite, or not above -100,
// raises std::out_of_range.
int64_t GrossTaxCents(int64_t grossCents, double ratePercent);

}  // namespace MLib

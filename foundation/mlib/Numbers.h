#pragma once
// Rounding of amounts (2 decimals), quantities (3) and whole numbers (0).
// Every step works on the binary value as it stands: no epsilon is added, so
// 1.005 (stored as 1.00499999...) rounds to 1.0 to 2 decimals. Amounts are
// rounded this way in every table and on every receipt; changing it would
// change stored totals.

namespace MLib {

// Halves away from zero on |x| * 10^n; a negative x keeps its sign even when
// it rounds to zero (-0.001 to 2 decimals gives -0.0).
double RoundTo(double x, int n);

// Nearest multiple of step, counted from the whole number below x after x and
// step are scaled by ten until step is below 1. A step not above 0, or an
// infinite one, leaves x unchanged.
double RoundToStep(double x, double step);

// Halves away from zero: x + 0.5 (x - 0.5 below 0) truncated toward zero.
int RoundToInt(double x);

// How many of at most n decimals |x| needs to show without trailing zeros
// (1.5 -> 1, 2.0 -> 0, 1.25 -> 2).
int DecimalsNeeded(double x, int n);

}  // namespace MLib

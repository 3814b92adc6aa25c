/*
 * Rounds by scaling, rounding to a whole number and scaling back.
 */
#include "foundation/mlib/Numbers.h"

#include <cmath>

namespace MLib {

double RoundTo(double x, int n) {
    const double p = std::pow(10.0, n);
    const double r = std::round(std::fabs(x) * p) / p;
    return x < 0 ? -r : r;
}

double RoundToStep(double x, double step) {
    // The negated test catches NaN too; an infinite step would never drop below 1 in the loop.
    if (!(step > 0) || std::isinf(step))
        return x;
    int k = 0;
    // For 13 in steps of 5: 1.3 and 0.5, then 0.3 / 0.5 rounds to 1, giving 1.5 * 10 = 15.
    while (step >= 1) {
        x /= 10;
        step /= 10;
        ++k;
    }
    const double w = std::floor(x);
    const double f = x - w;
    return (RoundTo(f / step, 0) * step + w) * std::pow(10.0, k);
}

int RoundToInt(double x) {
    return static_cast<int>(x >= 0 ? x + 0.5 : x - 0.5);
}

int DecimalsNeeded(double x, int n) {
    x = std::fabs(x);
    if (x == 0)
        return 0;
    double b = std::pow(0.1, n);
    // The small addition absorbs binary error just below a whole digit.
    double c = x + b / 100;
    int i = 0;
    double whole;
    while (std::modf(c, &whole) > b && i < n) {
        ++i;
        c *= 10;
        b *= 10;
    }
    return i;
}

}  // namespace MLib

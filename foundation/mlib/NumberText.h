#pragma once
// Numbers as users see and type them: a decimal comma on screen and on
// printouts ("12,60"), a comma or a dot accepted on input. Independent of the
// process locale (the GUI sets it from the environment; JSON, cpprestsdk and
// Boost need the C locale's dot).
#include <cstddef>
#include <string>
#include <string_view>

namespace MLib {

// Fixed notation with that many decimals and a decimal comma.
std::string FormatDecimal(double x, int decimals);

// A printf format with one floating-point conversion ("%.2f", "%10.3f kg"),
// the decimal point shown as a comma. "%%" gives "%"; a format without a
// conversion is copied as text.
std::string FormatDecimalPrintf(std::string_view format, double x);

// The leading number of the text, as strtod reads it but with ',' or '.' as
// the decimal point: leading blanks, sign, digits, decimals, exponent. 0 when
// there is none. used (if given) receives the characters read.
double ParseDecimal(std::string_view text, size_t* used = nullptr);
double ParseDecimal(std::u16string_view text, size_t* used = nullptr);

// The leading integer, as atoi reads it: leading blanks, sign, digits;
// 0 when there is none, saturated at the int range.
int ParseLeadingInt(std::u16string_view text);

// x formatted with a format whose precision digit after the first '.' is
// first lowered to DecimalsNeeded(x, digit), so trailing zero decimals are not
// shown ("%.2f": 1.5 -> "1,5", 2.0 -> "2"). A format without '.' and a digit
// is used unchanged.
void FormatTrimmedDecimals(std::u16string& out, std::string_view format, double x);
// The same into buf (cut to size - 1 characters and a NUL).
void FormatTrimmedDecimalsBuf(char* buf, size_t size, std::string_view format, double x);

}  // namespace MLib

/*
 * Converts between doubles or integers and text without depending on the process locale. Output is
 * produced with a dot and the dot is then replaced by a comma; input is first rewritten into the
 * dot form that from_chars accepts. Where the C library is still needed, for printf formats and
 * for values out of range, CNumericScope switches the calling thread to the C locale for the
 * length of the call. The trimmed variants lower the format's precision and then take the ordinary
 * printf path.
 */
#include "foundation/mlib/NumberText.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/Numbers.h"

namespace MLib {
namespace {

// The wide parameter serves both character types: a negative narrow char turns into a huge value
// and matches nothing.
bool IsDigit(char32_t c) { return c >= '0' && c <= '9'; }
bool IsBlank(char32_t c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// snprintf in the C locale on this thread only, whatever the process locale.
class CNumericScope {
public:
    // uselocale returns the thread's former locale, which the destructor puts back, so scopes must
    // end on the thread they began on.
    CNumericScope() : old_(uselocale(Locale())) {}
    ~CNumericScope() { uselocale(old_); }
    CNumericScope(const CNumericScope&) = delete;
    CNumericScope& operator=(const CNumericScope&) = delete;

private:
    static locale_t Locale() {
        // Created once and kept for the life of the process, as any thread may have it in use.
        static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
        return c;
    }
    locale_t old_;
};

std::string Unescape(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        out += text[i];
        // Skips the second '%' of a pair; a single '%' is kept as it is.
        if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%')
            ++i;
    }
    return out;
}

template <class Char>
double ParseDecimalImpl(std::basic_string_view<Char> text, size_t* used) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    std::string number;  // normalised for from_chars: '-', digits, '.', exponent
    // The '+' is consumed but not copied, because from_chars rejects it.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-')
            number += '-';
        ++i;
    }
    // Counted on both sides of the point, so ",5" and "5," are numbers while "-," is not.
    size_t digits = 0;
    auto takeDigits = [&] {
        for (; i < text.size() && IsDigit(text[i]); ++i, ++digits)
            number += static_cast<char>(text[i]);
    };
    takeDigits();
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        number += '.';
        ++i;
        takeDigits();
    }
    if (digits == 0) {
        if (used)
            *used = 0;
        return 0.0;
    }
    // The exponent counts only if a digit follows: "2e+" reads as 2 with one character used, and
    // the "e+" is left to the caller.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        size_t j = i + 1;
        std::string exponent = "e";
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            exponent += static_cast<char>(text[j++]);
        if (j < text.size() && IsDigit(text[j])) {
            for (; j < text.size() && IsDigit(text[j]); ++j)
                exponent += static_cast<char>(text[j]);
            number += exponent;
            i = j;
        }
    }
    // Blanks and sign are included: "  12,5kg" gives 6.
    if (used)
        *used = i;
    double value = 0;
    const auto r = std::from_chars(number.data(), number.data() + number.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
        // from_chars leaves the value alone; strtod gives the signed infinity
        // or zero, whether the digits or the exponent put it out of range.
        CNumericScope c;
        return std::strtod(number.c_str(), nullptr);
    }
    return value;
}

// The format with its precision digit lowered to what x needs.
std::string TrimmedFormat(std::string_view format, double x) {
    std::string f(format);
    const size_t dot = f.find('.');
    // DecimalsNeeded never returns more than the digit it was given, so the result still fits one
    // character: "%.2f" with 1.5 becomes "%.1f".
    if (dot != std::string::npos && dot + 1 < f.size() && IsDigit(f[dot + 1]))
        f[dot + 1] = static_cast<char>('0' + DecimalsNeeded(x, f[dot + 1] - '0'));
    return f;
}

}  // namespace

std::string FormatDecimal(double x, int decimals) {
    char buf[400];  // DBL_MAX in fixed notation has 309 digits
    // The clamp keeps the longest result within buf: sign, 309 digits, point and 60 decimals make
    // 371 characters.
    const auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed,
                                 std::clamp(decimals, 0, 60));
    std::string out(buf, r.ec == std::errc() ? r.ptr : buf);
    std::replace(out.begin(), out.end(), '.', ',');
    return out;
}

std::string FormatDecimalPrintf(std::string_view format, double x) {
    // Find the one conversion: '%' not followed by '%', up to its letter.
    size_t start = std::string_view::npos;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] != '%')
            continue;
        // Pairs are stepped over whole, so in "%%%.2f" the conversion starts at the third '%'.
        if (i + 1 < format.size() && format[i + 1] == '%') {
            ++i;
            continue;
        }
        start = i;
        break;
    }
    if (start == std::string_view::npos)
        return Unescape(format);
    // The letter found may belong to plain text: "%d files" yields "%d f", which the check below
    // turns away because of the 'd'.
    const size_t end = format.find_first_of("fFeEgGaA", start + 1);
    if (end == std::string_view::npos)
        return Unescape(format);

    const std::string spec(format.substr(start, end - start + 1));
    // Flags, width, precision and 'l' only: a '*' or another length would
    // make printf read an argument that is not there.
    if (spec.find_first_not_of("-+ #0123456789.l", 1) != spec.size() - 1)
        return Unescape(format);
    char buf[512];
    int n;
    {
        CNumericScope c;
        n = std::snprintf(buf, sizeof buf, spec.c_str(), x);
    }
    // snprintf returns the length it wanted, which can exceed buf, so the count is limited to what
    // was written.
    std::string number(buf, n < 0 ? 0 : std::min<size_t>(n, sizeof buf - 1));
    // Done before the surrounding text is joined on, so dots in that text stay dots.
    std::replace(number.begin(), number.end(), '.', ',');
    return Unescape(format.substr(0, start)) + number + Unescape(format.substr(end + 1));
}

double ParseDecimal(std::string_view text, size_t* used) { return ParseDecimalImpl(text, used); }
double ParseDecimal(std::u16string_view text, size_t* used) { return ParseDecimalImpl(text, used); }

int ParseLeadingInt(std::u16string_view text) {
    size_t i = 0;
    while (i < text.size() && IsBlank(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    long long v = 0;
    // Stopping at INT_MAX + 1 keeps v * 10 from overflowing however many digits follow, and still
    // lets "-2147483648" come out exact.
    for (; i < text.size() && IsDigit(text[i]); ++i)
        v = std::min<long long>(v * 10 + (text[i] - u'0'), 1LL + INT_MAX);
    if (negative)
        v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

void FormatTrimmedDecimals(std::u16string& out, std::string_view format, double x) {
    out = Cp1250ToUtf16(FormatDecimalPrintf(TrimmedFormat(format, x), x));
}

void FormatTrimmedDecimalsBuf(char* buf, size_t size, std::string_view format, double x) {
    // With no room even for the NUL, buf is left untouched.
    if (size == 0)
        return;
    const std::string text = FormatDecimalPrintf(TrimmedFormat(format, x), x);
    const size_t n = std::min(text.size(), size - 1);
    std::memcpy(buf, text.data(), n);
    buf[n] = '\0';
}

}  // namespace MLib

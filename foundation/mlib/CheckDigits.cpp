/*
 * Computes and tests check digits with templates shared by both character widths; the exported
 * functions pick the width. CheckId splits off the last character, has the rest padded to 12
 * places and compares it with the digit from CheckDigit, where a zero character (not '0') means
 * that none could be formed.
 */
#include "foundation/mlib/CheckDigits.h"

#include <algorithm>
#include <string>

namespace MLib {
namespace {

template <class C>
bool IsDigit(C c) { return c >= C('0') && c <= C('9'); }

template <class C>
C CheckDigit(std::basic_string_view<C> twelve) {
    if (twelve.size() < 12)
        return 0;
    int sum = 0;
    for (int i = 0; i < 12; ++i) {
        if (!IsDigit(twelve[i]))
            return 0;
        sum += (twelve[i] - C('0')) * (i % 2 ? 3 : 1);
    }
    // The outer % 10 turns 10 into 0 when the sum is a multiple of ten. 123456789012 sums to 92,
    // so its digit is 8.
    return static_cast<C>('0' + (10 - sum % 10) % 10);
}

template <class C>
C CheckDigitPadded(std::basic_string_view<C> code) {
    if (code.size() > 12)
        return 0;
    // Zeros add nothing to the sum but move each digit to its proper weight: 1234567 becomes
    // 000001234567.
    std::basic_string<C> padded(12 - code.size(), C('0'));
    padded += code;
    return CheckDigit<C>(padded);
}

template <class C>
bool CheckId(std::basic_string_view<C> code) {
    if (code.size() < 8 || code.size() > 13)
        return false;
    const C digit = CheckDigitPadded(code.substr(0, code.size() - 1));
    // Without the zero test, a code ending in a NUL character would match a failed computation.
    return digit != 0 && digit == code.back();
}

template <class C>
bool AllDigits(std::basic_string_view<C> text) {
    return std::all_of(text.begin(), text.end(), [](C c) { return IsDigit(c); });
}

}  // namespace

char EanCheckDigit(std::string_view twelve) { return CheckDigit(twelve); }
char16_t EanCheckDigitW(std::u16string_view twelve) { return CheckDigit(twelve); }
char EanCheckDigitPadded(std::string_view code) { return CheckDigitPadded(code); }
char16_t EanCheckDigitPaddedW(std::u16string_view code) { return CheckDigitPadded(code); }
bool CheckIdDigits(std::string_view code) { return CheckId(code); }
bool CheckIdDigitsW(std::u16string_view code) { return CheckId(code); }
bool IsAllDigits(std::string_view text) { return AllDigits(text); }
bool IsAllDigitsW(std::u16string_view text) { return AllDigits(text); }

}  // namespace MLib

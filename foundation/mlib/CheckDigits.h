#pragma once
// GS1 (GTIN-8/12/13) check digits of goods codes, in narrow and wide forms.
#include <string_view>

namespace MLib {

// Check digit of the first 12 characters, weighted 1, 3, 1, 3 ... from the
// left, as '0'-'9'; 0 when one of them is not a digit or there are fewer.
char EanCheckDigit(std::string_view twelve);
char16_t EanCheckDigitW(std::u16string_view twelve);
// Check digit of a code of at most 12 digits left-padded with '0'; 0 for a
// longer code.
char EanCheckDigitPadded(std::string_view code);
char16_t EanCheckDigitPaddedW(std::u16string_view code);
// 8 to 13 characters, the last being the check digit of the others
// right-aligned in 12 places: GTIN-8, -12 and -13 are tested alike.
bool CheckIdDigits(std::string_view code);
bool CheckIdDigitsW(std::u16string_view code);
// Every character is '0'-'9'; an empty text is.
bool IsAllDigits(std::string_view text);
bool IsAllDigitsW(std::u16string_view text);

}  // namespace MLib

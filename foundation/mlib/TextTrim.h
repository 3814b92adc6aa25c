#pragma once
// Small in-place helpers on C texts. Blank means the space character only.
#include <string>

namespace MLib {

char* TrimLeftA(char* text);
char16_t* TrimRightW(char16_t* text);
// Every '/' becomes '\'. A text helper for display and exchange formats;
// paths never pass through it ('/' is the separator here).
void ToBackslashes(std::u16string& text);

}  // namespace MLib

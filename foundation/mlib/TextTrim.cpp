/*
 * Edits texts in place; the trim functions measure the text themselves, so it must be non-null and
 * zero-terminated, and return the same pointer.
 */
#include "foundation/mlib/TextTrim.h"

#include <algorithm>

#include "foundation/mlib/FixedText.h"

namespace MLib {

char* TrimLeftA(char* text) {
    fixed_text::TrimLeft(text, std::char_traits<char>::length(text));
    return text;
}

char16_t* TrimRightW(char16_t* text) {
    fixed_text::TrimRight(text, std::char_traits<char16_t>::length(text));
    return text;
}

void ToBackslashes(std::u16string& text) {
    std::replace(text.begin(), text.end(), u'/', u'\\');
}

}  // namespace MLib

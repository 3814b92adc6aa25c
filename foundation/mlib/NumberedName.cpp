/*
 * Finds the last run of 'X' by scanning back from its end, then overwrites it in place, so the
 * name keeps its length.
 */
#include "foundation/mlib/NumberedName.h"

#include <stdexcept>
#include <string>

namespace MLib {

std::u16string MakeNumberedName(std::u16string_view tmpl, int number) {
    std::u16string result(tmpl);
    const size_t last = result.rfind(u'X');
    if (last == std::u16string::npos)
        return result;
    size_t start = last;
    while (start > 0 && result[start - 1] == u'X')
        --start;
    const size_t width = last - start + 1;

    // Widened before negating, since -INT_MIN does not fit an int.
    std::string digits = std::to_string(number < 0 ? -static_cast<long long>(number) : number);
    const size_t signWidth = number < 0 ? 1 : 0;
    if (digits.size() + signWidth > width)
        throw std::invalid_argument("number wider than the name's X run");
    // The zeros go between sign and digits: "XXXX" with -7 gives "-007".
    std::string text(width - digits.size() - signWidth, '0');
    text.insert(0, signWidth, '-');
    text += digits;
    for (size_t i = 0; i < width; ++i)
        result[start + i] = static_cast<char16_t>(text[i]);
    return result;
}

void ApplyNumberedName(std::u16string& name, int number) {
    // The new name is complete before the assignment, so a throw leaves name unchanged.
    name = MakeNumberedName(name, number);
}

std::u16string& AssignNumberedName(std::u16string& name, std::u16string_view tmpl, int number) {
    name = MakeNumberedName(tmpl, number);
    return name;
}

}  // namespace MLib

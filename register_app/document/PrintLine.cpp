/*
 * Builds a line from two texts with the spare columns between them; neither text is cut.
 */
#include "register_app/document/PrintLine.h"

std::u16string PadLine(std::u16string_view left, std::u16string_view right, int width) {
    // Signed, because an unsigned difference would wrap to a huge count when the texts exceed the
    // width.
    const long long blanks = static_cast<long long>(width) - static_cast<long long>(left.size()) -
                             static_cast<long long>(right.size());
    std::u16string line(left);
    if (blanks > 0)
        line.append(static_cast<size_t>(blanks), u' ');
    line.append(right);
    return line;
}

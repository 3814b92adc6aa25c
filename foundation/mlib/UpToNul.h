#pragma once
// Text fields of records are fixed-width and may lack a terminator: a text is
// its view cut at the first NUL, if any.
#include <string_view>

namespace MLib {

template <class Char>
constexpr std::basic_string_view<Char> UpToNul(std::basic_string_view<Char> text) {
    const size_t end = text.find(Char(0));
    return end == std::basic_string_view<Char>::npos ? text : text.substr(0, end);
}

}  // namespace MLib

#pragma once
// Double-terminated path lists: each path ends with a zero unit and one more
// zero ends the list (the form several paths travel in to the copy, move
// and delete operations). In a std::u16string the zeros are embedded units.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace MLib {

// One zero unit appended inside the string, so its buffer ends with two.
std::u16string& MakeDoubleNulString(std::u16string& text);

// The list of the strings as a string with embedded zeros; empty for none.
std::u16string JoinPathList(const std::vector<std::u16string>& strings);
// The same as a new buffer ending with two zeros; null for an empty array.
std::unique_ptr<char16_t[]> JoinStringList(const std::vector<std::u16string>& strings);

// The paths of a list; a text without zeros is a list of one. Reading stops
// at the first empty entry.
std::vector<std::u16string> SplitPathList(std::u16string_view list);
std::vector<std::u16string> SplitPathList(const char16_t* list);

}  // namespace MLib

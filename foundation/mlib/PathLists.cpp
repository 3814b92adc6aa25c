/*
 * Builds and reads lists of texts in which a zero unit ends each entry. JoinPathList does the
 * joining, and JoinStringList copies its result into an owned buffer with the closing zero. Since
 * an empty entry looks like the end of the list, joining "a", "" and "b" and splitting again gives
 * only "a".
 */
#include "foundation/mlib/PathLists.h"

#include <algorithm>

namespace MLib {

std::u16string& MakeDoubleNulString(std::u16string& text) {
    text += u'\0';
    return text;
}

std::u16string JoinPathList(const std::vector<std::u16string>& strings) {
    std::u16string list;
    for (const std::u16string& s : strings) {
        list += s;
        list += u'\0';
    }
    return list;
}

std::unique_ptr<char16_t[]> JoinStringList(const std::vector<std::u16string>& strings) {
    if (strings.empty())
        return nullptr;
    const std::u16string list = JoinPathList(strings);
    // "a" and "bc" join to five units; the sixth is the closing zero.
    auto buffer = std::make_unique<char16_t[]>(list.size() + 1);
    std::copy(list.begin(), list.end(), buffer.get());
    buffer[list.size()] = u'\0';
    return buffer;
}

std::vector<std::u16string> SplitPathList(std::u16string_view list) {
    std::vector<std::u16string> paths;
    while (!list.empty() && list.front() != u'\0') {
        // Without a further zero find gives npos, which min turns into the remaining length.
        const size_t end = std::min(list.find(u'\0'), list.size());
        paths.emplace_back(list.substr(0, end));
        list.remove_prefix(std::min(end + 1, list.size()));
    }
    return paths;
}

std::vector<std::u16string> SplitPathList(const char16_t* list) {
    std::vector<std::u16string> paths;
    // Steps over the entry just added and its zero, so the memory must hold a second zero after
    // the last path.
    for (const char16_t* p = list; p && *p; p += paths.back().size() + 1)
        paths.emplace_back(p);
    return paths;
}

}  // namespace MLib

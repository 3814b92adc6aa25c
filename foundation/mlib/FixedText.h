#pragma once
// The editing operations shared by the fixed-width text fields (MString,
// MWString) and the plain C-text helpers: each works on a buffer of n
// characters and never reads or writes past it, terminator or not.
#include <algorithm>
#include <string>
#include <string_view>

#include "foundation/mlib/UpToNul.h"

namespace MLib::fixed_text {

template <class C>
size_t Length(const C* s, size_t n) {
    return UpToNul(std::basic_string_view<C>(s, n)).size();
}

// At most n - 1 characters and a NUL; the rest of the field is cleared so a
// record's bytes do not depend on what the field held before.
template <class C>
void Assign(C* s, size_t n, std::basic_string_view<C> text) {
    text = UpToNul(text);
    const size_t k = std::min(text.size(), n - 1);
    std::char_traits<C>::move(s, text.data(), k);
    std::fill(s + k, s + n, C(0));
}

// Keeps at most size - 1 characters in all; size is capped at the field's n,
// and a size that leaves no room appends nothing.
template <class C>
void Append(C* s, size_t n, std::basic_string_view<C> text, size_t size) {
    size = std::min(size, n);
    const size_t len = Length(s, n);
    if (len + 1 >= size)
        return;
    text = UpToNul(text);
    const size_t k = std::min(text.size(), size - len - 1);
    std::char_traits<C>::move(s + len, text.data(), k);
    s[len + k] = C(0);
}

template <class C>
int RemoveChar(C* s, size_t n, C c) {
    const size_t len = Length(s, n);
    size_t out = 0;
    for (size_t i = 0; i < len; ++i)
        if (s[i] != c)
            s[out++] = s[i];
    std::fill(s + out, s + len, C(0));
    return static_cast<int>(len - out);
}

template <class C>
int ReplaceChar(C* s, size_t n, C from, C to) {
    if (from == to)
        return 0;
    const size_t len = Length(s, n);
    int count = 0;
    for (size_t i = 0; i < len; ++i)
        if (s[i] == from) {
            s[i] = to;
            ++count;
        }
    return count;
}

template <class C>
void TrimLeft(C* s, size_t n) {
    const size_t len = Length(s, n);
    size_t first = 0;
    while (first < len && s[first] == C(' '))
        ++first;
    if (first == 0)
        return;
    std::char_traits<C>::move(s, s + first, len - first);
    std::fill(s + len - first, s + len, C(0));
}

template <class C>
void TrimRight(C* s, size_t n) {
    size_t len = Length(s, n);
    while (len > 0 && s[len - 1] == C(' '))
        s[--len] = C(0);
}

// First position of what in text with characters matched through key(); an
// empty what is found only in an empty text.
template <class C, class Key>
int Find(std::basic_string_view<C> text, std::basic_string_view<C> what, Key key) {
    text = UpToNul(text);
    what = UpToNul(what);
    if (what.empty())
        return text.empty() ? 0 : -1;
    for (size_t start = 0; start + what.size() <= text.size(); ++start) {
        size_t k = 0;
        while (k < what.size() && key(text[start + k]) == key(what[k]))
            ++k;
        if (k == what.size())
            return static_cast<int>(start);
    }
    return -1;
}

}  // namespace MLib::fixed_text

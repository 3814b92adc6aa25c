/*
 * Stores a short UTF-16 text inside the object itself, with no heap memory, so that it can be
 * copied as raw bytes. Reading goes through view, which ends at the first 0 or at N units,
 * whichever comes first; changes are left to the fixed_text helpers, which get the array and its
 * size. Narrow text is widened before it is compared or searched for, so both kinds of argument
 * end in the same code.
 */
#pragma once
// Fixed-width UTF-16 text field: exactly N code units, at most N - 1
// characters and a 0. Compares by code unit. Every member stops at N units.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/FixedText.h"

namespace MLib {

template <size_t N>
class MWString {
    static_assert(N >= 1);

public:
    MWString() = default;
    MWString(std::u16string_view text) { Assign(text); }
    MWString(const char16_t* text) { Assign(text ? std::u16string_view(text) : std::u16string_view()); }
    MWString& operator=(std::u16string_view text) { return Assign(text); }
    // Goes through the constructor so that null empties the field.
    MWString& operator=(const char16_t* text) { return *this = MWString(text); }

    // Truncates to N - 1 characters.
    MWString& Assign(std::u16string_view text) {
        fixed_text::Assign(str_, N, text);
        return *this;
    }

    // Counts the place of the 0 too: the longest text is one unit shorter.
    static constexpr size_t Capacity = N;
    char16_t* data() { return str_; }
    const char16_t* data() const { return str_; }
    // Measured anew on each call, so direct writes through data are seen. The result points into
    // the field and must not outlive it.
    std::u16string_view view() const { return UpToNul(std::u16string_view(str_, N)); }
    size_t GetLength() const { return view().size(); }
    bool IsEmpty() const { return str_[0] == 0; }

    // Difference of the first differing units; a prefix sorts first (-1 / 1).
    int Compare(std::u16string_view text) const {
        const std::u16string_view mine = view();
        // The argument is cut at its first 0 as the field is, so whatever follows a 0 on either
        // side has no effect.
        text = UpToNul(text);
        const size_t n = mine.size() < text.size() ? mine.size() : text.size();
        // "ab" against "ad" gives -2. The units are widened to int before subtracting, so the
        // difference cannot wrap.
        for (size_t i = 0; i < n; ++i)
            if (mine[i] != text[i])
                return int(mine[i]) - int(text[i]);
        return mine.size() < text.size() ? -1 : mine.size() > text.size() ? 1 : 0;
    }
    // Widths may differ, since the texts are compared and not the arrays.
    template <size_t M>
    int Compare(const MWString<M>& other) const { return Compare(other.view()); }

    // Narrow text is code page 1250.
    bool operator==(std::string_view text) const { return CompareNarrow(text) == 0; }
    bool operator!=(std::string_view text) const { return CompareNarrow(text) != 0; }
    bool operator<(std::string_view text) const { return CompareNarrow(text) < 0; }
    bool operator<=(std::string_view text) const { return CompareNarrow(text) <= 0; }
    bool operator>(std::string_view text) const { return CompareNarrow(text) > 0; }
    bool operator>=(std::string_view text) const { return CompareNarrow(text) >= 0; }

    // Keeps at most size - 1 units in all (size above N counts as N).
    void Append(std::u16string_view text, size_t size) { fixed_text::Append(str_, N, text, size); }

    int Find(std::u16string_view text) const {
        return fixed_text::Find(view(), text, [](char16_t u) { return u; });
    }
    int Find(std::string_view text) const {
        const Utf16Text wide(text);
        return Find(wide.view());
    }

    int RemoveChar(char16_t c) { return fixed_text::RemoveChar(str_, N, c); }
    int ReplaceChar(char16_t from, char16_t to) { return fixed_text::ReplaceChar(str_, N, from, to); }
    void TrimLeft() { fixed_text::TrimLeft(str_, N); }
    void TrimRight() { fixed_text::TrimRight(str_, N); }

private:
    // Byte order is not unit order: Š is 0x8A and Ć 0xC6 in the code page, but U+0160 and U+0106
    // here, so Ć sorts first.
    int CompareNarrow(std::string_view text) const {
        const Utf16Text wide(text);
        return Compare(wide.view());
    }

    // Zeroed so that a default field is empty and has no undefined units.
    char16_t str_[N] = {};
};

// 30 units of two bytes each: a further member or a virtual function would break the size or the
// raw copying.
static_assert(sizeof(MWString<30>) == 60);
static_assert(std::is_trivially_copyable_v<MWString<30>>);
static_assert(std::is_standard_layout_v<MWString<30>>);

}  // namespace MLib

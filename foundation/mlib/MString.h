#pragma once
// Fixed-width narrow text field of records and index keys: exactly N bytes of
// code page 1250, at most N - 1 characters and a NUL. Its size is part of the
// record and index formats. A field read from a file may lack the NUL: every
// member stops at N bytes.
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/mlib/Collation.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/FixedText.h"
#include "foundation/mlib/Transliteration.h"

namespace MLib {

template <size_t N>
class MString {
    static_assert(N >= 1);

public:
    MString() = default;
    MString(std::string_view text) { Assign(text); }
    MString(std::u16string_view text) { Assign(text); }
    MString(const char* text) { Assign(text ? std::string_view(text) : std::string_view()); }
    MString(const char16_t* text) { Assign(text ? std::u16string_view(text) : std::u16string_view()); }
    MString& operator=(std::string_view text) { return Assign(text); }
    MString& operator=(std::u16string_view text) { return Assign(text); }
    MString& operator=(const char* text) { return *this = MString(text); }
    MString& operator=(const char16_t* text) { return *this = MString(text); }

    // Truncates to N - 1 characters.
    MString& Assign(std::string_view text) {
        fixed_text::Assign(str_, N, text);
        return *this;
    }
    MString& Assign(std::u16string_view text) {
        const Cp1250Text narrow(text.substr(0, N));
        return Assign(narrow.view());
    }

    static constexpr size_t Capacity = N;
    char* data() { return str_; }
    const char* data() const { return str_; }
    std::string_view view() const { return UpToNul(std::string_view(str_, N)); }
    std::u16string ToUtf16() const { return Cp1250ToUtf16(view()); }
    size_t GetLength() const { return view().size(); }
    bool IsEmpty() const { return str_[0] == 0; }

    // Serbian collation, case folded.
    // The compare stops at a NUL itself; no need to measure first.
    int Compare(std::string_view text) const { return CollateCompareNoCase(Field(), text); }
    template <size_t M>
    int Compare(const MString<M>& other) const { return Compare(other.Field()); }

    bool operator==(std::u16string_view text) const { return CompareWide(text) == 0; }
    bool operator!=(std::u16string_view text) const { return CompareWide(text) != 0; }
    bool operator<(std::u16string_view text) const { return CompareWide(text) < 0; }
    bool operator<=(std::u16string_view text) const { return CompareWide(text) <= 0; }
    bool operator>(std::u16string_view text) const { return CompareWide(text) > 0; }
    bool operator>=(std::u16string_view text) const { return CompareWide(text) >= 0; }

    // Keeps at most size - 1 characters in all (size above N counts as N).
    void Append(std::string_view text, size_t size) { fixed_text::Append(str_, N, text, size); }

    int Find(std::u16string_view text) const {
        const Cp1250Text narrow(text);
        return CollateFind(view(), narrow.view());
    }

    void ConvertCodePage(int source, int target) {
        MLib::ConvertCodePage(str_, GetLength(), source, target);
    }

    void MakeLower() { MapBytes([](unsigned char c) { return ToLower(c); }); }
    void MakeUpper() { MapBytes([](unsigned char c) { return ToUpper(c); }); }

    int RemoveChar(char c) { return fixed_text::RemoveChar(str_, N, c); }
    int ReplaceChar(char from, char to) { return fixed_text::ReplaceChar(str_, N, from, to); }
    void TrimLeft() { fixed_text::TrimLeft(str_, N); }
    void TrimRight() { fixed_text::TrimRight(str_, N); }

    // All N bytes, terminator or not.
    std::string_view Field() const { return std::string_view(str_, N); }

private:
    int CompareWide(std::u16string_view text) const {
        const Cp1250Text narrow(text);
        return Compare(narrow.view());
    }

    // A-Z and Š Ž Ć Č Đ; other accented letters keep their case.
    static unsigned char ToLower(unsigned char c) {
        if (c >= 'A' && c <= 'Z') return c + 0x20;
        switch (c) {
            case 0x8A: case 0x8E: return c + 0x10;
            case 0xC6: case 0xC8: case 0xD0: return c + 0x20;
            default: return c;
        }
    }
    static unsigned char ToUpper(unsigned char c) {
        if (c >= 'a' && c <= 'z') return c - 0x20;
        switch (c) {
            case 0x9A: case 0x9E: return c - 0x10;
            case 0xE6: case 0xE8: case 0xF0: return c - 0x20;
            default: return c;
        }
    }
    template <class F>
    void MapBytes(F f) {
        const size_t len = GetLength();
        for (size_t i = 0; i < len; ++i)
            str_[i] = static_cast<char>(f(static_cast<unsigned char>(str_[i])));
    }

    char str_[N] = {};
};

static_assert(sizeof(MString<8>) == 8);
static_assert(sizeof(MString<15>) == 15);
static_assert(sizeof(MString<38>) == 38);
static_assert(alignof(MString<38>) == 1);
static_assert(std::is_trivially_copyable_v<MString<15>>);
static_assert(std::is_standard_layout_v<MString<15>>);

}  // namespace MLib

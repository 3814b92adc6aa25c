#pragma once
// Field types of packed records whose alignment is 1, so a member at an odd
// offset is read and written through memcpy, never through a misaligned
// pointer. Texts are read up to their terminator and never past their width.
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "foundation/mlib/Cp1250.h"

namespace conf {

// A float or double at any offset.
template <class T>
struct Unaligned {
    unsigned char bytes[sizeof(T)];
    T get() const {
        T v;
        std::memcpy(&v, bytes, sizeof v);
        return v;
    }
    void set(T v) { std::memcpy(bytes, &v, sizeof v); }
};

// N UTF-16 units, zero-terminated unless full.
template <size_t N>
struct WideText {
    unsigned char bytes[2 * N];
    std::u16string get() const {
        char16_t units[N];
        std::memcpy(units, bytes, sizeof bytes);
        const std::u16string_view all(units, N);
        return std::u16string(all.substr(0, all.find(u'\0')));
    }
    // At most N - 1 units; the rest of the field is cleared.
    void set(std::u16string_view text) {
        if (const size_t nul = text.find(u'\0'); nul != text.npos)
            text = text.substr(0, nul);
        if (text.size() > N - 1)
            text = text.substr(0, N - 1);
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), 2 * text.size());
    }
    bool empty() const { return bytes[0] == 0 && bytes[1] == 0; }
};

// N bytes of code page 1250, zero-terminated unless full.
template <size_t N>
struct NarrowText {
    char bytes[N];
    std::string_view raw() const {
        const std::string_view all(bytes, N);
        return all.substr(0, all.find('\0'));
    }
    std::u16string get() const { return MLib::Cp1250ToUtf16(raw()); }
    // At most N - 1 bytes; a unit code page 1250 lacks becomes '?'.
    void set(std::u16string_view text) { setRaw(MLib::Utf16ToCp1250(text)); }
    void setRaw(std::string_view text) {
        if (const size_t nul = text.find('\0'); nul != text.npos)
            text = text.substr(0, nul);
        if (text.size() > N - 1)
            text = text.substr(0, N - 1);
        std::memset(bytes, 0, sizeof bytes);
        std::memcpy(bytes, text.data(), text.size());
    }
    bool empty() const { return bytes[0] == 0; }
};

}  // namespace conf

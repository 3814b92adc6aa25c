#pragma once
// Raw bytes of record files for tests: what is on disk, files made by hand,
// and the integers and doubles inside them (the host is little-endian, as
// the files are).
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <string_view>
#include <type_traits>

namespace testing_support {

// The whole file; "" when it does not exist.
inline std::string fileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// 32-bit little-endian integers, as a prefix is stored.
inline std::string le32(std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return out;
}

// UTF-16LE bytes of a text, as text files and wide fields store it.
inline std::string utf16le(std::u16string_view text) {
    std::string out;
    for (char16_t unit : text) {
        out += static_cast<char>(unit & 0xFF);
        out += static_cast<char>(unit >> 8);
    }
    return out;
}

// A record of n bytes all equal to c.
inline std::string rec(int n, char c) { return std::string(static_cast<size_t>(n), c); }

// The value stored at byte offset at.
template <class T>
T valueAt(const std::string& bytes, size_t at) {
    static_assert(std::is_trivially_copyable_v<T>);
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}

template <class T>
void setValueAt(std::string& bytes, size_t at, T v) {
    static_assert(std::is_trivially_copyable_v<T>);
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

template <class T>
void appendValue(std::string& out, const T& v) {
    static_assert(std::is_trivially_copyable_v<T>);
    out.append(reinterpret_cast<const char*>(&v), sizeof v);
}

}  // namespace testing_support

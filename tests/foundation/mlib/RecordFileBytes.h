#pragma once
// Raw bytes of record files for tests: what is on disk, and files made by hand.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>

#include "platform/sys/utf.h"

namespace testing_support {

inline std::string fileBytes(const std::u16string& path) {
    std::ifstream in(sys::toUtf8(path), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFileBytes(const std::u16string& path, const std::string& bytes) {
    std::ofstream(sys::toUtf8(path), std::ios::binary | std::ios::trunc) << bytes;
}

// 32-bit little-endian integers, as a prefix is stored.
inline std::string le32(std::initializer_list<int32_t> values) {
    std::string out;
    for (int32_t v : values)
        for (int i = 0; i < 4; ++i)
            out += static_cast<char>(static_cast<uint32_t>(v) >> (8 * i));
    return out;
}

// A record of n bytes all equal to c.
inline std::string rec(int n, char c) { return std::string(static_cast<size_t>(n), c); }

}  // namespace testing_support

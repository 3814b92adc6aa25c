#pragma once
// 32-bit little-endian integers in record bytes, whatever the host order.
#include <cstdint>

namespace MLib {

inline void PutInt32LE(void* to, int32_t value) {
    auto* p = static_cast<unsigned char*>(to);
    const auto u = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(u >> (8 * i));
}

inline int32_t GetInt32LE(const void* from) {
    const auto* p = static_cast<const unsigned char*>(from);
    uint32_t u = 0;
    for (int i = 0; i < 4; ++i)
        u |= static_cast<uint32_t>(p[i]) << (8 * i);
    return static_cast<int32_t>(u);
}

}  // namespace MLib

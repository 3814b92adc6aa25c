/*
 * Moves trivially copyable values between memory and little-endian record bytes. Both directions
 * pass through a byte array, reversed on a big-endian host, so the record address needs no
 * alignment.
 */
#pragma once
// Little-endian integers in record bytes, whatever the host order.
#include <bit>
#include <cstdint>
#include <cstring>
#include <type_traits>

namespace MLib {

template <class T>
T LoadLE(const void* from) {
    static_assert(std::is_trivially_copyable_v<T>);
    const auto* p = static_cast<const unsigned char*>(from);
    unsigned char bytes[sizeof(T)];
    // Record bytes 01 02 00 00 load as the int32_t 513 on either host; a big-endian one fills
    // bytes[0] from p[3].
    for (size_t i = 0; i < sizeof(T); ++i)
        bytes[i] = p[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i];
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

template <class T>
void StoreLE(void* to, T value) {
    static_assert(std::is_trivially_copyable_v<T>);
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof value);
    auto* p = static_cast<unsigned char*>(to);
    // Mirrors LoadLE's index rule, so a stored value loads back unchanged.
    for (size_t i = 0; i < sizeof(T); ++i)
        p[i] = bytes[std::endian::native == std::endian::little ? i : sizeof(T) - 1 - i];
}

inline void PutInt32LE(void* to, int32_t value) { StoreLE<int32_t>(to, value); }
inline int32_t GetInt32LE(const void* from) { return LoadLE<int32_t>(from); }

}  // namespace MLib

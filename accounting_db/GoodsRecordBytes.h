#pragma once
// What the goods master and premises sets do alike with their record bytes.
#include <cstdint>
#include <cstring>
#include <memory>

namespace goods_bytes {

template <class T>
std::unique_ptr<unsigned char[]> CopyOf(const T& r) {
    auto out = std::make_unique_for_overwrite<unsigned char[]>(sizeof r);
    std::memcpy(out.get(), &r, sizeof r);
    return out;
}

// Both records start with their int16 deleted flag.
inline bool DeletedFlagSet(const void* record) {
    int16_t deleted;
    std::memcpy(&deleted, record, sizeof deleted);
    return deleted != 0;
}

// As the index descriptions judge record bytes.
inline bool IsDeletedRecord(const char* record) { return DeletedFlagSet(record); }
inline void MarkDeleted(char* record) {
    const int16_t deleted = 1;
    std::memcpy(record, &deleted, sizeof deleted);
}

}  // namespace goods_bytes

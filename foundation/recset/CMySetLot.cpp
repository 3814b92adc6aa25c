/*
 * Keeps the noted price changes in a list counted from 1, where reads outside it give 0 and writes
 * outside it are ignored.
 */
#include "foundation/recset/CMySetLot.h"

#include <stdexcept>

CMySetLot::~CMySetLot() = default;

void CLotPriceCng::Reset(size_t n) {
    if (n > kMaxEntries)
        throw std::length_error("vector too long");
    entries_.clear();
    entries_.reserve(n);
}

int32_t CLotPriceCng::GetAt(int i) const {
    return i >= 1 && static_cast<size_t>(i) <= entries_.size() ? entries_[i - 1] : 0;
}

void CLotPriceCng::SetAt(int i, int32_t value) {
    if (i >= 1 && static_cast<size_t>(i) <= entries_.size())
        entries_[i - 1] = value;
}

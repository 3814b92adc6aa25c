/*
 * Keeps a byte buffer in which one cursor serves both reading and appending, so a buffer just
 * filled has to be rewound before it is read back. Growing moves the data to new storage, which
 * ends every pointer handed out before.
 */
#include "foundation/mlib/VStruct.h"

#include <algorithm>
#include <climits>
#include <new>

namespace MLib {

VStruct::VStruct(const VStruct& other) { *this = other; }

VStruct& VStruct::operator=(const VStruct& other) {
    if (this == &other)
        return *this;
    // Puts the cursor at 0, where Append then writes; if its allocation throws, this buffer stays
    // empty.
    Reset(0);
    Append(other.Data(), static_cast<uint32_t>(other.size_));
    cursor_ = 0;
    return *this;
}

void VStruct::Reset(int32_t n, bool atEnd) {
    if (n < 0)
        throw std::bad_array_new_length();
    // Zeroed: a caller that reads before it writes sees no stale bytes.
    storage_ = n ? std::make_unique<uint8_t[]>(static_cast<size_t>(n)) : nullptr;
    capacity_ = size_ = n;
    cursor_ = atEnd ? n : 0;
}

void VStruct::Append(const void* data, uint32_t len) {
    if (len == 0)
        return;
    const int64_t used = cursor_;
    const int64_t end = used + len;
    if (end > capacity_) {
        // From capacity 0, 20 bytes give 256; at capacity 256 with the cursor at 250, 20 more end
        // at 270 and give 276. The cursor never exceeds the capacity, so either step covers the
        // end.
        const int64_t grown = int64_t{capacity_} + (end <= 256 ? 256 : len);
        if (grown > INT32_MAX)
            throw std::bad_alloc();
        auto fresh = std::make_unique<uint8_t[]>(static_cast<size_t>(grown));
        if (size_ > 0)
            std::memcpy(fresh.get(), storage_.get(), static_cast<size_t>(size_));
        // data may lie in the old storage, which lives until the swap.
        std::memcpy(fresh.get() + used, data, len);
        storage_ = std::move(fresh);
        capacity_ = static_cast<int32_t>(grown);
    } else {
        // The source may overlap the target inside this same storage, which memcpy does not allow.
        std::memmove(storage_.get() + used, data, len);
    }
    cursor_ = static_cast<int32_t>(end);
    // Written inside the data, the size only grows by what passed its end.
    size_ = std::max(size_, cursor_);
}

void VStruct::Read(void* buffer, uint32_t n) {
    // Summed in 64 bits so that a large n cannot wrap; a refused read leaves the cursor where it
    // was.
    if (int64_t{cursor_} + n > size_)
        throw std::out_of_range("VStruct: read past the data");
    if (n)
        std::memcpy(buffer, storage_.get() + cursor_, n);
    cursor_ += static_cast<int32_t>(n);
}

const char* VStruct::ReadString() {
    const uint8_t* start = storage_.get() + cursor_;
    const void* nul = cursor_ < size_ ? std::memchr(start, 0, static_cast<size_t>(size_ - cursor_)) : nullptr;
    if (!nul)
        throw std::out_of_range("VStruct: text without its end");
    cursor_ += static_cast<int32_t>(static_cast<const uint8_t*>(nul) - start) + 1;
    return reinterpret_cast<const char*>(start);
}

}  // namespace MLib

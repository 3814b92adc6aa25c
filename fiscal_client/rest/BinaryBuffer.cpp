/*
 * Keeps each block with one owner: moving hands over the pointer and empties the source, so its
 * destructor deletes nothing. MoveFrom frees nothing itself, so a block already held must be freed
 * first.
 */
#include "fiscal_client/rest/BinaryBuffer.h"

#include <stdexcept>

namespace io::swagger::client::api {

BinaryBuffer& BinaryBuffer::operator=(BinaryBuffer&& other) noexcept {
    // Without this test a self-move would free its own bytes.
    if (this != &other) {
        Free();
        MoveFrom(other);
    }
    return *this;
}

void BinaryBuffer::Allocate(int32_t size) {
    delete[] data;
    data = size > 0 ? new uint8_t[size] : nullptr;
    capacity = size > 0 ? size : 0;
}

void BinaryBuffer::Append(uint8_t byte) {
    if (length >= capacity)
        throw std::runtime_error("Nije alociran binary prostor.");
    data[length++] = byte;
}

void BinaryBuffer::MoveFrom(BinaryBuffer& other) {
    data = other.data;
    capacity = other.capacity;
    length = other.length;
    other.data = nullptr;
    other.capacity = 0;
    other.length = 0;
}

void BinaryBuffer::Free() {
    delete[] data;
    data = nullptr;
    capacity = 0;
    length = 0;
}

}  // namespace io::swagger::client::api

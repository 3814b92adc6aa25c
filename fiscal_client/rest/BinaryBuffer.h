#pragma once
// A byte block of fixed capacity that owns its bytes; the base64 decoder fills it.
#include <cstdint>

namespace io::swagger::client::api {

struct BinaryBuffer {
    uint8_t* data = nullptr;
    int32_t capacity = 0;
    int32_t length = 0;

    BinaryBuffer() = default;
    BinaryBuffer(BinaryBuffer&& other) noexcept { MoveFrom(other); }
    BinaryBuffer& operator=(BinaryBuffer&& other) noexcept;
    BinaryBuffer(const BinaryBuffer&) = delete;
    BinaryBuffer& operator=(const BinaryBuffer&) = delete;
    ~BinaryBuffer() { Free(); }

    void Allocate(int32_t size);  // a new block; length is left as it is
    void Append(uint8_t byte);    // runtime_error "Nije alociran binary prostor." when full
    void MoveFrom(BinaryBuffer& other);
    void Free();
};

}  // namespace io::swagger::client::api

#pragma once
// A growable byte buffer with a cursor where the next read or append takes
// place. A copy holds its own storage with the cursor at the start. A record
// type derived from it says, through Matches, whether another buffer holds
// the same record (the blob file finds and replaces records by it).
//
// Readers check against the size used and throw std::out_of_range rather
// than read past it; storage that cannot be had throws std::bad_alloc.
#include <cstdint>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <type_traits>

namespace MLib {

class VStruct {
public:
    // n bytes of zeroed storage, all in use; with atEnd the cursor after them.
    explicit VStruct(int32_t n = 0, bool atEnd = false) { Reset(n, atEnd); }
    VStruct(const VStruct& other);
    VStruct& operator=(const VStruct& other);
    virtual ~VStruct() = default;

    virtual bool Matches(const VStruct& other) const { return false; }

    // n = 0 releases the storage; otherwise new zeroed storage of n bytes.
    void Reset(int32_t n, bool atEnd = false);
    // Writes at the cursor, growing the storage by 256 bytes when that is
    // enough, else by len; the size covers everything written.
    void Append(const void* data, uint32_t len);

    void Read(void* buffer, uint32_t n);
    template <class T>
    void ReadPair(T& out) {
        static_assert(sizeof(T) == 8 && std::is_trivially_copyable_v<T>);
        Read(&out, 8);
    }
    template <class T>
    void ReadValue(T& out) {
        static_assert(sizeof(T) == 4 && std::is_trivially_copyable_v<T>);
        Read(&out, 4);
    }
    double ReadDouble() { return ReadAs<double>(); }
    int64_t ReadInt64() { return ReadAs<int64_t>(); }
    int32_t ReadInt32() { return ReadAs<int32_t>(); }
    int16_t ReadInt16() { return ReadAs<int16_t>(); }
    uint8_t ReadByte() { return ReadAs<uint8_t>(); }
    // The zero-terminated text at the cursor (inside the storage); the
    // cursor moves past its zero.
    const char* ReadString();

    const uint8_t* Data() const { return storage_.get(); }
    uint8_t* Data() { return storage_.get(); }
    int32_t Size() const { return size_; }
    int32_t Capacity() const { return capacity_; }
    int32_t Offset() const { return cursor_; }
    void Rewind() { cursor_ = 0; }

private:
    template <class T>
    T ReadAs() {
        T value;
        Read(&value, sizeof value);
        return value;
    }

    std::unique_ptr<uint8_t[]> storage_;
    int32_t cursor_ = 0;  // offset of the next read or append
    int32_t capacity_ = 0;
    int32_t size_ = 0;
};

}  // namespace MLib

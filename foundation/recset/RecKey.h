#pragma once
// The key of a position in a document: the owner document, three numbers,
// a typed key value and a byte buffer. A copy is a deep copy.
//
// The owner is a pointer (it used to ride in a 32-bit integer, where a
// pointer does not fit here); the value lives inline, so a key of any kind
// always has its value.
#include <cstdint>
#include <array>

#include "foundation/mlib/VStruct.h"

class CMyDocument;

class RecKey {
public:
    enum Kind : int32_t {
        kNone = 0,
        kText = 1,     // 15-byte narrow text
        kValue24 = 2,  // 24 bytes
        kInteger = 3,  // 32-bit integer
        kPair = 4,     // two 32-bit integers
    };

    explicit RecKey(CMyDocument* owner = nullptr, int32_t a = 0, int32_t b = 0, int32_t c = 0)
        : owner_(owner), numbers_{a, b, c} {}

    CMyDocument* Owner() const { return owner_; }
    void SetOwner(CMyDocument* owner) { owner_ = owner; }
    // The owner as it was; cleared when it is the given document.
    CMyDocument* ClearIfEquals(const CMyDocument* value);
    std::array<int32_t, 3>& Numbers() { return numbers_; }
    const std::array<int32_t, 3>& Numbers() const { return numbers_; }

    Kind GetKind() const { return kind_; }
    // A zeroed value of the kind, or null for kNone (any other number is
    // taken as kNone).
    void* SetKind(int32_t kind);
    // The value when the key is of that kind, else null.
    char* GetText() { return kind_ == kText ? value_.text : nullptr; }
    uint8_t* GetValue24() { return kind_ == kValue24 ? value_.bytes : nullptr; }
    int32_t* GetInteger() { return kind_ == kInteger ? &value_.integer : nullptr; }
    int32_t* GetPair() { return kind_ == kPair ? value_.pair : nullptr; }

    MLib::VStruct& Buffer() { return buffer_; }
    const MLib::VStruct& Buffer() const { return buffer_; }

private:
    union Value {
        char text[15];
        uint8_t bytes[24];
        int32_t integer;
        int32_t pair[2];
    };

    CMyDocument* owner_;
    std::array<int32_t, 3> numbers_;
    Kind kind_ = kNone;
    Value value_{};
    MLib::VStruct buffer_;
};

#pragma once
// A tagged value of the name/value maps and the CSV reader. The type numbers
// are the automation variant types. A VT_VARIANT value refers to one other
// variant, and every accessor reads through that one reference.
#include <cstdint>
#include <string>

#include "foundation/mlib/CTime.h"

namespace MLib {

enum VarType : uint16_t {
    VT_EMPTY = 0,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_R4 = 4,
    VT_R8 = 5,
    VT_DATE = 7,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_I1 = 16,
};

struct OleDateValue {
    double value;
    bool invalid;
};

class MVariant {
public:
    MVariant() = default;
    // VT_DISPATCH; no reference is taken.
    explicit MVariant(void* dispatch) : vt_(VT_DISPATCH) { v_.dispatch = dispatch; }
    // VT_BOOL, true stored as -1.
    explicit MVariant(bool b) : vt_(VT_BOOL) { v_.boolVal = b ? -1 : 0; }

    static MVariant I2(int16_t v);
    static MVariant I4(int32_t v);
    static MVariant I1(int8_t v);
    static MVariant R4(float v);
    static MVariant R8(double v);
    static MVariant Date(double oleDate);
    static MVariant Text(std::u16string text);
    // A reference to another variant; null is allowed and is nothing.
    static MVariant Ref(const MVariant* target);

    VarType GetType() const { return vt_; }

    bool IsEmpty() const { return Value().vt_ == VT_EMPTY; }
    bool IsBool() const { return Value().vt_ == VT_BOOL; }
    bool IsReal() const;
    bool IsInteger() const;
    bool IsString() const { return Value().vt_ == VT_BSTR; }
    bool IsDate() const { return Value().vt_ == VT_DATE; }

    int GetBool() const;
    // VT_I2 sign-extended, VT_I4, VT_I1 as an unsigned byte; else 0.
    int32_t GetInt() const;
    double GetDouble() const;
    // Integers "%d", reals "%f" with a decimal comma, dates "d.m.yyyy",
    // texts as they are, booleans "T" or "F"; else empty.
    std::u16string GetText() const;
    std::u16string GetWString() const;
    // Code page 1250.
    std::string GetString() const;
    std::u16string GetCString() const { return GetWString(); }
    int GetTextLength() const;
    // Local midnight of the date, or the date with its time; 0 for another
    // type. std::out_of_range for a date before 1970 or beyond the clock.
    CTime GetDate() const;
    CTime GetDateTime() const;
    OleDateValue GetOleDate() const;
    // This value is blank and the other is not.
    bool IsBlankBefore(const MVariant& other) const;

private:
    // Through one VT_VARIANT reference; itself otherwise.
    const MVariant& Value() const { return vt_ == VT_VARIANT && v_.ref ? *v_.ref : *this; }
    CTime DateOf(bool dateOnly) const;

    union Value_ {
        int16_t i2;
        int32_t i4;
        int8_t i1;
        float r4;
        double r8;
        double date;
        int16_t boolVal;
        void* dispatch;
        const MVariant* ref;
    };
    template <class Set>
    static MVariant Typed(VarType type, Set set) {
        MVariant m;
        m.vt_ = type;
        set(m.v_);
        return m;
    }

    VarType vt_ = VT_EMPTY;
    Value_ v_{};
    std::u16string text_;
};

}  // namespace MLib

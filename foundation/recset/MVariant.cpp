/*
 * Builds tagged values and reads them back. A factory sets the tag and the one union member that
 * belongs to it; an accessor first resolves a reference through Value(), then branches on the tag.
 * A tag that does not fit yields a neutral result such as 0 or an empty text, so callers who must
 * tell the cases apart ask for the type first. Only the two date accessors throw.
 */
#include "foundation/recset/MVariant.h"

#include <cstdio>
#include <stdexcept>

#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/NumberText.h"
#include "foundation/recset/OleDate.h"

namespace MLib {

MVariant MVariant::I2(int16_t v) { return Typed(VT_I2, [v](Value_& u) { u.i2 = v; }); }
MVariant MVariant::I4(int32_t v) { return Typed(VT_I4, [v](Value_& u) { u.i4 = v; }); }
MVariant MVariant::I1(int8_t v) { return Typed(VT_I1, [v](Value_& u) { u.i1 = v; }); }
MVariant MVariant::R4(float v) { return Typed(VT_R4, [v](Value_& u) { u.r4 = v; }); }
MVariant MVariant::R8(double v) { return Typed(VT_R8, [v](Value_& u) { u.r8 = v; }); }
MVariant MVariant::Date(double oleDate) { return Typed(VT_DATE, [oleDate](Value_& u) { u.date = oleDate; }); }

// The string lives beside the union, whose members are all trivial, so the default copy and
// destruction of the class stay correct.
MVariant MVariant::Text(std::u16string text) {
    MVariant m;
    m.vt_ = VT_BSTR;
    m.text_ = std::move(text);
    return m;
}

// Keeps a bare pointer: the target must outlive this variant and its copies. Only one step is
// followed, so a reference to a reference reads as an unknown type.
MVariant MVariant::Ref(const MVariant* target) {
    return Typed(VT_VARIANT, [target](Value_& u) { u.ref = target; });
}

bool MVariant::IsReal() const {
    const VarType t = Value().vt_;
    return t == VT_R4 || t == VT_R8;
}

bool MVariant::IsInteger() const {
    const VarType t = Value().vt_;
    return t == VT_I2 || t == VT_I4 || t == VT_I1;
}

// True comes back as -1, so test against 0, not against 1.
int MVariant::GetBool() const {
    const MVariant& v = Value();
    return v.vt_ == VT_BOOL ? v.v_.boolVal : 0;
}

int32_t MVariant::GetInt() const {
    const MVariant& v = Value();
    switch (v.vt_) {
        case VT_I2: return v.v_.i2;
        case VT_I4: return v.v_.i4;
        // The cast stops sign extension: a stored -1 reads as 255.
        case VT_I1: return static_cast<uint8_t>(v.v_.i1);
        default: return 0;
    }
}

double MVariant::GetDouble() const {
    const MVariant& v = Value();
    switch (v.vt_) {
        case VT_R4: return v.v_.r4;
        case VT_R8: return v.v_.r8;
        // Integers widen through GetInt, so a VT_I1 counts as unsigned here too. A date gives 0,
        // not its day number.
        default: return IsInteger() ? GetInt() : 0.0;
    }
}

std::u16string MVariant::GetText() const {
    const MVariant& v = Value();
    char buf[64];
    switch (v.vt_) {
        case VT_I2:
        case VT_I4:
        case VT_I1:
            std::snprintf(buf, sizeof buf, "%d", GetInt());
            return Cp1250ToUtf16(buf);
        case VT_R4:
        case VT_R8:
            // "%f" of a large double can exceed 300 characters, so buf is not used here.
            return Cp1250ToUtf16(FormatDecimalPrintf("%f", GetDouble()));
        case VT_DATE: {
            const std::optional<OleParts> p = OleDateToParts(v.v_.date);
            // No zero padding: 5 March 2024 gives "5.3.2024". A date outside the automation range
            // gives "-1.-1.-1".
            std::snprintf(buf, sizeof buf, "%d.%d.%d", p ? p->day : -1, p ? p->month : -1, p ? p->year : -1);
            return Cp1250ToUtf16(buf);
        }
        case VT_BSTR: return v.text_;
        case VT_BOOL: return v.v_.boolVal ? u"T" : u"F";
        default: return {};
    }
}

std::u16string MVariant::GetWString() const {
    const MVariant& v = Value();
    return v.vt_ == VT_BSTR ? v.text_ : std::u16string();
}

std::string MVariant::GetString() const {
    const MVariant& v = Value();
    return v.vt_ == VT_BSTR ? Utf16ToCp1250(v.text_) : std::string();
}

// Counts UTF-16 units; -1 marks a value that is no text, while an empty text gives 0.
int MVariant::GetTextLength() const {
    const MVariant& v = Value();
    return v.vt_ == VT_BSTR ? static_cast<int>(v.text_.size()) : -1;
}

CTime MVariant::DateOf(bool dateOnly) const {
    const MVariant& v = Value();
    if (v.vt_ != VT_DATE)
        return CTime(0);
    const std::optional<int64_t> t = OleDateToTime(v.v_.date, dateOnly);
    // A VT_DATE of 0.0 is 30 December 1899 and ends up here, whereas a value of another type has
    // already returned time 0.
    if (!t || *t < 0)
        throw std::out_of_range("the date lies outside what a time value holds");
    return CTime(*t);
}

CTime MVariant::GetDate() const { return DateOf(true); }

CTime MVariant::GetDateTime() const { return DateOf(false); }

OleDateValue MVariant::GetOleDate() const {
    const MVariant& v = Value();
    if (v.vt_ == VT_DATE)
        return {v.v_.date, false};
    // A plain real may be any number, so it is marked invalid when it lies outside the automation
    // range; a VT_DATE is passed on as stored.
    if (v.vt_ == VT_R8)
        return {v.v_.r8, !OleDateToParts(v.v_.r8).has_value()};
    return {0.0, true};
}

// Strict, so two blanks give false in both directions. Apart from VT_EMPTY the types must match:
// real 0 comes before real 5, but not before integer 5.
bool MVariant::IsBlankBefore(const MVariant& other) const {
    const MVariant& a = Value();
    const MVariant& b = other.Value();
    if (a.vt_ == VT_EMPTY)
        return b.vt_ != VT_EMPTY;
    if (a.vt_ != b.vt_)
        return false;
    switch (a.vt_) {
        case VT_BSTR: return a.text_.empty() && !b.text_.empty();
        case VT_R8: return a.v_.r8 == 0 && b.v_.r8 != 0;
        case VT_DATE: return a.v_.date == 0 && b.v_.date != 0;
        default: return false;
    }
}

}  // namespace MLib

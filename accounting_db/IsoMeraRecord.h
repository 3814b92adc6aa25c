#pragma once
// A unit of measure of "OsnJM.dat" (year folder): 4 bytes of text, blank when
// empty. Letter case alone is no change.
#include <cstdint>

#include "foundation/mlib/MString.h"
#include "foundation/recset/RecordRules.h"

#pragma pack(push, 1)
struct ISO_MERA {
    MLib::MString<4> unit;  // +0 at most 3 characters
};
#pragma pack(pop)
static_assert(sizeof(ISO_MERA) == 4);

template <>
struct RecordRules<ISO_MERA> {
    static bool IsBlank(const ISO_MERA& r) { return r.unit.IsEmpty(); }
    static void MarkDeleted(ISO_MERA& r) { r = ISO_MERA{}; }
    static bool Same(const ISO_MERA& a, const ISO_MERA& b) { return a.unit.Compare(b.unit) == 0; }
    static void SetEmpty(ISO_MERA& r) { r = ISO_MERA{}; }
};

#pragma once
// The journal entry as a record of the engine: blank when its table id is 0;
// user and time do not make a change.
#include <cstring>

#include "foundation/recset/Log.h"
#include "foundation/recset/RecordRules.h"

template <>
struct RecordRules<LOG> {
    static bool IsBlank(const LOG& r) { return r.table == 0; }
    static void MarkDeleted(LOG& r) { r.table = 0; }
    static bool Same(const LOG& a, const LOG& b) { return std::memcmp(&a, &b, offsetof(LOG, user)) == 0; }
    static void SetEmpty(LOG& r) { r = LOG{}; }
};

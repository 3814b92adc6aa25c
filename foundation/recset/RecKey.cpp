/*
 * Switches a position key between its value kinds and drops an owner that matches the given
 * document.
 */
#include "foundation/recset/RecKey.h"

#include <cstring>

CMyDocument* RecKey::ClearIfEquals(const CMyDocument* value) {
    CMyDocument* was = owner_;
    if (owner_ == value)
        owner_ = nullptr;
    return was;
}

void* RecKey::SetKind(int32_t kind) {
    // Wiped whole, since the kinds share one union's bytes.
    std::memset(&value_, 0, sizeof value_);
    switch (kind) {
        case kText:
        case kValue24:
        case kInteger:
        case kPair:
            kind_ = static_cast<Kind>(kind);
            return &value_;
        default:
            kind_ = kNone;
            return nullptr;
    }
}

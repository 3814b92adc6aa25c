#pragma once
// The receipt document's cursor hook over the platform's show counter, for
// the application to install (doc::ScopedCursorHook).
#include "platform/qt/Cursor.h"
#include "register_app/document/DocumentHooks.h"

inline doc::CursorHook PlatformCursorHook() {
    return [](bool show) { plat::CursorCounter::show(show); };
}

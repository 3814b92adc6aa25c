/*
 * Keeps a plain, non-owning pointer: a context must be uninstalled before it is destroyed.
 */
#include "foundation/recset/AcctContext.h"

namespace {
AcctContext* g_context = nullptr;
}

AcctContext* GetAcctContext() { return g_context; }

AcctContext* SetAcctContext(AcctContext* context) {
    AcctContext* previous = g_context;
    g_context = context;
    return previous;
}

#pragma once
// The mouse cursor of a keyboard-only program: a show counter with the
// platform's semantics (0 at start, hidden below 0) over one application
// override cursor, which is blank while hidden and the wait shape while a
// WaitCursorScope runs and the cursor may be seen.
namespace plat {

class CursorCounter {
public:
    // Adds one (show) or takes one (hide); returns the new count.
    static int show(bool visible);
    static int count();
    static bool hidden() { return count() < 0; }
};

// Shows the cursor for a scope (printing, dialogs that want the mouse).
class CursorShown {
public:
    CursorShown() { CursorCounter::show(true); }
    ~CursorShown() { CursorCounter::show(false); }
    CursorShown(const CursorShown&) = delete;
    CursorShown& operator=(const CursorShown&) = delete;
};

class WaitCursorScope {
public:
    WaitCursorScope();
    ~WaitCursorScope();
    WaitCursorScope(const WaitCursorScope&) = delete;
    WaitCursorScope& operator=(const WaitCursorScope&) = delete;
};

}  // namespace plat

/*
 * Combines a show/hide counter and a count of open wait scopes into one application cursor; a
 * change of either goes through apply(). A negative counter hides the cursor even during a wait.
 */
#include "platform/qt/Cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace plat {
namespace {

int counter = 0;
int waiting = 0;
bool overridden = false;

// Keeps exactly one override cursor in step with the counter and the waits.
void apply() {
    // Without an application the counts still change; the next call that finds one catches up.
    if (!qGuiApp) return;
    Qt::CursorShape shape = Qt::ArrowCursor;
    bool wanted = true;
    if (counter < 0)
        shape = Qt::BlankCursor;
    else if (waiting > 0)
        shape = Qt::WaitCursor;
    else
        wanted = false;
    if (!wanted) {
        if (overridden) QGuiApplication::restoreOverrideCursor();
        overridden = false;
    } else if (overridden) {
        // Replaces the cursor in place; a second setOverrideCursor would push another entry, and
        // the single restore would leave one behind.
        QGuiApplication::changeOverrideCursor(QCursor(shape));
    } else {
        QGuiApplication::setOverrideCursor(QCursor(shape));
        overridden = true;
    }
}

}  // namespace

int CursorCounter::show(bool visible) {
    counter += visible ? 1 : -1;
    apply();
    return counter;
}

int CursorCounter::count() { return counter; }

WaitCursorScope::WaitCursorScope() {
    ++waiting;
    apply();
}

WaitCursorScope::~WaitCursorScope() {
    --waiting;
    apply();
}

}  // namespace plat

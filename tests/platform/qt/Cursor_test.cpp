/*
 * Checks a counted cursor: it is hidden while the count is below zero, and scopes may override the
 * shape for a time. The count outlives a single call, so each test must leave it balanced for the
 * next.
 */
#include "platform/qt/Cursor.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QGuiApplication>

namespace {

using namespace plat;

Qt::CursorShape shape() {
    const QCursor* c = QGuiApplication::overrideCursor();
    return c ? c->shape() : Qt::ArrowCursor;
}

TEST(CursorCounter, CountsAsThePlatformDoes) {
    ASSERT_EQ(CursorCounter::count(), 0);
    EXPECT_EQ(CursorCounter::show(false), -1);
    EXPECT_EQ(shape(), Qt::BlankCursor);
    {
        // At count -1 the scope lifts the blank override; leaving the block brings it back.
        CursorShown shown;
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(shape(), Qt::BlankCursor);
    EXPECT_EQ(CursorCounter::show(true), 0);
    EXPECT_EQ(CursorCounter::show(true), 1);
    EXPECT_EQ(CursorCounter::show(false), 0);  // show, show, hide: still visible
    EXPECT_FALSE(CursorCounter::hidden());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

TEST(WaitCursorScope, ShowsTheWaitShapeOnlyWhileTheCursorMayBeSeen) {
    {
        WaitCursorScope wait;
        EXPECT_EQ(shape(), Qt::WaitCursor);
        // Hiding wins over the wait shape, which returns once the count is back at 0.
        CursorCounter::show(false);
        EXPECT_EQ(shape(), Qt::BlankCursor);
        CursorCounter::show(true);
        EXPECT_EQ(shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace

// The register on a desktop without a window manager (a kiosk, Xvfb), as
// the offscreen platform is: nobody sizes the main window, activates it
// again after a dialog or closes it. Keys here go to whatever window the
// application holds active, never through the fixture's re-activation.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTimer>

#include "platform/qt/ControlId.h"
#include "register_app/views/CTrobForm.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
using app_test::DemoWindowTest;

namespace {

class BareDesktop : public DemoWindowTest {
protected:
    QWidget* CodeField() { return plat::findControl(Window(), CTrobForm::kCode); }
    // A key to the window that holds the keyboard now, if any.
    void Press(Qt::Key key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        if (QWidget* active = QApplication::activeWindow())
            typeKey(key, mods, active);
        Settle();
    }
};

TEST_F(BareDesktop, TheMainWindowCoversTheScreen) {
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_EQ(Window()->geometry(), Window()->screen()->geometry());
    EXPECT_TRUE(Window()->isFullScreen());
}

// Each dialog the receipt window opens by a key, closed with Esc: the
// keyboard is back in the code field, and the next sale is typed there.
TEST_F(BareDesktop, TheKeyboardComesBackToTheCodeFieldAfterEachDialog) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Case { Qt::Key key; const char* dialog; } cases[] = {
        {Qt::Key_P, "register menu"},
        {Qt::Key_K, "card deposit"},
        {Qt::Key_F9, "payment"},
    };
    Sell("2");  // the payment needs a line
    for (const Case& c : cases) {
        ASSERT_EQ(QApplication::activeWindow(), Window()) << c.dialog;
        int shown = 0;
        onNextModal<QDialog>([&](QDialog* dialog) {
            ++shown;
            typeKey(Qt::Key_Escape, Qt::NoModifier, dialog);
        });
        Press(c.key);
        EXPECT_EQ(shown, 1) << c.dialog;
        EXPECT_EQ(QApplication::activeWindow(), Window()) << c.dialog;
        EXPECT_EQ(QApplication::focusWidget(), CodeField()) << c.dialog;
    }
    if (QApplication::activeWindow())
        typeText("8600000000017", QApplication::activeWindow());
    Press(Qt::Key_Return);
    EXPECT_EQ(Doc().Lines().size(), 2u);
}

// A dialog over a dialog: closing the inner one gives the keyboard to the
// outer one, not to the window under both.
TEST_F(BareDesktop, AnInnerDialogGivesTheKeyboardToTheOuterOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    QWidget* outerActive = nullptr;
    onNextModal<QDialog>([&](QDialog* menu) {
        QDialog inner(menu);
        QTimer::singleShot(0, &inner, [&] {
            typeKey(Qt::Key_Escape, Qt::NoModifier, &inner);
        });
        showActive(&inner);
        inner.exec();
        Settle();
        outerActive = QApplication::activeWindow();
        menu->reject();
    });
    Press(Qt::Key_P);
    EXPECT_NE(outerActive, nullptr);
    EXPECT_NE(outerActive, Window());
    EXPECT_EQ(QApplication::activeWindow(), Window());
}

// Alt+F4 closes the dialog in front, then the register itself.
TEST_F(BareDesktop, AltF4ClosesTheDialogThenTheRegister) {
    ASSERT_NO_FATAL_FAILURE(Start());
    bool menuClosed = false;
    onNextModal<QDialog>([&](QDialog* menu) {
        typeKey(Qt::Key_F4, Qt::AltModifier, menu);
        menuClosed = !menu->isVisible();
        if (!menuClosed)
            menu->reject();
    });
    Press(Qt::Key_P);
    EXPECT_TRUE(menuClosed);
    ASSERT_TRUE(Window()->isVisible());
    Press(Qt::Key_F4, Qt::AltModifier);
    EXPECT_FALSE(Window()->isVisible());
}

}  // namespace

#pragma once
// GUI test helpers: the offscreen application, acting on the next modal
// window from inside its own loop, and typing keys.
#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>

namespace testing_support {

// Creates the QApplication (offscreen) for the whole test program; register
// it once per program with
//   static auto* env = testing::AddGlobalTestEnvironment(new QtAppEnvironment);
class QtAppEnvironment : public testing::Environment {
public:
    void SetUp() override;
    void TearDown() override;
};

// Shows the window and makes it the active one, so focus events flow.
void showActive(QWidget* window);

namespace detail {
void whenModal(std::function<bool(QWidget*)> fn, int triesLeft);
}

// Runs fn on the next modal window of type T once its loop runs (the box is
// shown and has its focus). A window still up 10 s after fn ran is closed
// with a test failure, so a test never hangs on it.
template <class T>
void onNextModal(std::function<void(T*)> fn) {
    detail::whenModal(
        [fn](QWidget* w) {
            auto* t = qobject_cast<T*>(w);
            if (!t) return false;
            fn(t);
            return true;
        },
        100);
}

// After QCoreApplication::exit every loop refuses to start until the
// application's own loop has run once; runs it for an instant.
void clearQuit();

// Keys to the widget with the focus in the active (or given) window.
void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, QWidget* window = nullptr);
void typeText(const QString& text, QWidget* window = nullptr);

}  // namespace testing_support

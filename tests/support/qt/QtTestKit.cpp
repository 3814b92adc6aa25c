/*
 * Runs a Qt application inside a Google Test program and drives its windows from test code. SetUp
 * creates the QApplication that the helpers reach through qApp and the active-window queries, so
 * it has to run before them. Work on a modal window is queued as timers, because the code that
 * opens the window is blocked in the modal loop until it closes.
 */
#include "tests/support/qt/QtTestKit.h"

#include <QDialog>

namespace testing_support {
namespace {
// QApplication keeps references to argc and argv for its whole life, so they cannot be locals of
// SetUp.
int argc = 1;
char arg0[] = "tests";
char* argv[] = {arg0, nullptr};
QApplication* app = nullptr;

QWidget* keyTarget(QWidget* window) {
    if (!window) window = QApplication::activeModalWidget();
    if (!window) window = QApplication::activeWindow();
    if (!window) return nullptr;
    QWidget* focus = window->focusWidget();
    return focus ? focus : window;
}
}  // namespace

void QtAppEnvironment::SetUp() {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    app = new QApplication(argc, argv);
}

void QtAppEnvironment::TearDown() {
    for (QWidget* w : QApplication::topLevelWidgets()) delete w;
    delete app;
    app = nullptr;
}

void showActive(QWidget* window) {
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(window));
}

namespace detail {
// Each try is a new zero-delay timer, so events are processed between tries. A window that fn
// rejects counts like no window, and triesLeft 100 means up to 101 tries.
void whenModal(std::function<bool(QWidget*)> fn, int triesLeft) {
    QTimer::singleShot(0, qApp, [fn, triesLeft] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !fn(modal)) {
            if (triesLeft > 0)
                whenModal(fn, triesLeft - 1);
            else
                ADD_FAILURE() << "no modal window of the expected kind appeared";
            return;
        }
        // Becomes null if the window is deleted before the timer fires.
        QPointer<QWidget> still(modal);
        QTimer::singleShot(10000, qApp, [still] {
            if (!still || !still->isVisible()) return;
            ADD_FAILURE() << "a modal window stayed open: " << still->windowTitle().toStdString();
            if (auto* d = qobject_cast<QDialog*>(still.data())) d->done(-1);
            else still->close();
        });
    });
}
}  // namespace detail

void clearQuit() {
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* window) {
    if (QWidget* w = keyTarget(window)) QTest::keyClick(w, key, modifiers);
}

void typeText(const QString& text, QWidget* window) {
    QWidget* w = keyTarget(window);
    if (!w) return;
    for (const QChar c : text) {
        // QTest types Latin-1 only; other letters go with their text, as a
        // keyboard layout sends them.
        if (c.unicode() < 0x100) {
            QTest::keyClicks(w, QString(c));
            continue;
        }
        // Qt names letter keys by their upper-case code: U+0436 gives key 0x0416.
        const auto key = Qt::Key(c.toUpper().unicode());
        QTest::sendKeyEvent(QTest::Press, w, key, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, w, key, QString(c), Qt::NoModifier);
    }
}

}  // namespace testing_support

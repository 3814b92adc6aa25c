/*
 * Checks how key presses turn into command numbers, first as a plain table lookup and then through
 * scopes attached to live widgets. The lookup cases feed hand-made key events to
 * translateAccelerator. The fixture puts a table on a window, so a typed key either becomes a
 * command at target or falls through to the focused edit. Later tests add a second scope on the
 * edit and a child dialog to show where a key stops.
 */
#include "platform/qt/Accelerators.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QVBoxLayout>

#include "platform/qt/WindowMessage.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

using namespace plat;

// Modifiers must match, with 0 meaning no command: Delete gives 32791, Ctrl+Delete gives 32802 and
// Shift+Delete gives 0. A capital L without Shift still matches, while Shift+L does not. The
// keypad modifier does not prevent a match, and the unknown table 999 gives 0.
TEST(TranslateAccelerator, MatchesAsThePlatformDoes) {
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        int table;
        int command;
    } cases[] = {
        {Qt::Key_Delete, Qt::NoModifier, "", 160, 32791},
        {Qt::Key_Delete, Qt::ControlModifier, "", 160, 32802},
        {Qt::Key_Delete, Qt::ShiftModifier, "", 160, 0},
        {Qt::Key_L, Qt::NoModifier, "l", 160, 32784},
        {Qt::Key_L, Qt::NoModifier, "L", 160, 32784},  // Caps Lock
        {Qt::Key_L, Qt::ShiftModifier, "L", 160, 0},
        {Qt::Key_Backtab, Qt::ShiftModifier, "", 160, 32790},
        {Qt::Key_Tab, Qt::NoModifier, "\t", 160, 32789},
        {Qt::Key_Y, Qt::NoModifier, "y", 160, 32812},
        {Qt::Key_Z, Qt::NoModifier, "z", 160, 32812},
        {Qt::Key_O, Qt::ControlModifier, "", 160, 32817},
        {Qt::Key_F9, Qt::NoModifier, "", 160, 32795},
        {Qt::Key_F9, Qt::AltModifier, "", 160, 0},
        {Qt::Key_Enter, Qt::KeypadModifier, "\r", 136, 1},
        {Qt::Key_Return, Qt::NoModifier, "\r", 136, 1},
        {Qt::Key_Down, Qt::KeypadModifier, "", 163, 32794},
        {Qt::Key_Up, Qt::NoModifier, "", 163, 32793},
        {Qt::Key_K, Qt::NoModifier, "k", 180, 32792},
        {Qt::Key_Insert, Qt::ShiftModifier, "", 128, 57637},
        {Qt::Key_Backspace, Qt::AltModifier, "", 128, 57643},
        {Qt::Key_K, Qt::NoModifier, "k", 999, 0},
    };
    for (const auto& c : cases) {
        QKeyEvent e(QEvent::KeyPress, c.key, c.mods, QString::fromLatin1(c.text));
        EXPECT_EQ(translateAccelerator(acceleratorTable(c.table), e), c.command)
            << "key " << std::hex << c.key << " mods " << c.mods.toInt() << " table " << std::dec << c.table;
    }
}

// A child frame stand-in: an edit inside a window that holds table 160.
class FrameFixture : public testing::Test {
protected:
    // Records the commands in order of arrival and accepts each one, so the sender sees it as
    // taken.
    class Target : public QObject {
    public:
        std::vector<int> commands;
        bool event(QEvent* e) override {
            if (auto* c = commandEvent(e)) {
                commands.push_back(c->id());
                c->accept();
                return true;
            }
            return QObject::event(e);
        }
    };

    void SetUp() override {
        auto* layout = new QVBoxLayout(&frame);
        edit = new QLineEdit(QStringLiteral("abc"));
        other = new QLineEdit;
        layout->addWidget(edit);
        layout->addWidget(other);
        AcceleratorScope scope;
        scope.tables = {acceleratorTable(accel::kChildFrameTable)};
        scope.target = &target;
        attachAccelerators(&frame, scope);
        testing_support::showActive(&frame);
        edit->setFocus();
        // With the cursor before "abc", a Delete that reached the edit would visibly remove the
        // "a".
        edit->setCursorPosition(0);
    }

    QWidget frame;
    QLineEdit* edit = nullptr;
    QLineEdit* other = nullptr;
    Target target;
};

// Delete and Tab are both in the table, so they arrive as 32791 and 32789 and leave text and focus
// alone. X has no entry and is typed at position 0, giving "xabc".
TEST_F(FrameFixture, AConsumedKeyNeverReachesTheEdit) {
    testing_support::typeKey(Qt::Key_Delete);
    EXPECT_EQ(edit->text(), QStringLiteral("abc"));
    testing_support::typeKey(Qt::Key_Tab);
    EXPECT_TRUE(edit->hasFocus());  // Tab is list mode, not a focus move
    testing_support::typeKey(Qt::Key_X);  // not in the table: typed
    EXPECT_EQ(edit->text(), QStringLiteral("xabc"));
    EXPECT_EQ(target.commands, (std::vector<int>{32791, 32789}));
}

// L is taken by the hook, which records -1, so neither table yields a command for it. K passes the
// hook and the inner table turns it into 32792. S has no inner match and goes on to the frame's
// scope, which sends 32800 to target.
TEST_F(FrameFixture, TheHookRunsFirstAndInnerScopesWin) {
    std::vector<int> seen;
    AcceleratorScope inner;
    inner.tables = {acceleratorTable(accel::kPaymentTable)};  // K: card section
    inner.onCommand = [&](int c) { seen.push_back(c); return true; };
    inner.hook = [&](QKeyEvent& k) {
        if (k.key() != Qt::Key_L) return false;
        seen.push_back(-1);
        return true;
    };
    attachAccelerators(edit, inner);
    testing_support::typeKey(Qt::Key_L);
    testing_support::typeKey(Qt::Key_K);
    testing_support::typeKey(Qt::Key_S);  // only the outer table knows S
    EXPECT_EQ(seen, (std::vector<int>{-1, 32792}));
    EXPECT_EQ(target.commands, (std::vector<int>{32800}));
    // The inner scope's lambdas refer to the local seen, so it is detached while seen still
    // exists.
    detachAccelerators(edit);
}

// The dialog is a child of the frame, yet Delete typed in it edits "abc" to "bc" and sends the
// frame's target nothing.
TEST_F(FrameFixture, AModalDialogsKeysNeverReachTheFrame) {
    QDialog dialog(&frame);
    auto* dialogEdit = new QLineEdit(QStringLiteral("abc"), &dialog);
    testing_support::showActive(&dialog);
    dialogEdit->setFocus();
    dialogEdit->setCursorPosition(0);
    testing_support::typeKey(Qt::Key_Delete, Qt::NoModifier, &dialog);
    EXPECT_EQ(dialogEdit->text(), QStringLiteral("bc"));
    EXPECT_TRUE(target.commands.empty());
}

}  // namespace

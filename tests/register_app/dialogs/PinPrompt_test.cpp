/*
 * Drives the PIN prompt by keys and clicks, checking both its widgets and the answer
 * AskPinByDialog hands back. The key script is registered with onNextModal before the blocking
 * call, because that call returns only once the dialog has closed. A confirmed PIN comes back as
 * text, while Escape and Otkaži both come back as nullopt.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/dialogs/PinPrompt.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

// Reports a missing control with its id. EXPECT_NE is used because the fatal ASSERT form cannot
// appear in a function that returns a value.
template <class T>
T* control(QWidget* dialog, int id) {
    T* c = plat::findControlAs<T>(dialog, id);
    EXPECT_NE(c, nullptr) << id;
    return c;
}

TEST(PinPrompt, ShowsTheReasonAndAHiddenFieldOfNineCharacters) {
    CPinPrompt prompt(u"LPFR: greška: 2806 PIN kod je blokiran.");
    showActive(&prompt);
    EXPECT_EQ(prompt.windowTitle(), "PIN");
    EXPECT_EQ(control<QLabel>(&prompt, CPinPrompt::kReasonId)->text(), "LPFR: greška: 2806 PIN kod je blokiran.");
    auto* pin = control<QLineEdit>(&prompt, CPinPrompt::kPinId);
    EXPECT_TRUE(pin->hasFocus());
    EXPECT_EQ(pin->echoMode(), QLineEdit::Password);
    typeText("1234567890");
    EXPECT_EQ(pin->text(), "123456789") << "a tenth character is refused";
    EXPECT_EQ(control<QPushButton>(&prompt, IDOK)->text(), "U redu");
    EXPECT_EQ(control<QPushButton>(&prompt, IDCANCEL)->text(), "Otkaži");
}

// Each answer of the cashier, by keys, as the client's asker returns it.
TEST(PinPrompt, AnswersByKeys) {
    struct Case {
        const char* why;
        std::function<void()> keys;
        std::optional<std::u16string> want;
    } cases[] = {
        {"typed and Enter", [] { typeText("0420"); typeKey(Qt::Key_Return); }, u"0420"},
        {"typed, then Escape", [] { typeText("0420"); typeKey(Qt::Key_Escape); }, std::nullopt},
        {"Otkaži", [] {
             typeText("0420");
             control<QPushButton>(QApplication::activeModalWidget(), IDCANCEL)->click();
         }, std::nullopt},
        // An empty field is no PIN: Enter does nothing, so no empty PIN is
        // ever sent to the processor.
        {"Enter on an empty field, then a PIN", [] {
             // U redu is disabled while the field is empty, so this Enter has nothing to press;
             // the 7 typed next makes the second Enter count.
             typeKey(Qt::Key_Return);
             EXPECT_NE(QApplication::activeModalWidget(), nullptr) << "still open";
             EXPECT_FALSE(control<QPushButton>(QApplication::activeModalWidget(), IDOK)->isEnabled());
             typeText("7");
             typeKey(Qt::Key_Return);
         }, u"7"},
    };
    for (const auto& c : cases) {
        // Proves that the dialog really opened. Without it, a call that returned nullopt at once
        // would pass the two cancelling cases.
        bool ran = false;
        onNextModal<CPinPrompt>([&](CPinPrompt*) {
            ran = true;
            c.keys();
        });
        EXPECT_EQ(AskPinByDialog(u"Unesite PIN."), c.want) << c.why;
        EXPECT_TRUE(ran) << c.why;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.why;
    }
}

TEST(PinPrompt, TakingThePinClearsTheField) {
    CPinPrompt prompt(u"r");
    auto* pin = control<QLineEdit>(&prompt, CPinPrompt::kPinId);
    pin->setText("1234");
    // One call both returns the PIN and empties the widget, so the digits do not linger in the
    // field.
    EXPECT_EQ(prompt.TakePin(), u"1234");
    EXPECT_EQ(pin->text(), "");
}

}  // namespace

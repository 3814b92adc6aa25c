/*
 * Drives a small dialog by keyboard to check how focus travels and when the dialog is accepted.
 * Typed keys go through the handling that attachKeyboardDialog installs, and the tests read back
 * the focus widget, the selection and the dialog result. The fixture starts with the first field
 * focused, and the order of the widgets decides the expected stops. Focus can also be moved by
 * direct or queued calls.
 */
#include "platform/qt/KeyboardDialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

using namespace plat;
using testing_support::typeKey;
using testing_support::typeText;

// A payment-like dialog: three fields (the middle one may be disabled), the
// confirming button 1 and a cancel button.
class FieldsFixture : public testing::Test {
protected:
    void SetUp() override {
        auto* layout = new QVBoxLayout(&dialog);
        for (int i = 0; i < 3; ++i) {
            // Only the last field is numeric, which the test of emptied fields relies on.
            fields[i] = new FieldEdit(&dialog, i == 2);
            fields[i]->setText(QStringLiteral("v%1").arg(i));
            setControlId(fields[i], 1000 + i);
            layout->addWidget(fields[i]);
        }
        ok = new QPushButton(QStringLiteral("U redu"), &dialog);
        setControlId(ok, 1);
        cancel = new QPushButton(QStringLiteral("Otkaži"), &dialog);
        layout->addWidget(ok);
        layout->addWidget(cancel);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        // The 1 is the control id given to ok above; it names the button on which Enter confirms.
        attachKeyboardDialog(&dialog, 1);
        testing_support::showActive(&dialog);
        fields[0]->setFocus();
    }
    QWidget* focus() { return QApplication::focusWidget(); }

    QDialog dialog;
    FieldEdit* fields[3] = {};
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
};

// Three Enters walk from field 0 through 1 and 2 to ok, and the result is still 0. Only the
// fourth, pressed on the button itself, accepts. The keypad's Enter behaves like Return.
TEST_F(FieldsFixture, EnterMovesOnAndAcceptsOnlyOnTheConfirmingButton) {
    typeKey(Qt::Key_Return);
    EXPECT_EQ(focus(), fields[1]);
    typeKey(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(focus(), fields[2]);
    typeKey(Qt::Key_Return);
    EXPECT_EQ(focus(), ok);
    EXPECT_EQ(dialog.result(), 0);
    typeKey(Qt::Key_Return);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// With field 1 disabled, Down goes from 0 to 2 and Up returns to 0. Up from the first stop wraps
// to cancel, so buttons are part of the cycle, and Down wraps back.
TEST_F(FieldsFixture, UpAndDownWrapAndSkipDisabledFields) {
    fields[1]->setEnabled(false);
    typeKey(Qt::Key_Down);
    EXPECT_EQ(focus(), fields[2]);
    typeKey(Qt::Key_Up);
    EXPECT_EQ(focus(), fields[0]);
    typeKey(Qt::Key_Up);
    EXPECT_EQ(focus(), cancel);  // wrapped to the last stop
    typeKey(Qt::Key_Down);
    EXPECT_EQ(focus(), fields[0]);
}

TEST_F(FieldsFixture, TheDialogMayHandleACommandItself) {
    struct Taker : QObject {
        bool eventFilter(QObject*, QEvent* e) override {
            // Down first arrives at the dialog as command 32794. Accepting it here suppresses the
            // default move, so the focus stays on field 0.
            if (auto* c = commandEvent(e); c && c->id() == 32794) {
                ++taken;
                c->accept();
                return true;
            }
            return false;
        }
        int taken = 0;
    } taker;
    dialog.installEventFilter(&taker);
    typeKey(Qt::Key_Down);
    EXPECT_EQ(taker.taken, 1);
    EXPECT_EQ(focus(), fields[0]);
    dialog.removeEventFilter(&taker);
}

TEST_F(FieldsFixture, AFieldSelectsAllWhenItGainsTheFocus) {
    typeKey(Qt::Key_Tab);
    EXPECT_EQ(fields[1]->selectedText(), QStringLiteral("v1"));
    fields[0]->setFocus();
    EXPECT_EQ(fields[0]->selectedText(), QStringLiteral("v0"));
    nextField(&dialog);
    EXPECT_EQ(fields[1]->selectedText(), QStringLiteral("v1"));
    // The posted form changes nothing until events are delivered: focus stays on field 1, then
    // moves to 2.
    postNextField(&dialog);
    EXPECT_EQ(focus(), fields[1]);  // queued
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(focus(), fields[2]);
}

// Focusing selects "v2", so one Backspace empties the field and it shows a selected "0". Because
// the zero is selected, typing 7 replaces it and gives "7", not "07". A field that is not numeric
// stays empty.
TEST_F(FieldsFixture, AnEmptiedNumericFieldShowsZeroSelected) {
    fields[2]->setFocus();
    typeKey(Qt::Key_Backspace);
    EXPECT_EQ(fields[2]->text(), QStringLiteral("0"));
    EXPECT_EQ(fields[2]->selectedText(), QStringLiteral("0"));
    typeText(QStringLiteral("7"));
    EXPECT_EQ(fields[2]->text(), QStringLiteral("7"));
    fields[0]->setFocus();
    typeKey(Qt::Key_Backspace);
    EXPECT_EQ(fields[0]->text(), QString());  // not numeric
}

}  // namespace

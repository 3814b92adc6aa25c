/*
 * Drives the frame that stacks the receipt list above the form and decides what a key or a posted
 * command does to the receipt. The frame reaches its panes through ReceiptPanes, so a recording
 * implementation supplies two plain line edits, a finished flag and counters. Keys are typed at
 * the frame; posted commands arrive once events are processed and no dialog is open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTimer>

#include "platform/qt/WindowMessage.h"
#include "register_app/app/CTrobChildFrame.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class RecordingPanes : public ReceiptPanes {
public:
    // Created without a parent; the frame takes both in as its child widgets, and Qt then deletes
    // them with it, so nothing is deleted here.
    RecordingPanes() : list(new QLineEdit), form(new QLineEdit) { form->setObjectName("form"); }
    QWidget* ListView() override { return list; }
    QWidget* Form() override { return form; }
    bool ReceiptFinished() const override { return receiptFinished; }
    // Clears the flag as a new receipt would, which is what keeps the next key from starting
    // another.
    void StartNewReceipt() override {
        ++newReceipts;
        receiptFinished = false;
    }
    void RunPostedCommand(int message) override { commands.push_back(message); }

    QLineEdit* list;
    QLineEdit* form;
    bool receiptFinished = false;
    int newReceipts = 0;
    std::vector<int> commands;
};

struct Frame {
    Frame() : frame(panes) {
        showActive(&frame);
        panes.form->setFocus();
        QApplication::processEvents();
    }
    // Must come before frame, whose constructor is given a reference to it.
    RecordingPanes panes;
    CTrobChildFrame frame;
};

TEST(CTrobChildFrame, AfterAFinishedReceiptEveryKeyButF9AndPStartsANewOne) {
    struct Case { Qt::Key key; Qt::KeyboardModifiers modifiers; int wantNew; } cases[] = {
        {Qt::Key_1, Qt::NoModifier, 1},
        {Qt::Key_Return, Qt::NoModifier, 1},
        {Qt::Key_Shift, Qt::ShiftModifier, 1},  // a modifier alone too
        {Qt::Key_F9, Qt::NoModifier, 0},        // a copy may be asked for
        {Qt::Key_P, Qt::NoModifier, 0},         // the register menu on the finished receipt
    };
    for (const auto& c : cases) {
        Frame f;
        f.panes.receiptFinished = true;
        typeKey(c.key, c.modifiers, &f.frame);
        EXPECT_EQ(f.panes.newReceipts, c.wantNew) << c.key;
        EXPECT_EQ(f.panes.receiptFinished, c.wantNew == 0) << c.key;
        // The total is 1 for every case: after Key_1 the flag is already cleared and this 2 adds
        // nothing, while after F9 it is still set and the 2 starts the receipt.
        typeKey(Qt::Key_2, Qt::NoModifier, &f.frame);  // only the first key starts one
        EXPECT_EQ(f.panes.newReceipts, 1) << c.key;
    }
    Frame open;
    typeKey(Qt::Key_1, Qt::NoModifier, &open.frame);
    EXPECT_EQ(open.panes.newReceipts, 0) << "a receipt still open is not restarted";
}

TEST(CTrobChildFrame, PostedMenuCommandsWaitUntilNoModalWindowIsUp) {
    Frame f;
    QDialog modal(&f.frame);
    // The zero delay fires inside the event loop of modal.exec(), so the command is posted while
    // the dialog is up. Events are processed twice to catch a command that is merely put back in
    // the queue once.
    QTimer::singleShot(0, &modal, [&] {
        plat::postMessage(&f.frame, plat::msg::kRefund);
        QApplication::processEvents();
        QApplication::processEvents();
        EXPECT_TRUE(f.panes.commands.empty()) << "ran inside the modal loop";
        modal.reject();
    });
    modal.exec();
    // Delivery may take more than one pass after the dialog closes; five are allowed, and the loop
    // stops at the first recorded command.
    for (int i = 0; i < 5 && f.panes.commands.empty(); ++i)
        QApplication::processEvents();
    EXPECT_EQ(f.panes.commands, std::vector<int>{plat::msg::kRefund});
}

TEST(CTrobChildFrame, ListAboveTheForm) {
    Frame f;
    EXPECT_EQ(f.frame.orientation(), Qt::Vertical);
    EXPECT_EQ(f.frame.widget(0), f.panes.list);
    EXPECT_EQ(f.frame.widget(1), f.panes.form);
}

}  // namespace

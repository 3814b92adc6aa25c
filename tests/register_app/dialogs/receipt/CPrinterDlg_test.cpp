/*
 * Tests the register menu, which handles its choices in two ways. A command such as a refund or a
 * copy is only recorded in Message and closes the menu, leaving the document untouched until the
 * caller acts on it. The financial status, the settings and the processor check run at once with
 * the menu still open. The training button switches the mode and closes the menu, so its effect is
 * looked for in a newly built dialog.
 */
#include "register_app/dialogs/receipt/CPrinterDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/msgbox.h"
#include "register_app/document/RegisterReports.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class CPrinterDlgTest : public doc_test::DocTest {
protected:
    static QPushButton* Button(QWidget* d, int id) { return plat::findControlAs<QPushButton>(d, id); }
    // Empty by default; a test fills in the callbacks it needs before it builds the dialog.
    CPrinterDlg::Actions actions;
};

TEST_F(CPrinterDlgTest, LettersRecordTheCommandWhichRunsOnlyAfterTheMenuIsGone) {
    struct Case { Qt::Key key; int message; } cases[] = {
        {Qt::Key_D, doc::kMsgPostedReceipts},
        {Qt::Key_F, doc::kMsgRefund},
        {Qt::Key_P, doc::kMsgProforma},
        {Qt::Key_K, doc::kMsgCopy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const int cursorBefore = plat::CursorCounter::count();
        CPrinterDlg dlg(*doc, actions);
        // The cursor count rises as the dialog is constructed, before it is shown, and must be
        // back at its starting value once exec returns.
        EXPECT_EQ(plat::CursorCounter::count(), cursorBefore + 1);
        onNextModal<CPrinterDlg>([&](CPrinterDlg* d) {
            showActive(d);
            typeKey(c.key, Qt::NoModifier, d);
        });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.Message(), c.message);
        EXPECT_EQ(plat::CursorCounter::count(), cursorBefore) << "hidden as the menu closes";
        // Kind and transaction still at 0 show that the document was not changed while the menu
        // was open.
        EXPECT_EQ(doc->Header().kind, 0) << "nothing ran inside the menu";
        EXPECT_EQ(doc->Header().transaction, 0);
    }
}

// A cashier without a mouse moves to a button and presses Enter (the main
// key or the keypad's): the button is pressed, as in every dialog.
TEST_F(CPrinterDlgTest, EnterPressesTheFocusedButton) {
    int statusRuns = 0;
    actions.financialStatus = [&](QWidget*) { ++statusRuns; };
    // Return and the keypad's Enter are separate keys in Qt, so each one goes through the whole
    // sequence.
    struct Case { Qt::Key key; Qt::KeyboardModifiers modifiers; } cases[] = {
        {Qt::Key_Return, Qt::NoModifier},
        {Qt::Key_Enter, Qt::KeypadModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        CPrinterDlg dlg(*doc, actions);
        onNextModal<CPrinterDlg>([&](CPrinterDlg* d) {
            showActive(d);
            Button(d, doc::kFinancialStatus)->setFocus();
            typeKey(c.key, c.modifiers, d);
            EXPECT_TRUE(d->isVisible()) << "the financial status leaves the menu open";
            // The refund comes second because it closes the menu; the financial status has to be
            // pressed while the menu is still open.
            Button(d, doc::kRefundButton)->setFocus();
            typeKey(c.key, c.modifiers, d);
        });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.Message(), doc::kMsgRefund);
    }
    // One run for each of the two keys; a higher number would mean that one press had fired twice.
    EXPECT_EQ(statusRuns, 2);
}

TEST_F(CPrinterDlgTest, ALetterOfADisabledButtonDoesNothing) {
    // With an entry on the current receipt, the posted receipts and the training switch are
    // disabled, and the proforma button offers to turn that receipt into a proforma.
    Enter(102, 1);
    CPrinterDlg dlg(*doc, actions);
    showActive(&dlg);
    EXPECT_FALSE(Button(&dlg, doc::kPostedReceipts)->isEnabled());
    typeKey(Qt::Key_D, Qt::NoModifier, &dlg);
    EXPECT_TRUE(dlg.isVisible());
    // 0 means that no command was recorded, so the letter did not get round the disabled button.
    EXPECT_EQ(dlg.Message(), 0);
    EXPECT_EQ(Button(&dlg, doc::kProformaButton)->text(), "Tekući račun u predračun");
    EXPECT_FALSE(Button(&dlg, doc::kTraining)->isEnabled());
}

TEST_F(CPrinterDlgTest, TrainingIsSwitchedByItsButtonAndShownRed) {
    {
        // The inner scope destroys this dialog before the next one is built. The click closes the
        // menu, so the red colour can only be checked on a new dialog, which reads the mode
        // afresh.
        CPrinterDlg dlg(*doc, actions);
        EXPECT_NE(Button(&dlg, doc::kTraining)->palette().color(QPalette::Button), QColor(Qt::red));
        Button(&dlg, doc::kTraining)->click();
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(conf.training, 1);
    EXPECT_EQ(doc->Header().kind, CTrobDoc::kKindTraining);
    CPrinterDlg dlg(*doc, actions);
    EXPECT_EQ(Button(&dlg, doc::kTraining)->palette().color(QPalette::Button), QColor(Qt::red));
    // Copying is not offered in training mode.
    EXPECT_FALSE(Button(&dlg, doc::kCopyButton)->isEnabled());
    Button(&dlg, doc::kTraining)->click();
    EXPECT_EQ(conf.training, 0);
}

TEST_F(CPrinterDlgTest, TheProcessorCheckNamesTheProcessorInUseAndTheMenuStays) {
    testing_support::ScriptedPresenter presenter;
    // Queued before the click, since the box opens and is answered within it.
    presenter.answerBox(IDOK);
    CPrinterDlg dlg(*doc, actions);
    showActive(&dlg);
    Button(&dlg, doc::kProcessorCheck)->click();
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, u"LPFR konekcija je aktivna.");
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(CPrinterDlgTest, AFailedSettingsRunEndsTheProgramThroughItsLoop) {
    int statusRuns = 0, settingsRuns = 0;
    actions.financialStatus = [&](QWidget*) { ++statusRuns; };
    // Returning false reports that the settings run failed, which makes the menu ask the program
    // to quit with code 1.
    actions.settings = [&](QWidget*) {
        ++settingsRuns;
        return false;
    };
    CPrinterDlg dlg(*doc, actions);
    showActive(&dlg);
    Button(&dlg, doc::kFinancialStatus)->click();
    EXPECT_EQ(statusRuns, 1);
    Button(&dlg, doc::kSettings)->click();
    EXPECT_EQ(settingsRuns, 1);
    EXPECT_TRUE(dlg.isVisible()) << "the quit is queued, not run inside the click";
    // This loop takes the place of the program's own: the queued quit is delivered here and ends
    // it with exit code 1.
    QEventLoop loop;
    EXPECT_EQ(loop.exec(), 1);
    clearQuit();
}

}  // namespace

/*
 * Drives the discount dialog by simulated keys and checks that its percent, discount and
 * new-amount fields stay in step. Each case builds the dialog from a mode, the old amount, the
 * current amount and the highest percent, then enters a value and leaves the field with Enter,
 * which makes the dialog recompute the other two. The last check is often Result(), whose meaning
 * depends on the mode: the new amount for a line, the percent for a whole receipt.
 */
#include "register_app/dialogs/CPopustDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class CPopustDlgTest : public ::testing::Test {
protected:
    // Open balloons are reached through a static call, not through a dialog, so one left by
    // another test would upset the checks on their number.
    void SetUp() override { CloseBalloons(); }
    void TearDown() override { CloseBalloons(); }
    static void CloseBalloons() {
        for (auto* b : CBalloonMsgWnd::openBalloons())
            b->close();
    }
    static QString Text(QWidget* dlg, int id) { return plat::findControlAs<QLineEdit>(dlg, id)->text(); }
    // Selecting the old text first makes the typed text replace it; without the closing Enter the
    // value would not be taken over before the checks.
    static void Type(QWidget* dlg, int id, const QString& text) {
        auto* field = plat::findControlAs<QLineEdit>(dlg, id);
        field->setFocus();
        field->selectAll();
        typeText(text, dlg);
        typeKey(Qt::Key_Return, Qt::NoModifier, dlg);  // to the next field: the typed one is left
    }
};

// 15 is cut to 10, and the other fields follow the cut value: 10% of 200 is 20, leaving 180.
TEST_F(CPopustDlgTest, TypedPercentAboveTheMaximumIsCutWithTheBalloon) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 200, 10);
    showActive(&dlg);
    EXPECT_EQ(QApplication::focusWidget(), plat::findControl(&dlg, CPopustDlg::kPercentId));
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().empty());
    Type(&dlg, CPopustDlg::kPercentId, "15");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kPercentId), "10,00");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kDiscountId), "20,00");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "180,00");
    ASSERT_EQ(CBalloonMsgWnd::openBalloons().size(), 1u);
    EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->text(), "Maksinlani rabat je 10,00%");
    EXPECT_EQ(dlg.Result(), 180);
}

// Unlike a percent above the maximum, these entries return to the previous value with no balloon.
// The accepted 185.5 gives 200 - 185.5 = 14.50, which is 7.25% of 200.
TEST_F(CPopustDlgTest, OutOfRangeValuesArePutBackAndCommaOrDotIsAccepted) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 190, 10);
    showActive(&dlg);
    Type(&dlg, CPopustDlg::kNewId, "250");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "190,00");
    Type(&dlg, CPopustDlg::kDiscountId, "199,995");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kDiscountId), "10,00");
    Type(&dlg, CPopustDlg::kNewId, "185.5");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kDiscountId), "14,50");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kPercentId), "7,25");
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().empty());
}

// The percent starts at 5 (190 of 200), so a single Backspace empties the field only if its whole
// text is selected. The selected 0 lets the next digit replace it.
TEST_F(CPopustDlgTest, AnEmptiedFieldShowsZeroSelected) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 190, 10);
    showActive(&dlg);
    auto* percent = plat::findControlAs<QLineEdit>(&dlg, CPopustDlg::kPercentId);
    percent->setFocus();
    typeKey(Qt::Key_Backspace, Qt::NoModifier, &dlg);
    EXPECT_EQ(percent->text(), "0");
    EXPECT_EQ(percent->selectedText(), "0");
}

// The captions are checked before the dialog is shown, so the constructor must set them.
TEST_F(CPopustDlgTest, ReceiptModeCaptionsAndThePercentHandedBack) {
    CPopustDlg dlg(doc::DiscountRequest::Receipt, 1000, 1000, 10);
    EXPECT_EQ(dlg.windowTitle(), "Popust na celom računu");
    EXPECT_EQ(plat::findControlAs<QLabel>(&dlg, CPopustDlg::kOldLabelId)->text(), "Stari iznos računa:");
    EXPECT_EQ(plat::findControlAs<QLabel>(&dlg, CPopustDlg::kNewLabelId)->text(), "Novi iznos računa:");
    showActive(&dlg);
    Type(&dlg, CPopustDlg::kPercentId, "5");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "950,00");
    EXPECT_EQ(dlg.Result(), 5);
}

TEST_F(CPopustDlgTest, EnterOnTheLastFieldMovesOnAndOnOkAccepts) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 200, 10);
    std::optional<double> result;
    // Registered before exec(), which blocks until the handler's last Enter, on the OK button,
    // accepts the dialog.
    onNextModal<CPopustDlg>([](CPopustDlg* d) {
        showActive(d);
        auto* field = plat::findControlAs<QLineEdit>(d, CPopustDlg::kPercentId);
        EXPECT_EQ(d->focusWidget(), field);
        field->selectAll();
        typeText("5", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // discount
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // new
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // "U redu"
        EXPECT_TRUE(d->isVisible()) << "Enter on a field closes nothing";
        EXPECT_EQ(plat::controlId(QApplication::focusWidget()), IDOK);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.Result(), 190);
}

}  // namespace

/*
 * Tests the discount dialog, whose percent, discount and new price fields are linked: leaving one
 * after typing recalculates the other two. The dialog is built from a mode, the old amount, the
 * current amount and the largest percent allowed. A percent above that maximum is cut down to it,
 * while a value outside a field's range is refused and the former one restored, each with a
 * balloon. Result gives the new price in Line mode and the percent in Receipt mode.
 */
#include "register_app/dialogs/receipt/CPopustDlg.h"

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

// Balloons are closed before and after each test because their list is shared, and the tests count
// what is open.
class CPopustDlgTest : public ::testing::Test {
protected:
    void SetUp() override { CloseBalloons(); }
    void TearDown() override { CloseBalloons(); }
    static void CloseBalloons() {
        for (auto* b : CBalloonMsgWnd::openBalloons())
            b->close();
    }
    static QString Text(QWidget* dlg, int id) { return plat::findControlAs<QLineEdit>(dlg, id)->text(); }
    // Replaces the text of a field and commits it. The value is taken when the field is left, so
    // without the final Enter nothing would be checked or recalculated.
    static void Type(QWidget* dlg, int id, const QString& text) {
        auto* field = plat::findControlAs<QLineEdit>(dlg, id);
        field->setFocus();
        field->selectAll();
        typeText(text, dlg);
        typeKey(Qt::Key_Return, Qt::NoModifier, dlg);  // to the next field: the typed one is left
    }
};

TEST_F(CPopustDlgTest, TypedPercentAboveTheMaximumIsCutWithTheBalloon) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 200, 10);
    showActive(&dlg);
    EXPECT_EQ(QApplication::focusWidget(), plat::findControl(&dlg, CPopustDlg::kPercentId));
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().empty());
    // 15 is cut to the maximum of 10, and the rest follows from the cut value: 10 % of 200 is a
    // discount of 20, which leaves 180.
    Type(&dlg, CPopustDlg::kPercentId, "15");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kPercentId), "10,00");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kDiscountId), "20,00");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "180,00");
    ASSERT_EQ(CBalloonMsgWnd::openBalloons().size(), 1u);
    EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->text(), "Maksinlani rabat je 10,00%");
    EXPECT_EQ(dlg.Result(), 180);
}

TEST_F(CPopustDlgTest, RefusedValuesArePutBackWithABalloonAndCommaOrDotIsAccepted) {
    // An old price of 200 and a current one of 190 start the dialog at a discount of 10, or 5 %.
    // Each refusal must return to these values, so the cases can share one dialog.
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 190, 10);
    showActive(&dlg);
    const QString percent = "Potrebno je uneti broj u opsegu od 0,00 do 100,00";
    // The new price may not exceed the old 200 nor fall below 0,01, so the discount may reach
    // 199,99 at most. 199,995 would leave just half a hundredth and is refused, not rounded.
    struct Case { int id; const char* typed; const char* shown; QString balloon; } cases[] = {
        {CPopustDlg::kNewId, "250", "190,00", "Potrebno je uneti broj u opsegu od 0,01 do 200,00"},
        {CPopustDlg::kDiscountId, "199,995", "10,00", "Potrebno je uneti broj u opsegu od 0,00 do 199,99"},
        {CPopustDlg::kDiscountId, "-5", "10,00", "Potrebno je uneti broj u opsegu od 0,00 do 199,99"},
        {CPopustDlg::kPercentId, "-5", "5,00", percent},  // would raise the price to 210
        {CPopustDlg::kPercentId, "-1e999", "5,00", percent},
        {CPopustDlg::kPercentId, "1e999", "5,00", percent},
    };
    for (const auto& c : cases) {
        CloseBalloons();
        Type(&dlg, c.id, c.typed);
        EXPECT_EQ(Text(&dlg, c.id), c.shown) << c.typed;
        EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "190,00") << c.typed;
        ASSERT_EQ(CBalloonMsgWnd::openBalloons().size(), 1u) << c.typed;
        EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->text(), c.balloon) << c.typed;
        EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->icon(), BalloonIconError) << c.typed;
    }
    EXPECT_EQ(dlg.Result(), 190);
    CloseBalloons();
    // The dot is accepted as a decimal separator: 200 - 185,5 = 14,5, and 14,5 / 200 = 7,25 %.
    // That is under the maximum of 10, so no balloon appears.
    Type(&dlg, CPopustDlg::kNewId, "185.5");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kDiscountId), "14,50");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kPercentId), "7,25");
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().empty());
    EXPECT_EQ(dlg.Result(), 185.5);
}

TEST_F(CPopustDlgTest, AnEmptiedFieldShowsZeroSelected) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 190, 10);
    showActive(&dlg);
    auto* percent = plat::findControlAs<QLineEdit>(&dlg, CPopustDlg::kPercentId);
    percent->setFocus();
    // The text is selected when the field gets the focus, so one Backspace empties it. The zero
    // put in its place is selected too, so the next digit typed replaces it.
    typeKey(Qt::Key_Backspace, Qt::NoModifier, &dlg);
    EXPECT_EQ(percent->text(), "0");
    EXPECT_EQ(percent->selectedText(), "0");
}

TEST_F(CPopustDlgTest, ReceiptModeCaptionsAndThePercentHandedBack) {
    CPopustDlg dlg(doc::DiscountRequest::Receipt, 1000, 1000, 10);
    EXPECT_EQ(dlg.windowTitle(), "Popust na celom računu");
    EXPECT_EQ(plat::findControlAs<QLabel>(&dlg, CPopustDlg::kOldLabelId)->text(), "Stari iznos računa:");
    EXPECT_EQ(plat::findControlAs<QLabel>(&dlg, CPopustDlg::kNewLabelId)->text(), "Novi iznos računa:");
    showActive(&dlg);
    Type(&dlg, CPopustDlg::kPercentId, "5");
    EXPECT_EQ(Text(&dlg, CPopustDlg::kNewId), "950,00");
    // In this mode the caller gets the percent, 5, and not the new total of 950.
    EXPECT_EQ(dlg.Result(), 5);
}

TEST_F(CPopustDlgTest, EnterOnTheLastFieldMovesOnAndOnOkAccepts) {
    CPopustDlg dlg(doc::DiscountRequest::Line, 200, 200, 10);
    std::optional<double> result;
    // Three Enters walk from percent through discount and new price to U redu, and a fourth one
    // accepts. With 5 % off 200 the result is 190.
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

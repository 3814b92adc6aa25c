/*
 * Tests the deposit entry dialog by itself, then the financial status dialog that opens it. The
 * fixture builds a FinancialStatus over receipts and a deposit kept in a temporary folder, with a
 * print callback that just counts its calls. The dialog is judged by its list rows, by which of
 * its buttons are enabled and by that count. A deposit typed in the nested dialog is followed
 * through to the list, the printed slip and the stored file.
 */
#include "register_app/dialogs/receipt/CFisPrnFinDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

#include "accounting_db/CTrobHdrSet.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/clock.h"
#include "platform/sys/msgbox.h"
#include "foundation/ui/Balloon.h"
#include "register_app/dialogs/receipt/CDepozitDlg.h"
#include "register_app/document/FinancialStatus.h"
#include "register_app/files/Depozit.h"
#include "tests/support/ReceiptBuilder.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

constexpr int64_t kNow = 1773566430;

QPushButton* Button(QWidget* d, int id) { return plat::findControlAs<QPushButton>(d, id); }

TEST(CDepozitDlg, PrintIsEnabledAboveZeroAndEnterOnItAsksForTheSlip) {
    // The keys follow the typed amount: the first one leaves the field and the last one presses a
    // button. The print member tells which button closed the dialog, true for Štampaj and false
    // for U redu.
    struct Case {
        const char* typed;
        std::vector<Qt::Key> keys;
        bool printEnabled, print;
        double amount;
    } cases[] = {
        {"5000", {Qt::Key_Return, Qt::Key_Return}, true, true, 5000},  // field -> "Štampaj", Enter
        {"0", {Qt::Key_Return, Qt::Key_Return}, false, false, 0},      // "Štampaj" disabled: "U redu"
        {"12,5", {Qt::Key_Return, Qt::Key_Down, Qt::Key_Return}, true, false, 12.5},  // on to "U redu"
        {"7.25", {Qt::Key_Down, Qt::Key_Return}, true, true, 7.25},    // Down moves as Enter does
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CDepozitDlg dlg(0);
        // The dialog starts from an amount of 0, so printing is disabled until something above
        // zero is typed.
        EXPECT_FALSE(Button(&dlg, CDepozitDlg::kPrintId)->isEnabled());
        // Registered before exec, which blocks until the dialog closes; the script is what types
        // the amount and closes it.
        onNextModal<CDepozitDlg>([&c](CDepozitDlg* d) {
            showActive(d);
            plat::findControlAs<QLineEdit>(d, CDepozitDlg::kAmountId)->selectAll();
            typeText(c.typed, d);
            EXPECT_EQ(Button(d, CDepozitDlg::kPrintId)->isEnabled(), c.printEnabled);
            for (Qt::Key key : c.keys)
                typeKey(key, Qt::NoModifier, d);
        });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        EXPECT_EQ(dlg.Print(), c.print);
        EXPECT_EQ(dlg.Amount(), c.amount);
    }
}

TEST(CDepozitDlg, AnAmountThatIsNotFiniteOrBelowZeroIsRefusedWithABalloon) {
    // The texts break the range in different ways: -5 is below zero, 1e999 and -1e999 overflow a
    // double, and 1000000000 is finite but just above the upper limit of 999999999,99.
    for (const char* typed : {"-5", "1e999", "-1e999", "1000000000"}) {
        SCOPED_TRACE(typed);
        // The list of open balloons is shared by all dialogs, so one left from the previous text
        // would spoil the count of exactly one below.
        for (auto* b : CBalloonMsgWnd::openBalloons())
            b->close();
        CDepozitDlg dlg(0);
        onNextModal<CDepozitDlg>([typed](CDepozitDlg* d) {
            showActive(d);
            auto* field = plat::findControlAs<QLineEdit>(d, CDepozitDlg::kAmountId);
            field->selectAll();
            typeText(typed, d);
            typeKey(Qt::Key_Return, Qt::NoModifier, d);  // to a button
            typeKey(Qt::Key_Return, Qt::NoModifier, d);  // the amount taken
            EXPECT_TRUE(d->isVisible()) << "refused: the dialog stays";
            EXPECT_EQ(d->focusWidget(), field);
            ASSERT_EQ(CBalloonMsgWnd::openBalloons().size(), 1u);
            EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->text(), "Unesite broj između 0 i 999999999,99.");
            EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->icon(), BalloonIconError);
            typeText("20", d);  // the refused text is selected: typed over
            typeKey(Qt::Key_Return, Qt::NoModifier, d);
            typeKey(Qt::Key_Return, Qt::NoModifier, d);
        });
        ASSERT_EQ(dlg.exec(), QDialog::Accepted);
        // Exactly 20 shows that the new digits replaced the refused text instead of being added to
        // it.
        EXPECT_EQ(dlg.Amount(), 20);
    }
    for (auto* b : CBalloonMsgWnd::openBalloons())
        b->close();
}

// The order of the members matters, since they are constructed as declared: the folder must exist
// before the receipts and the deposit are opened in it, and status refers to both of them.
class CFisPrnFinDlgTest : public ::testing::Test {
protected:
    // Stores a one-line receipt issued and signed a minute before the fixed clock and paid in full
    // with payment type 1, which the dialog lists as Gotovina.
    void AddCashSale(double total) {
        StageReceipt(receipts, {.reg = 1, .issued = kNow - 60, .signedAt = kNow - 60, .total = total,
                                .paid = {{1, total}}, .lineCount = 1});
        receipts.WriteHeaderOnly();
    }
    // Joins the first two columns of each row as "name=amount", so that a test can compare the
    // whole list, including its order, in one step.
    QStringList Rows(QWidget* d) {
        auto* list = plat::findControlAs<QTableView>(d, CFisPrnFinDlg::kListId);
        QStringList out;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            out << list->model()->index(r, 0).data().toString() + "=" + list->model()->index(r, 1).data().toString();
        return out;
    }
    // The expected vectors in the tests follow this order: deposit, X, Z, reset.
    std::vector<bool> Enabled(QWidget* d) {
        std::vector<bool> out;
        for (int id : {CFisPrnFinDlg::kDepositId, CFisPrnFinDlg::kXId, CFisPrnFinDlg::kZId, CFisPrnFinDlg::kResetId})
            out.push_back(Button(d, id)->isEnabled());
        return out;
    }

    TempDir dir;
    sys::ScopedClock clock{[] { return kNow; }};
    CTrobHdrSet receipts{dir.folder(), 1};
    Depozit depozit{dir.folder()};
    int printed = 0;
    // Stands in for the printer. Returning true reports success, and the counter shows how many
    // times something was sent to print.
    doc::FinancialStatus status{receipts, depozit, 1, {u"", u"", u""}, [this](std::vector<PrintLine>&) {
                                    ++printed;
                                    return true;
                                }};
};

TEST_F(CFisPrnFinDlgTest, ZEmptiesTheListAndLeavesOnlyTheDeposit) {
    AddCashSale(800);
    CFisPrnFinDlg dlg(status);
    // A single cash sale of 800 gives two rows, the payment type and the total turnover, with the
    // same amount.
    EXPECT_EQ(Rows(&dlg), (QStringList{"Gotovina=800,00", "UKUPAN PROMET:=800,00"}));
    EXPECT_EQ(Enabled(&dlg), (std::vector<bool>{true, true, true, true}));
    // X comes first because it prints and leaves the turnover in place; Z prints too but empties
    // the list, after which an X would have nothing to report.
    Button(&dlg, CFisPrnFinDlg::kXId)->click();
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(Rows(&dlg).size(), 2);
    Button(&dlg, CFisPrnFinDlg::kZId)->click();
    EXPECT_EQ(printed, 2);
    EXPECT_TRUE(Rows(&dlg).isEmpty());
    EXPECT_EQ(Enabled(&dlg), (std::vector<bool>{true, false, false, false}));
}

// Keys alone: Enter (the main key or the keypad's) presses the focused button.
TEST_F(CFisPrnFinDlgTest, EnterPressesTheFocusedButton) {
    AddCashSale(800);
    CFisPrnFinDlg dlg(status);
    showActive(&dlg);
    ASSERT_EQ(dlg.focusWidget(), Button(&dlg, CFisPrnFinDlg::kDepositId));
    int depositDialogs = 0;
    // The nested dialog is rejected at once, so no deposit is stored and no slip printed. That is
    // why the X below brings the count to 1 and not 2.
    onNextModal<CDepozitDlg>([&](CDepozitDlg* d) {
        ++depositDialogs;
        d->reject();
    });
    typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
    EXPECT_EQ(depositDialogs, 1);

    Button(&dlg, CFisPrnFinDlg::kXId)->setFocus();
    typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
    EXPECT_EQ(printed, 1);
    EXPECT_EQ(Rows(&dlg).size(), 2) << "X leaves the turnover";
    Button(&dlg, CFisPrnFinDlg::kZId)->setFocus();
    // Qt reports the keypad's Enter as a key of its own, distinct from Key_Return, so it needs its
    // own check.
    typeKey(Qt::Key_Enter, Qt::KeypadModifier, &dlg);
    EXPECT_EQ(printed, 2);
    EXPECT_TRUE(Rows(&dlg).isEmpty()) << "Z resets it";
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(CFisPrnFinDlgTest, TheDepositEnteredShowsAtOnce) {
    CFisPrnFinDlg dlg(status);
    // With neither sales nor a deposit there is nothing to report, and just the deposit button is
    // enabled. Entering 5000 is enough to enable the other three.
    EXPECT_EQ(Enabled(&dlg), (std::vector<bool>{true, false, false, false}));
    onNextModal<CDepozitDlg>([](CDepozitDlg* d) {
        showActive(d);
        typeText("5000", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // "Štampaj"
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    Button(&dlg, CFisPrnFinDlg::kDepositId)->click();
    EXPECT_EQ(Rows(&dlg), (QStringList{"Depozit:=5000,00"}));
    EXPECT_EQ(printed, 1) << "the slip";
    EXPECT_EQ(Enabled(&dlg), (std::vector<bool>{true, true, true, true}));
    // A second Depozit opened on the same folder reads the amount back, which shows that it was
    // stored and not merely held by the dialog's own object.
    EXPECT_EQ(Depozit(dir.folder()).Amount(), 5000);
}

}  // namespace

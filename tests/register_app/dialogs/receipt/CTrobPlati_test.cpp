// The payment dialog driven by keys, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/dialogs/receipt/KupSifrDlg.h"
#include "register_app/files/CKupSifr.h"
#include "tests/register_app/files/CsvFixture.h"
#include "register_app/files/CTrobKup.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;
namespace plati = doc::plati;

namespace {

// Destruction runs against the order of declaration: the dialog goes first, then the logic it was
// built on, then the header the logic writes to. A new member that the dialog or the logic refers
// to belongs above them.
class PlatiTest : public ::testing::Test {
protected:
    // One bill of 1000 and one customer, whose debit of 4500 against a limit of 5000 leaves 500 to
    // spend. The card test depends on that difference.
    PlatiTest() {
        customers.Clear();
        KupRecord& r = customers.Rec();
        r.SetAccountingNo(7);
        r.SetCode(u"K7");
        r.SetBuyerId(u"10:123456789");
        r.SetName(u"Ana");
        r.SetCardDebit(4500);
        r.SetCardLimit(5000);
        customers.Save();
        header.total = 1000;
        settings.consumerCards = true;
    }
    // Takes header, settings and codeList as they stand, so a test sets them before this call if
    // the dialog is to open with them. The logic is made first because the dialog is constructed
    // on it.
    CTrobPlati& Open() {
        logic = std::make_unique<doc::PaymentLogic>(header, customers, settings);
        dialog = std::make_unique<CTrobPlati>(*logic, codeList);
        showActive(dialog.get());
        return *dialog;
    }
    QLineEdit* Edit(int id) { return plat::findControlAs<QLineEdit>(dialog.get(), id); }
    QPushButton* Pay() { return plat::findControlAs<QPushButton>(dialog.get(), plati::kPay); }
    // Asks the application, not the dialog, so the answer is the control that really has the
    // keyboard in the active window.
    int Focus() { return plat::controlId(QApplication::focusWidget()); }

    TempDir dir;
    CTrobKup customers{dir.folder()};
    TROBHDR header{};
    doc::PaymentSettings settings;
    doc::BuyerCodeListRunner codeList;
    std::unique_ptr<doc::PaymentLogic> logic;
    std::unique_ptr<CTrobPlati> dialog;
};

TEST_F(PlatiTest, KeysMoveInsideTheSectionThatHasTheKeyboard) {
    // With this option on, the cash field opens holding the whole bill, 1000,00, which leaves 0,00
    // as change.
    settings.payDialogOption = true;
    Open();
    EXPECT_EQ(Focus(), plati::kCash);
    EXPECT_EQ(Edit(plati::kCash)->text(), "1000,00");
    EXPECT_EQ(Edit(plati::kChange)->text(), "0,00");
    EXPECT_FALSE(Pay()->autoDefault());

    // The group box around the payment fields. Ten presses each way check that the focus stays on
    // one of its descendants, whatever happens at the first and the last field.
    auto* payment = plat::findControl(dialog.get(), 1554);
    for (int i = 0; i < 10; ++i) {
        typeKey(Qt::Key_Down);
        EXPECT_TRUE(payment->isAncestorOf(QApplication::focusWidget())) << i;
    }
    for (int i = 0; i < 10; ++i) {
        typeKey(Qt::Key_Up);
        EXPECT_TRUE(payment->isAncestorOf(QApplication::focusWidget())) << i;
    }

    // One press, one switch, whatever the case.
    typeText("k");
    EXPECT_EQ(Focus(), plati::kCardId);
    // The same letter with Shift held leads back to cash, and the capital K after it leads to the
    // card field again: three presses, three switches.
    typeKey(Qt::Key_K, Qt::ShiftModifier);
    EXPECT_EQ(Focus(), plati::kCash);
    typeText("K");
    EXPECT_EQ(Focus(), plati::kCardId);
    // The customer section keeps the keyboard in the same way. The change field is checked by its
    // id as well, as a place where Down must not stop.
    for (int i = 0; i < 8; ++i) {
        typeKey(Qt::Key_Down);
        EXPECT_FALSE(payment->isAncestorOf(QApplication::focusWidget())) << i;
        EXPECT_NE(Focus(), plati::kChange);
    }
}

TEST_F(PlatiTest, TypingRecomputesAndEnterPaysOnlyFromPlati) {
    Open();
    EXPECT_FALSE(Pay()->isEnabled());
    // The focus starts on cash. Here 800 of 1000 leaves 200 still to pay; further down 1200 gives
    // 200 back. The amount shown is 200,00 both times, so the caption alone tells a remainder from
    // change.
    typeText("800");
    typeKey(Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Enter on a field moves on";
    EXPECT_EQ(plat::findControlAs<QLabel>(dialog.get(), plati::kChangeLabel)->text(), "Ostatak za uplatu:");
    EXPECT_EQ(Edit(plati::kChange)->text(), "200,00");
    EXPECT_FALSE(Pay()->isEnabled());
    // Enter again while the Pay button is disabled: this must not close the dialog either.
    typeKey(Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());

    Edit(plati::kCash)->setFocus();
    // Selecting first makes the typed 1200 replace the old amount instead of being added to its
    // digits.
    Edit(plati::kCash)->selectAll();
    typeText("1200");
    // One Down from cash reaches the Pay button, so the Enter that follows is pressed on the
    // button and not on a field. That is what accepts the dialog.
    typeKey(Qt::Key_Down);
    EXPECT_TRUE(Pay()->isEnabled());
    EXPECT_EQ(Edit(plati::kChange)->text(), "200,00");
    EXPECT_EQ(plat::findControlAs<QLabel>(dialog.get(), plati::kChangeLabel)->text(), "Povraćaj:");
    EXPECT_EQ(Focus(), plati::kPay);
    typeKey(Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(double{header.payments[1]}, 1200);  // a copy: the header is packed
    EXPECT_EQ(logic->change, 200);
}

TEST_F(PlatiTest, EnterInAnEmptyCodeOpensTheCodeList) {
    std::vector<int> asked;
    // Records which list was asked for and answers as if code 10 had been picked. It is set before
    // Open(), which passes it to the dialog.
    codeList = [&](int list) -> std::optional<std::u16string> {
        asked.push_back(list);
        return u"10";
    };
    Open();
    typeText("k");
    typeKey(Qt::Key_Down);
    EXPECT_EQ(Focus(), plati::kBuyerCode);
    typeKey(Qt::Key_Return);
    // One request, for list 0. The answer goes into the empty code field and the focus moves on to
    // the buyer id.
    EXPECT_EQ(asked, std::vector<int>{0});
    EXPECT_EQ(Edit(plati::kBuyerCode)->text(), "10");
    EXPECT_EQ(Focus(), plati::kBuyerId);
}

TEST_F(PlatiTest, EscapeCancelsAndTheTypedAmountsStay) {
    Open();
    typeText("300");
    typeKey(Qt::Key_Down);
    // Escape rejects the dialog but rolls nothing back: the 300 typed as cash is still in the
    // header afterwards.
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_EQ(double{header.payments[1]}, 300);  // a copy: the header is packed
}

TEST_F(PlatiTest, ACardTypedInTheCustomerSectionPaysWhatItHas) {
    Open();
    typeText("k");
    // The code is put in without keystrokes; the Down that follows leaves the field, and only then
    // are the results checked.
    Edit(plati::kCardId)->setText("K7");
    typeKey(Qt::Key_Down);
    // K7 leads to accounting number 7. The limit of 5000 less the debit of 4500 gives 500, so the
    // card pays 500,00 of the 1000 and the card list names the same sum.
    EXPECT_EQ(int32_t{header.cardCustomer}, 7);  // a copy: the header is packed
    EXPECT_EQ(Edit(plati::kCard)->text(), "500,00");
    EXPECT_EQ(plat::findControlAs<QListWidget>(dialog.get(), plati::kCardList)->item(6)->text(),
              "Kupovina do: 500,00 din");
    EXPECT_EQ(Focus(), plati::kCash) << "a card with a buyer id hands the keyboard to the payment";
}

TEST_F(PlatiTest, ARefundShowsItsOwnCaptionsInRed) {
    // The value 1 makes the receipt a refund. It has to be in the header before Open(), because
    // the title, the captions and the colours are checked straight after opening.
    header.transaction = 1;
    Open();
    EXPECT_EQ(dialog->windowTitle(), "Ispalata po refundaciji");
    EXPECT_EQ(plat::findControlAs<QLabel>(dialog.get(), 1555)->text(), "Iznos refund.:");
    EXPECT_EQ(plat::findControlAs<QLabel>(dialog.get(), 1556)->text(), "Zbir isplata:");
    EXPECT_EQ(plat::findControlAs<QGroupBox>(dialog.get(), 1554)->title(), "Isplata:");
    EXPECT_EQ(Edit(plati::kCash)->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_EQ(Edit(plati::kPaidSum)->palette().color(QPalette::Text), QColor(Qt::red));
    EXPECT_FALSE(Edit(plati::kOptCode)->isEnabled());
}

}  // namespace

namespace {

TEST_F(PlatiTest, AFailedCheckShowsItsBalloonAndKeepsTheDialogOpen) {
    Open();
    // Cash alone covers the bill, which enables the Pay button. The wire amount is then 0,01 over
    // the 1000 of the bill, so it is the one thing left to refuse.
    typeText("1000");
    Edit(plati::kWire)->setFocus();
    Edit(plati::kWire)->selectAll();
    typeText("1000,01");
    typeKey(Qt::Key_Down);
    // An enabled button only means that enough has been paid. The limit on the wire amount is
    // tested on the click, which opens the balloon and puts the focus back on the offending field.
    ASSERT_TRUE(Pay()->isEnabled());
    Pay()->click();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_NE(dialog->result(), QDialog::Accepted);
    const auto balloons = CBalloonMsgWnd::openBalloons();
    ASSERT_FALSE(balloons.isEmpty());
    EXPECT_EQ(balloons.back()->text(), "Uplata virmanom ne može biti veća od iznosa računa");
    EXPECT_EQ(Focus(), plati::kWire);
    // The open balloons are kept for the whole program, not per dialog, so one left behind would
    // show up in the next test.
    BalloonCloseAll();
}

}  // namespace

namespace {

// The buyer-code files as the register loads them, behind the dialog's checks
// and its code list.
TEST_F(PlatiTest, TheRegistersCodeListFillsTheCodeAndItsTablesCheckIt) {
    csv_test::CsvFixture files;
    // Each file has a UTF-8 byte order mark, a heading row and then code and text split by a
    // semicolon. The literal is broken after the mark so that the last hex escape cannot run on
    // into the text.
    files.Write("SifIdKupca.dat", "\xEF\xBB\xBF" "Šifra;Opis\n10;JMBG\n11;Pasoš\n20;PIB\n");
    files.Write("SifOptKup.dat", "\xEF\xBB\xBF" "Šifra;Opis\n30;Broj ugovora\n");
    CKupSifr kinds(files.dir.folder(), files.messages);
    ASSERT_TRUE(kinds.IsLoaded());
    doc::KupSifrCodeTables tables(kinds);
    // The tables and the list runner share one set of loaded files, and both are set before Open()
    // hands them over.
    settings.codes = &tables;
    codeList = MakeBuyerCodeListRunner(kinds, nullptr);

    Open();
    typeText("k");
    typeKey(Qt::Key_Down);
    ASSERT_EQ(Focus(), plati::kBuyerCode);
    // Registered before the Enter that opens the list, since the modal list blocks that call until
    // it closes. Down moves from 10 to 11 and Return takes it.
    onNextModal<KupSifrDlg>([](KupSifrDlg*) {
        typeKey(Qt::Key_Down);
        typeKey(Qt::Key_Return);
    });
    typeKey(Qt::Key_Return);
    EXPECT_EQ(Edit(plati::kBuyerCode)->text(), "11");
    // Asks the dialog for its own focus widget, which does not depend on which window is active
    // once the list has closed.
    EXPECT_EQ(plat::controlId(dialog->focusWidget()), plati::kBuyerId);

    // From here the logic is checked without the dialog. Code 99 is not among 10, 11 and 20, so
    // Check() returns a message; 20 with the optional code 30 is in the files, so it returns
    // nothing.
    logic->buyerCode = u"99";
    logic->buyerIdText = u"123";
    EXPECT_EQ(logic->Check()->message, u"Nepostojeća šifra");
    logic->buyerCode = u"20";
    logic->optCode = u"30";
    logic->optValue = u"U-1";
    EXPECT_EQ(logic->Check(), std::nullopt);
}

}  // namespace

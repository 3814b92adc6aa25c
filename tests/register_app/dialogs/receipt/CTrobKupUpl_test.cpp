/*
 * Tests the dialog in which a customer pays by cheque and cash. The customer is given by
 * accounting number at opening or looked up by the typed identifier, and seven list rows show the
 * name, the place and the state of the card. Enter leads through the identifier, cheque and cash
 * fields to the Plati button, and the amounts are checked when that button is pressed. The fixture
 * stores a single customer in a temporary folder for the dialog to find.
 */
#include "register_app/dialogs/receipt/CTrobKupUpl.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/files/CTrobKup.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class CTrobKupUplTest : public ::testing::Test {
protected:
    // Rec() gives a reference to the current record, which is filled in and then saved. The last
    // Clear blanks that record again, so the dialog has to find the customer in the file and
    // cannot pass on leftover values.
    void SetUp() override {
        customers = std::make_unique<CTrobKup>(dir.folder());
        customers->Clear();
        KupRecord& r = customers->Rec();
        r.SetCode(u"123");
        r.SetBuyerId(u"10:555");
        r.SetName(u"Petar Petrović");
        r.SetPlace(u"Beograd");
        r.SetCardDebit(120);
        r.SetCardCredit(200);
        r.SetCardLimit(1000);
        r.SetAccountingNo(77);
        customers->Save();
        customers->Clear();
    }
    // Each row of the list holds its full text in column 0.
    QString Cell(CTrobKupUpl& dlg, int row) {
        auto* list = plat::findControlAs<QTableView>(&dlg, CTrobKupUpl::kListId);
        return list->model()->index(row, 0).data().toString();
    }
    QLineEdit* Field(CTrobKupUpl& dlg, int id) { return plat::findControlAs<QLineEdit>(&dlg, id); }

    // Declared before customers because members are destroyed in reverse order: the customer file
    // is released before its folder goes away.
    TempDir dir;
    std::unique_ptr<CTrobKup> customers;
};

TEST_F(CTrobKupUplTest, OpensOnTheGivenCustomerAndHandsBackTheAmounts) {
    CTrobKupUpl dlg(*customers, 77);
    EXPECT_EQ(Field(dlg, CTrobKupUpl::kIdField)->text(), "123");
    EXPECT_EQ(Cell(dlg, 0), "Petar Petrović");
    EXPECT_EQ(Cell(dlg, 3), "Beograd");
    // The balance is credit less debit, 200 - 120 = 80. Adding the limit of 1000 gives the 1080 up
    // to which the customer may buy.
    EXPECT_EQ(Cell(dlg, 4), "Stanje kartice: 80,00");
    EXPECT_EQ(Cell(dlg, 5), "Limit: 1000,00");
    EXPECT_EQ(Cell(dlg, 6), "Kupovina do: 1080,00 din");
    onNextModal<CTrobKupUpl>([](CTrobKupUpl* d) {
        showActive(d);
        // The dialog opens with the focus on the identifier, already filled in with 123, so the
        // first Enter merely moves on.
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // cheque
        typeText("500", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // cash
        typeText("12.5", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);  // "Plati"
        EXPECT_EQ(plat::controlId(d->focusWidget()), IDOK);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(dlg.Cheque(), 500);
    EXPECT_EQ(dlg.Cash(), 12.5);
    EXPECT_EQ(dlg.AccountingNo(), 77);
}

TEST_F(CTrobKupUplTest, AnAmountThatIsNotFiniteOrBelowZeroIsRefusedWithABalloon) {
    // The bad amount sits in either field, with a valid one in the other, to show that the focus
    // returns to the field at fault and not simply to the first.
    struct Case { const char* cheque; const char* cash; int refusedId; } cases[] = {
        {"-5", "10", CTrobKupUpl::kChequeId},
        {"10", "1e999", CTrobKupUpl::kCashId},
        {"-1e999", "0", CTrobKupUpl::kChequeId},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.cheque) + " " + c.cash);
        // Balloons outlive the dialog of the previous case, and the check below expects exactly
        // one.
        for (auto* b : CBalloonMsgWnd::openBalloons())
            b->close();
        CTrobKupUpl dlg(*customers, 77);
        onNextModal<CTrobKupUpl>([&c](CTrobKupUpl* d) {
            showActive(d);
            typeKey(Qt::Key_Return, Qt::NoModifier, d);  // cheque
            typeText(c.cheque, d);
            typeKey(Qt::Key_Return, Qt::NoModifier, d);  // cash
            typeText(c.cash, d);
            typeKey(Qt::Key_Return, Qt::NoModifier, d);  // "Plati"
            typeKey(Qt::Key_Return, Qt::NoModifier, d);
            EXPECT_TRUE(d->isVisible()) << "refused: the dialog stays";
            EXPECT_EQ(plat::controlId(d->focusWidget()), c.refusedId);
            ASSERT_EQ(CBalloonMsgWnd::openBalloons().size(), 1u);
            EXPECT_EQ(CBalloonMsgWnd::openBalloons().front()->text(), "Unesite broj između 0 i 999999999,99.");
            typeText("7", d);  // the refused text is selected: typed over
            d->reject();
        });
        EXPECT_EQ(dlg.exec(), QDialog::Rejected);
        // Both amounts stay 0, even the valid 10 typed beside the refused one: nothing is taken
        // over unless the payment is accepted.
        EXPECT_EQ(dlg.Cheque(), 0);
        EXPECT_EQ(dlg.Cash(), 0);
    }
    for (auto* b : CBalloonMsgWnd::openBalloons())
        b->close();
}

// The seventh row, what the card can still pay, is in sight, not cut off.
TEST_F(CTrobKupUplTest, ShowsAllSevenRowsWhole) {
    CTrobKupUpl dlg(*customers, 77);
    showActive(&dlg);
    auto* list = plat::findControlAs<QTableView>(&dlg, CTrobKupUpl::kListId);
    ASSERT_NE(list, nullptr);
    // Index 6 is the seventh row. Its rectangle is in viewport coordinates, so comparing the two
    // bottoms tells whether the row fits without scrolling.
    const QRect last = list->visualRect(list->model()->index(6, 0));
    EXPECT_TRUE(last.isValid());
    EXPECT_LE(last.bottom(), list->viewport()->rect().bottom()) << "the last row is cut off";
}

TEST_F(CTrobKupUplTest, LooksUpByCodeOrBuyerIdAndRefusesAnUnknownOne) {
    // The cases share one dialog and their order matters: 123 fills the rows first, so the unknown
    // 999 must also clear what the found customer left. An empty identifier clears them as well
    // but gives no message.
    struct Case { const char* typed; const char* row0; const char* field; int32_t found; } cases[] = {
        {"123", "Petar Petrović", "123", 77},
        {"999", "NIJE PRONAĐEN KUPAC!", "", 0},
        {"", "", "", 0},
    };
    // Accounting number 0 opens the dialog with no customer chosen, so the rows start out blank.
    CTrobKupUpl dlg(*customers, 0);
    showActive(&dlg);
    EXPECT_EQ(Cell(dlg, 0), "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        auto* id = Field(dlg, CTrobKupUpl::kIdField);
        id->setFocus();
        id->setText(c.typed);
        typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
        EXPECT_EQ(Cell(dlg, 0), c.row0);
        EXPECT_EQ(id->text(), c.field);
        EXPECT_EQ(dlg.AccountingNo(), c.found);
        // Runs only for the cases that find nobody: row 0 may carry the message, but the six rows
        // under it must be blank.
        for (int row = 1; row < 7 && c.found == 0; ++row)
            EXPECT_EQ(Cell(dlg, row), "") << row;
    }
}

TEST_F(CTrobKupUplTest, TheIdentifierTakesDigitsOnly) {
    CTrobKupUpl dlg(*customers, 0);
    showActive(&dlg);
    Field(dlg, CTrobKupUpl::kIdField)->setFocus();
    // The letter and the dash are dropped one by one as they are typed, and the digits around them
    // are kept.
    typeText("1a2-3", &dlg);
    EXPECT_EQ(Field(dlg, CTrobKupUpl::kIdField)->text(), "123");
}

}  // namespace

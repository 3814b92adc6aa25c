#include "register_app/views/CTrobLstView.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "platform/sys/msgbox.h"

#include "register_app/dialogs/receipt/CTrobMsgDlg.h"
#include "tests/register_app/views/ReceiptWindowFixture.h"

namespace {

using views_test::ReceiptWindowTest;

class ReceiptList : public ReceiptWindowTest {
protected:
    // Each code entered with quantity 1 (mode 1: the focus stays in the code).
    void Sell(std::initializer_list<const char*> codes) {
        conf.rec.quantityMode = 1;
        for (const char* code : codes)
            Scan(code);
    }
    // A document line holds the accounting number of its goods, not the code, so each line is
    // looked up in the goods file. The result keeps the order of the lines, which the deletion
    // tests rely on.
    std::vector<std::u16string> Codes() const {
        std::vector<std::u16string> out;
        for (const TROBROP& line : doc->Lines()) {
            CTrobRb goods(dir.folder());
            goods.FindByAccountingNo(line.goods);
            out.push_back(goods.Rec().GetCode());
        }
        return out;
    }
    int SelectedRow() const {
        const auto rows = list->selectionModel()->selectedRows();
        return rows.isEmpty() ? -1 : rows.front().row();
    }
    QString Cell(int row, int column) const {
        return list->model()->data(list->model()->index(row, column)).toString();
    }
};

TEST_F(ReceiptList, RowsShowTheDocumentsSevenTexts) {
    Open();
    // Two sales of 107 merge into one line in mode 1, so three codes give two rows, and 2 times
    // 90,05 gives 180,10. The leading spaces are part of the expected texts.
    Sell({"107", "107", "102"});
    ASSERT_EQ(list->model()->rowCount(), 2);
    const char* want[][7] = {
        {"    1", "107", "Čokolada", "kom", "       2,000", "       90,05", "      180,10"},
        {"    2", "102", "Mleko", "l", "       1,000", "       10,00", "       10,00"},
    };
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Cell(r, c), QString::fromUtf8(want[r][c])) << r << " " << c;
    EXPECT_EQ(list->model()->headerData(4, Qt::Horizontal).toString(), QString::fromUtf8("Količina"));
    // The role returns horizontal and vertical flags together; the mask leaves the horizontal
    // part, which for the name column must be left.
    EXPECT_EQ(list->model()->data(list->model()->index(0, 2), Qt::TextAlignmentRole).value<Qt::Alignment>() &
                  Qt::AlignHorizontal_Mask,
              Qt::AlignLeft);
}

TEST_F(ReceiptList, TabOnAnEmptyReceiptStaysInTheForm) {
    Open();
    Key(Qt::Key_Tab);
    EXPECT_FALSE(list->listMode());
    EXPECT_EQ(Focus(), form->codeEdit());
    Key(Qt::Key_Backtab, Qt::ShiftModifier);  // consumed: the focus stays
    EXPECT_EQ(Focus(), form->codeEdit());
}

TEST_F(ReceiptList, DeleteTakesTheHighlightedRow) {
    Open();
    Sell({"102", "103", "104", "105"});
    Key(Qt::Key_Tab);
    ASSERT_TRUE(list->listMode());
    EXPECT_EQ(Focus(), list);
    EXPECT_EQ(SelectedRow(), 3);
    Key(Qt::Key_Up);
    Key(Qt::Key_Up);
    Key(Qt::Key_Down);
    ASSERT_EQ(SelectedRow(), 2);
    EXPECT_EQ(doc->CurrentLineNo(), 3);  // the document follows the highlight
    Key(Qt::Key_Delete);
    EXPECT_EQ(Codes(), (std::vector<std::u16string>{u"102", u"103", u"105"}));

    // The last row gone, the selection moves to the new last one.
    Key(Qt::Key_Down);
    ASSERT_EQ(SelectedRow(), 2);
    Key(Qt::Key_Delete);
    EXPECT_EQ(Codes(), (std::vector<std::u16string>{u"102", u"103"}));
    EXPECT_EQ(SelectedRow(), 1);
    EXPECT_EQ(doc->CurrentLineNo(), 2);
    EXPECT_EQ(Focus(), list);
}

TEST_F(ReceiptList, CtrlDeleteAsksAndNoKeepsEverything) {
    Open();
    Sell({"102", "103"});
    // The answer is set before the key, because the question appears while the key is being
    // handled. With No, both lines stay and the focus returns to the code.
    presenter.answerBox(IDNO);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, u"Brisanje svih redova?");
    EXPECT_EQ(Codes().size(), 2u);
    EXPECT_EQ(Focus(), form->codeEdit());

    presenter.answerBox(IDYES);
    Key(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_TRUE(Codes().empty());
    EXPECT_EQ(list->model()->rowCount(), 0);
}

TEST_F(ReceiptList, EnterInTheListChangesThatLinesQuantity) {
    Open();
    Sell({"102", "103", "104"});
    // Sell switches to mode 1 so that its codes follow one another without a quantity; the test
    // then goes back to mode 0 for the edit.
    conf.rec.quantityMode = 0;
    Key(Qt::Key_Tab);
    Key(Qt::Key_Up);
    Key(Qt::Key_Return);
    EXPECT_TRUE(list->lineEdit());
    EXPECT_EQ(Focus(), form->quantityEdit());
    // While the quantity is typed the list has no focus. Equal active and inactive colours keep
    // the edited row highlighted as strongly as before.
    EXPECT_EQ(list->palette().color(QPalette::Inactive, QPalette::Highlight),
              list->palette().color(QPalette::Active, QPalette::Highlight));
    Type("4");
    Key(Qt::Key_Return);
    EXPECT_EQ(Quantities(), (std::vector<double>{1, 4, 1}));
    EXPECT_EQ(Focus(), list);  // back in the list, on the same row
    EXPECT_EQ(SelectedRow(), 1);

    // From the form, Q: the last line's quantity.
    Key(Qt::Key_Space);
    EXPECT_EQ(Focus(), form->codeEdit());
    Key(Qt::Key_Q);
    EXPECT_TRUE(list->lineEdit());
    EXPECT_EQ(Focus(), form->quantityEdit());
    EXPECT_EQ(doc->CurrentLineNo(), 3);
    Type("6");
    Key(Qt::Key_Return);
    EXPECT_EQ(Quantities(), (std::vector<double>{1, 4, 6}));
}

TEST_F(ReceiptList, DiscountKeyIsTheReceiptsInTheListAndTheLinesInTheQuantity) {
    Open();
    Sell({"102"});
    conf.rec.quantityMode = 0;
    Key(Qt::Key_Tab);
    // No answer is prepared for this first request, so it shows only that R in the list asks for a
    // discount on the receipt as a whole.
    Key(Qt::Key_R);
    ASSERT_EQ(discountAsked.size(), 1u);
    EXPECT_EQ(discountAsked[0].mode, doc::DiscountRequest::Receipt);

    Key(Qt::Key_Space);
    EXPECT_FALSE(list->listMode());
    Scan("103");
    ASSERT_EQ(Focus(), form->quantityEdit());
    // The answer is the new price of the line, not a percentage or an amount to take off: 9.0 ends
    // up as the price, with the quantity still 1 and the focus still in its field.
    discountAnswers.push_back(9.0);
    Key(Qt::Key_R);
    ASSERT_EQ(discountAsked.size(), 2u);
    EXPECT_EQ(discountAsked[1].mode, doc::DiscountRequest::Line);
    ASSERT_EQ(doc->Lines().size(), 2u);
    EXPECT_DOUBLE_EQ(doc->Lines()[1].price, 9.0);
    EXPECT_DOUBLE_EQ(doc->Lines()[1].quantity, 1);
    EXPECT_EQ(Focus(), form->quantityEdit());
}

TEST_F(ReceiptList, CommandsThatMakeNoSenseDoNothing) {
    Open();
    Key(Qt::Key_F9);  // empty receipt
    EXPECT_EQ(pays, 0);
    Sell({"102"});
    Key(Qt::Key_K);  // no consumer cards
    EXPECT_EQ(deposits, 0);
    // The record is changed while the window is open, so K has to check the setting at the moment
    // the key is pressed.
    conf.rec.consumerCards = 1;
    Key(Qt::Key_K);
    EXPECT_EQ(deposits, 1);
    Key(Qt::Key_F9);
    EXPECT_EQ(pays, 1);
    EXPECT_EQ(Focus(), form->codeEdit());
}

TEST_F(ReceiptList, DocumentMessagesWaitForTheModalDialog) {
    Open();
    int refunds = 0;
    list->commands().refund = [&refunds] { ++refunds; };
    CTrobMsgDlg box(QStringLiteral("x"), window.get());
    // open() shows the dialog and returns at once, so the test can post a message to the list
    // while the dialog is still up.
    box.open();
    plat::postMessage(list, plat::msg::kRefund);
    Settle();
    EXPECT_EQ(refunds, 0);
    box.close();
    // The postponed message is not delivered at the instant the dialog closes; the wait gives the
    // list time to take it up again. A count of exactly 1 shows that it was neither lost nor run
    // twice.
    QTest::qWait(250);
    Settle();
    EXPECT_EQ(refunds, 1);
}

// The frame asks the document whether the receipt is finished: the list
// only takes the frame's request for a new receipt, and never sends it.
TEST_F(ReceiptList, TheNewReceiptMessageOnlyStartsANewReceipt) {
    // Stands in for the main frame and counts new receipt messages sent back to it. Such a message
    // coming from the list would make the count differ from 0.
    struct Frame : QObject {
        int newReceiptMessages = 0;
        bool event(QEvent* e) override {
            if (plat::windowMessage(e, plat::msg::kNewReceipt)) {
                ++newReceiptMessages;
                return true;
            }
            return QObject::event(e);
        }
    } frame;
    Open();
    list->setFrame(&frame);
    Sell({"102"});
    ASSERT_EQ(doc->LineCount(), 1);
    // No Settle follows, so the new receipt must already have been started when sendMessage
    // returns.
    plat::sendMessage(list, plat::msg::kNewReceipt);
    EXPECT_TRUE(doc->Lines().empty());
    EXPECT_FALSE(doc->Finished());
    EXPECT_EQ(frame.newReceiptMessages, 0);
}

}  // namespace

namespace {

class ReceiptKeys : public views_test::ReceiptWindowTest {};

TEST_F(ReceiptKeys, EachKeyReachesItsOperation) {
    Open();
    std::vector<std::string> ran;
    // Builds a command that notes its own name. The name is copied into the command, while the
    // list of names is shared by reference and must outlive the key presses.
    auto record = [&ran](const char* name) { return [&ran, name] { ran.push_back(name); }; };
    list->commands().registerMenu = record("menu");
    list->commands().postedReceipts = record("posted");
    list->commands().resendLast = record("resend");
    // D alone opens the posted receipts, but Shift and D together must run nothing, which the
    // empty operation stands for.
    struct Case { Qt::Key key; Qt::KeyboardModifiers mods; const char* op; } cases[] = {
        {Qt::Key_P, Qt::NoModifier, "menu"},
        {Qt::Key_D, Qt::NoModifier, "posted"},
        {Qt::Key_O, Qt::ControlModifier, "resend"},
        {Qt::Key_D, Qt::ShiftModifier, nullptr},  // modifiers match exactly
    };
    for (const auto& c : cases) {
        ran.clear();
        Key(c.key, c.mods);
        if (c.op)
            EXPECT_EQ(ran, std::vector<std::string>{c.op}) << c.op;
        else
            EXPECT_TRUE(ran.empty());
        EXPECT_EQ(Focus(), form->codeEdit());
    }
}

TEST_F(ReceiptKeys, YAndZHoldTheReceiptWhateverTheCase) {
    Open();
    // In mode 1 the scan leaves the focus in the code field, so the next key arrives as a command
    // and not in the quantity.
    conf.rec.quantityMode = 1;
    for (Qt::Key key : {Qt::Key_Y, Qt::Key_Z}) {
        SCOPED_TRACE(key);
        Scan("102");
        // With Caps Lock on the key brings the capital letter and no Shift.
        QTest::sendKeyEvent(QTest::Click, Focus(), key, QChar(char(key)), Qt::NoModifier);
        Settle();
        // Holding puts the line aside and leaves an empty receipt with the held mark visible. The
        // same key pressed again on that empty receipt brings the line back.
        EXPECT_TRUE(doc->Held());
        EXPECT_TRUE(Control(CTrobForm::kHeld)->isVisible());
        EXPECT_TRUE(doc->Lines().empty());
        Key(key);  // the held lines come back
        EXPECT_FALSE(doc->Held());
        EXPECT_EQ(doc->Lines().size(), 1u);
        // Clears the restored line, so that the second key starts from an empty receipt and its
        // count of 1 holds again.
        doc->NewReceipt(false);
        Settle();
    }
}

// The prefix character has two roles in mode 2. Before the code it marks a scanned code; in the
// quantity field it acts like Enter, storing the 3 and returning to the code, ready for the next
// scan.
TEST_F(ReceiptKeys, TheScannerPrefixInTheQuantityStoresItAndReturnsToTheCode) {
    conf.rec.quantityMode = 2;
    conf.rec.scannerPrefix = '*';
    Open();
    Type("*");
    Scan("102");
    ASSERT_EQ(Focus(), form->quantityEdit());
    Type("3");
    Type("*");
    EXPECT_EQ(Focus(), form->codeEdit());
    EXPECT_EQ(Quantities(), std::vector<double>{3});
}

}  // namespace

// The receipt commands that sign or print without a sale, by keys in the
// running register: K's card deposit, Ctrl+O's re-send and the menu's copy.
#include <gtest/gtest.h>

#include <QApplication>
#include <filesystem>
#include <fstream>

#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/dialogs/receipt/CTrobKupUpl.h"
#include "register_app/files/CTrobKup.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
using app_test::DemoWindowTest;
using app_test::SignedRequest;

namespace {

constexpr int32_t kCard = 7;

class ReceiptCommands : public DemoWindowTest {
protected:
    // A card customer with known amounts, apart from the demo's own.
    void AddCardCustomer() {
        CTrobKup& c = Doc().Customers();
        c.Clear();
        KupRecord& r = c.Rec();
        r.SetAccountingNo(kCard);
        r.SetCode(u"77");
        r.SetName(u"Ana");
        r.SetCardDebit(120);
        r.SetCardCredit(200);
        r.SetCardLimit(1000);
        c.Save();
        c.Clear();
    }
    // The credit is raised in memory, on the customer the dialog found.
    double CardCredit() {
        CTrobKup& c = Doc().Customers();
        if (c.Rec().GetAccountingNo() != kCard)
            c.FindByAccountingNo(kCard);
        return c.Rec().GetCardCredit();
    }
    int Printouts() const {
        int files = 0;
        const std::filesystem::path folder = demo.root / "stampa";
        if (std::filesystem::exists(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder)) {
                std::ifstream in(entry.path(), std::ios::binary);
                char head[4] = {};
                files += in.read(head, 4) && std::string(head, 4) == "%PDF";
            }
        return files;
    }
    int Fetches() const {
        int n = 0;
        for (const auto& r : lpfr.Requests())
            n += processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::GetInvoice;
        return n;
    }
};

// K with a line on screen: the card, 100 in cash, "Plati". The deposit is a
// stamped header without lines under the counter, the card is credited, the
// slip prints twice, and the line on screen is back.
TEST_F(ReceiptCommands, KDepositsOntoACardAndPutsTheReceiptBack) {
    ASSERT_NO_FATAL_FAILURE(Start());
    AddCardCustomer();
    Sell("2");
    ASSERT_EQ(Doc().Lines().size(), 1u);
    const int printed = Printouts();
    bool shown = false;
    onNextModal<CTrobKupUpl>([&](CTrobKupUpl* card) {
        shown = true;
        showActive(card);  // offscreen, a modal window is not made active
        typeText("77", card);
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to the cheque
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to the cash
        typeText("100", card);
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to "Plati"
        typeKey(Qt::Key_Return, Qt::NoModifier, card);
    });
    Key(Qt::Key_K);
    ASSERT_TRUE(shown);

    ASSERT_EQ(Receipts().Count(), 1);
    EXPECT_EQ(Receipts().Counter(), 1);
    const TROBHDR deposit = Stored(1);
    EXPECT_EQ(int32_t{deposit.cardCustomer}, kCard);
    EXPECT_EQ(double{deposit.payments[1]}, 100);
    EXPECT_NE(int64_t{deposit.issueTime}, 0);
    EXPECT_EQ(int32_t{deposit.cashier}, 1);
    EXPECT_DOUBLE_EQ(CardCredit(), 300);
    EXPECT_EQ(Printouts(), printed + 2) << "the slip, twice";
    ASSERT_EQ(Doc().Lines().size(), 1u) << "the receipt on screen is back";
    EXPECT_DOUBLE_EQ(Doc().Header().total, 5);
    EXPECT_TRUE(Signed().empty()) << "a deposit is not fiscal";
    EXPECT_TRUE(boxes.boxes.empty());

    onNextModal<CTrobKupUpl>([](CTrobKupUpl* card) { typeKey(Qt::Key_Escape, Qt::NoModifier, card); });
    Key(Qt::Key_K);
    EXPECT_EQ(Receipts().Count(), 1) << "Esc writes nothing";
}

// Ctrl+O on an empty receipt fetches the invoice of the last request and
// prints it again; the screen stays empty and nothing is stored.
TEST_F(ReceiptCommands, CtrlOPrintsTheLastReceiptAgainAndLeavesTheScreenEmpty) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    Key(Qt::Key_Shift);  // a new receipt
    ASSERT_TRUE(Doc().Lines().empty());
    const int printed = Printouts();
    Key(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(Fetches(), 1);
    EXPECT_EQ(Printouts(), printed + 1);
    EXPECT_TRUE(Doc().Lines().empty());
    EXPECT_FALSE(Doc().Finished());
    EXPECT_EQ(Receipts().Count(), 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

// P, k on the finished sale signs a copy that refers to it and prints it;
// the receipt file is left as it was.
TEST_F(ReceiptCommands, TheMenusCopySignsACopyOfTheFinishedSale) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    const std::string saleNo = QString::fromStdU16String(Stored(1).GetInvoiceNo()).toStdString();
    const int printed = Printouts();
    onNextModal<CPrinterDlg>([](CPrinterDlg* menu) { typeKey(Qt::Key_K, Qt::NoModifier, menu); });
    Key(Qt::Key_P);
    const std::vector<SignedRequest> want = {{"Normal", "Sale", ""}, {"Copy", "Sale", saleNo}};
    EXPECT_EQ(Signed(), want);
    EXPECT_EQ(Printouts(), printed + 1);
    EXPECT_EQ(Receipts().Count(), 1) << "a copy is not stored";
    EXPECT_TRUE(boxes.boxes.empty());
}

}  // namespace

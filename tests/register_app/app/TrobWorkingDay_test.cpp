// A cashier's day on the seeder's data, by keys, in one run: the link on and
// quantity mode 2 (the quantity asked after every code). Start, a sale of
// typed, weighed and quick-key goods, the payment, a deposit onto a
// customer's consumer card, the link's upload on its timer, and the close.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "accounting_db/CKomitent.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/dialogs/receipt/CTrobKupUpl.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/support/StoredReceipts.h"
#include "tests/support/qt/QtTestKit.h"
#include "tools/demo_seed/DemoAccounting.h"
#include "tools/demo_seed/builder/AcctBuilder.h"

using namespace testing_support;
using app_test::DemoStartTest;
using app_test::Settle;

namespace {

class WorkingDay : public DemoStartTest {
protected:
    void Key(Qt::Key key) {
        typeKey(key, Qt::NoModifier, &app->MainFrame());
        Settle();
    }
    void Type(const char* text) {
        typeText(QString::fromUtf8(text), &app->MainFrame());
        Settle();
    }
    QString Cell(int row, int column) {
        CTrobLstView* list = app->GetActiveListView();
        return list->model()->index(row, column).data().toString().trimmed();
    }
};

TEST_F(WorkingDay, SellsPaysTakesADepositUploadsAndCloses) {
    ASSERT_NO_FATAL_FAILURE(Seed());
    {
        CTrobConf conf(sys::fromUtf8(data.string()));
        conf.rec.quantityMode = 2;
        conf.Save();
    }
    const int cursorBefore = plat::CursorCounter::count();
    ASSERT_EQ(Run(), std::nullopt);
    Settle();

    // Start.
    CMainFrame& frame = app->MainFrame();
    EXPECT_EQ(frame.windowTitle(), "Trob");
    EXPECT_EQ(frame.StatusBar().PaneText(CMainFrame::kUserPane), "Kasir");
    EXPECT_EQ(plat::CursorCounter::count(), cursorBefore - 1);
    CTrobDoc* doc = app->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(CTrobRb(doc->Conf().DataFolder()).FindByCode(u"8600000000062")) << "the link copied the package";
    EXPECT_EQ(plat::controlId(QApplication::focusWidget()), CTrobForm::kCode) << "the focus in the code field";

    // Sale: a typed code and its quantity, a scale code, quick key 5.
    Type("8600000000017");
    Key(Qt::Key_Return);
    Type("3");
    Key(Qt::Key_Return);
    Type("2700010015008");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);  // the weight stands
    Key(Qt::Key_T);
    Type("5");
    Key(Qt::Key_Return);
    Key(Qt::Key_Return);  // quantity 1
    ASSERT_EQ(doc->Lines().size(), 3u);
    // Number, code, name, unit, quantity, price, amount; decimal commas.
    const char* rows[][7] = {
        {"1", "8600000000017", "Hleb beli 500 g", "kom", "3,000", "65,00", "195,00"},
        {"2", demo_seed::kScaleArticle, "Sir trapist", "kg", "1,500", "1099,00", "1648,50"},
        {"3", "8600000000055", "Deterdžent 3 kg", "kom", "1,000", "899,00", "899,00"},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 7; ++c)
            EXPECT_EQ(Cell(r, c), QString::fromUtf8(rows[r][c])) << r << ", " << c;
    EXPECT_DOUBLE_EQ(doc->Header().total, 2742.50);

    // Payment in cash, 3000 given.
    bool paid = false;
    onNextModal<CTrobPlati>([&](CTrobPlati* dialog) {
        EXPECT_EQ(plat::controlId(dialog->focusWidget()), doc::plati::kCash);
        typeText("3000", dialog);
        typeKey(Qt::Key_Down, Qt::NoModifier, dialog);
        auto* pay = plat::findControlAs<QPushButton>(dialog, doc::plati::kPay);
        paid = pay && pay->isEnabled() && dialog->focusWidget() == pay;
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
    });
    Key(Qt::Key_F9);
    ASSERT_TRUE(paid);
    EXPECT_TRUE(doc->Finished());
    testing_support::StoredReceipts receipts(doc->Conf().DataFolder(), doc->Conf().rec.registerNo);
    EXPECT_EQ(receipts.Counter(), 1);
    const TROBHDR stored = receipts.Header(1);
    EXPECT_FALSE(stored.GetInvoiceNo().empty()) << "not signed";
    EXPECT_EQ(double{stored.payments[1]}, 3000);
    std::string sent;
    for (const auto& r : lpfr.Requests())
        if (processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::CreateInvoice)
            sent = r.body;
    // The premises' payment types: the cash slot goes out as cash, its amount a JSON number.
    EXPECT_NE(sent.find(R"("paymentType":"Cash")"), std::string::npos) << sent;
    EXPECT_NE(sent.find(R"("amount":3000)"), std::string::npos) << sent;

    // Card deposit: K, the customer's card, 500 in cash, "Plati".
    const demo_seed::DemoCustomer& customer = demo_seed::DemoCustomers()[0];
    bool deposited = false;
    onNextModal<CTrobKupUpl>([&](CTrobKupUpl* card) {
        showActive(card);  // offscreen, a modal window is not made active
        typeText(customer.card, card);
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to the cheque
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to the cash
        typeText("500", card);
        typeKey(Qt::Key_Return, Qt::NoModifier, card);  // to "Plati"
        deposited = card->AccountingNo() != 0;
        typeKey(Qt::Key_Return, Qt::NoModifier, card);
    });
    Key(Qt::Key_K);
    ASSERT_TRUE(deposited) << "the card was not found";
    EXPECT_EQ(receipts.Counter(), 2);
    const TROBHDR deposit = receipts.Header(2);
    EXPECT_EQ(int32_t{deposit.cardCustomer}, 1) << "the customer's accounting record";
    EXPECT_EQ(double{deposit.payments[1]}, 500);

    // The link's timer: both go up once, the deposit onto the customer's account.
    const DataLocation partners =
        acct_build::PartnerLocation(sys::fromUtf8((demo.root / "vesbo" / std::to_string(demo.year)).string()), 1);
    auto paidIn = [&] {
        CKomitent accounts(partners);
        KOMREC rec{};
        accounts.ReadByCompanyRecord(rec, 1);
        return double{rec.company.paid};
    };
    const double paidBefore = paidIn();
    for (int poll = 0; poll < 3; ++poll) {
        frame.OnTimer(CMainFrame::kLinkTimerId);
        Settle();
    }
    EXPECT_EQ(repl::ReadCounter(sys::fromUtf8(data.string()), repl::kRepToFile), 2);
    EXPECT_DOUBLE_EQ(paidIn() - paidBefore, 500);

    // Close: the loop returns 0.
    QTimer::singleShot(0, &frame, [&frame] { frame.close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    plat::CursorCounter::show(true);
}

}  // namespace

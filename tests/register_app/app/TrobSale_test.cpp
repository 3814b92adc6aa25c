#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <filesystem>
#include <fstream>

#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "register_app/views/CTrobLstView.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/support/StoredReceipts.h"
#include "tests/support/qt/QtTestKit.h"

#include <cpprest/json.h>  // after gtest: cpprest defines U

using namespace testing_support;
using app_test::DemoStartTest;
using app_test::Settle;

namespace {

bool StartsWithPdf(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    char head[4] = {};
    in.read(head, sizeof head);
    return in && std::string(head, 4) == "%PDF";
}

// A sale as a cashier makes it on the demo: a goods code and Enter, a quick
// key, F9, cash
// through the payment dialog by keys. The receipt is signed by the
// simulator, stored under the counter and printed to the demo's pdf folder.
TEST_F(DemoStartTest, ACashSaleByKeysIsSignedStoredAndPrinted) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CTrobDoc* doc = app->GetActiveDocument();
    CTrobLstView* list = app->GetActiveListView();
    ASSERT_NE(doc, nullptr);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(doc->GetFirstView(), list) << "the list is told of changes first";
    QWidget* window = &app->MainFrame();

    typeText("2", window);
    Settle();
    typeKey(Qt::Key_Return, Qt::NoModifier, window);
    Settle();
    // Quick key 1 of the demo: "t", the key's number, Enter.
    typeKey(Qt::Key_T, Qt::NoModifier, window);
    Settle();
    typeText("1", window);
    Settle();
    typeKey(Qt::Key_Return, Qt::NoModifier, window);
    Settle();
    ASSERT_EQ(doc->Lines().size(), 2u);
    EXPECT_DOUBLE_EQ(doc->Lines()[0].quantity, 1);
    EXPECT_DOUBLE_EQ(doc->Lines()[1].quantity, 1);
    EXPECT_DOUBLE_EQ(doc->Header().total, 70) << "5,00 and 65,00";

    bool paid = false;
    onNextModal<CTrobPlati>([&](CTrobPlati* dialog) {
        typeText("100", dialog);
        typeKey(Qt::Key_Down, Qt::NoModifier, dialog);
        auto* pay = plat::findControlAs<QPushButton>(dialog, doc::plati::kPay);
        paid = pay && pay->isEnabled() && dialog->focusWidget() == pay;
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
    });
    typeKey(Qt::Key_F9, Qt::NoModifier, window);
    Settle();
    ASSERT_TRUE(paid) << "Plati never had the focus";

    EXPECT_TRUE(doc->Finished());
    testing_support::StoredReceipts receipts(doc->Conf().DataFolder(), doc->Conf().rec.registerNo);
    EXPECT_EQ(receipts.Counter(), 1);
    const TROBHDR stored = receipts.Header(1);
    EXPECT_FALSE(stored.GetInvoiceNo().empty()) << "not signed";
    EXPECT_EQ(int32_t{stored.cashier}, 1);  // a copy: the record is packed
    EXPECT_EQ(double{stored.payments[1]}, 100) << "cash, 30 of it change";
    int creations = 0;
    for (const auto& r : lpfr.Requests())
        creations += processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::CreateInvoice;
    EXPECT_EQ(creations, 1);

    int pdfs = 0;
    const std::filesystem::path printed = demo.root / "stampa";
    if (std::filesystem::exists(printed))
        for (const auto& entry : std::filesystem::directory_iterator(printed))
            pdfs += StartsWithPdf(entry.path());
    EXPECT_EQ(pdfs, 1) << "in " << printed;
    EXPECT_TRUE(boxes.boxes.empty());

    // F9 again asks for a copy; yes has the sale's copy signed and printed.
    boxes.answerBox(IDYES);
    typeKey(Qt::Key_F9, Qt::NoModifier, window);
    Settle();
    EXPECT_EQ(boxes.boxes.size(), 1u);
    std::vector<std::string> kinds;
    for (const auto& r : lpfr.Requests())
        if (processor_sim::EndpointOf(r.method, r.target) == processor_sim::Endpoint::CreateInvoice)
            kinds.push_back(web::json::value::parse(r.body).at("invoiceType").as_string());
    EXPECT_EQ(kinds, (std::vector<std::string>{"Normal", "Copy"}));
    pdfs = 0;
    for (const auto& entry : std::filesystem::directory_iterator(printed))
        pdfs += StartsWithPdf(entry.path());
    EXPECT_EQ(pdfs, 2) << "the sale and its copy";
}

// The register menu's posted commands reach the document through the
// receipt window: the proforma command turns the receipt into a proforma
// and back.
TEST_F(DemoStartTest, TheMenusPostedProformaReachesTheDocument) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CTrobDoc* doc = app->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    for (int16_t kind : {CTrobDoc::kKindProforma, int16_t{0}}) {
        plat::postMessage(app->ChildFrame(), plat::msg::kProforma);
        Settle();
        EXPECT_EQ(int16_t{doc->Header().kind}, kind);
    }
}

}  // namespace

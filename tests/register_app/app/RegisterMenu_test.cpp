// The register menu in the running register: P opens it over the receipt,
// its receipt commands run once it has closed, and its other buttons open
// their dialogs while it stays up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>
#include <cstring>
#include <filesystem>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/dialogs/receipt/CDepozitDlg.h"
#include "register_app/dialogs/receipt/CFisPrnFinDlg.h"
#include "register_app/dialogs/receipt/CMaintDlg.h"
#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/dialogs/settings/SettingsDlg.h"
#include "register_app/document/RegisterReports.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
using app_test::DemoWindowTest;
using app_test::SignedRequest;

namespace {

QPushButton* Button(QWidget* dialog, int id) { return plat::findControlAs<QPushButton>(dialog, id); }

std::string Utf8(const std::u16string& text) { return QString::fromStdU16String(text).toStdString(); }

class RegisterMenu : public DemoWindowTest {
protected:
    // P, then the letter typed in the menu; whether the menu was still up
    // when it went, and whether the receipt was untouched until it closed.
    void MenuLetter(Qt::Key letter) {
        onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
            const TROBHDR before = Doc().Header();
            typeKey(letter, Qt::NoModifier, menu);
            QCoreApplication::sendPostedEvents();
            EXPECT_EQ(std::memcmp(&before, &Doc().Header(), sizeof before), 0)
                << "the command ran inside the menu's loop";
        });
        Key(Qt::Key_P);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
};

TEST_F(RegisterMenu, POpensTheMenuWhoseButtonsFollowTheReceipt) {
    ASSERT_NO_FATAL_FAILURE(Start());
    struct Seen { bool posted, training; QString proforma; };
    auto open = [&] {
        Seen seen{};
        onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
            seen = {Button(menu, doc::kPostedReceipts)->isEnabled(), Button(menu, doc::kTraining)->isEnabled(),
                    Button(menu, doc::kProformaButton)->text()};
            menu->reject();
        });
        Key(Qt::Key_P);
        return seen;
    };
    const Seen empty = open();
    EXPECT_TRUE(empty.posted);
    EXPECT_TRUE(empty.training);
    Sell("2");
    const Seen lines = open();
    EXPECT_FALSE(lines.posted) << "only on an empty receipt";
    EXPECT_FALSE(lines.training);
    EXPECT_EQ(lines.proforma, "Tekući račun u predračun");
    EXPECT_EQ(Doc().Lines().size(), 1u) << "the menu left the receipt alone";
}

// A sale, then P, f and F9: the refund of the finished receipt is signed
// with the sale as its referent and appended, then its copy; the sale's
// record stays as it was.
TEST_F(RegisterMenu, RefundOfTheFinishedSaleThroughTheMenu) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    ASSERT_TRUE(Doc().Finished());
    const TROBHDR sale = Stored(1);
    const std::string saleNo = Utf8(sale.GetInvoiceNo());
    ASSERT_FALSE(saleNo.empty());

    MenuLetter(Qt::Key_F);
    EXPECT_EQ(int16_t{Doc().Header().transaction}, CTrobDoc::kRefund);
    EXPECT_FALSE(Doc().Finished());
    ASSERT_TRUE(PayCash("5"));

    EXPECT_EQ(Receipts().Counter(), 2);
    const TROBHDR refund = Stored(2);
    const std::vector<SignedRequest> want = {{"Normal", "Sale", ""},
                                             {"Normal", "Refund", saleNo},
                                             {"Copy", "Refund", Utf8(refund.GetInvoiceNo())}};
    EXPECT_EQ(Signed(), want) << "the refund, then its copy";
    EXPECT_EQ(int16_t{refund.transaction}, CTrobDoc::kRefund);
    EXPECT_LT(double{refund.total}, 0) << "stored negated";
    EXPECT_NE(Utf8(refund.GetInvoiceNo()), saleNo);
    const TROBHDR after = Stored(1);
    EXPECT_EQ(std::memcmp(&sale, &after, sizeof sale), 0) << "the sale's record was overwritten";
    EXPECT_TRUE(boxes.boxes.empty());
}

// P, p on an empty receipt, a sale and F9 sign a proforma; P, p ("Vrati
// predračun u račun") and F9 then sign a Normal receipt that refers to it.
// Both records stay.
TEST_F(RegisterMenu, ProformaThenBackToAReceiptThroughTheMenu) {
    ASSERT_NO_FATAL_FAILURE(Start());
    MenuLetter(Qt::Key_P);
    EXPECT_EQ(int16_t{Doc().Header().kind}, CTrobDoc::kKindProforma);
    Sell("2");
    ASSERT_TRUE(PayCash("5"));
    ASSERT_TRUE(Doc().Finished());
    const std::string proformaNo = Utf8(Stored(1).GetInvoiceNo());
    ASSERT_FALSE(proformaNo.empty());

    QString caption;
    onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
        caption = Button(menu, doc::kProformaButton)->text();
        typeKey(Qt::Key_P, Qt::NoModifier, menu);
    });
    Key(Qt::Key_P);
    EXPECT_EQ(caption, "Vrati predračun u račun");
    EXPECT_EQ(int16_t{Doc().Header().kind}, 0);
    EXPECT_FALSE(Doc().Finished());
    ASSERT_TRUE(PayCash("5"));

    ASSERT_EQ(Signed().size(), 2u);
    EXPECT_EQ(Signed()[0], (SignedRequest{"Proforma", "Sale", ""}));
    EXPECT_EQ(Signed()[1], (SignedRequest{"Normal", "Sale", proformaNo}));
    EXPECT_EQ(Receipts().Counter(), 2);
    EXPECT_EQ(int16_t{Stored(1).kind}, CTrobDoc::kKindProforma);
    EXPECT_EQ(int16_t{Stored(2).kind}, 0);
    EXPECT_TRUE(boxes.boxes.empty());
}

// Maintenance (whose goods copy runs on the link), settings and the
// financial status (with its deposit) open over the menu, which stays up
// after each.
TEST_F(RegisterMenu, ItsOtherButtonsOpenTheirDialogsAndKeepTheMenu) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const auto goodsWritten = std::filesystem::last_write_time(data / "TrRb.dat");
    int maintenance = 0, settings = 0, status = 0, deposit = 0;
    bool menuStayed = true;
    onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
        onNextModal<CMaintDlg>([&](CMaintDlg* d) {
            ++maintenance;
            boxes.answerBox(IDYES);  // "Kopirati robu?"
            Button(d, CMaintDlg::kCopyGoodsId)->click();
            d->reject();
        });
        Button(menu, doc::kMaintenance)->click();
        menuStayed = menuStayed && menu->isVisible();

        boxes.answerBox(IDNO);  // the changes made are not saved
        onNextModal<SettingsDlg>([&](SettingsDlg* d) {
            ++settings;
            Button(d, IDCANCEL)->click();
        });
        Button(menu, doc::kSettings)->click();
        menuStayed = menuStayed && menu->isVisible();

        onNextModal<CFisPrnFinDlg>([&](CFisPrnFinDlg* d) {
            ++status;
            onNextModal<CDepozitDlg>([&](CDepozitDlg* dd) {
                ++deposit;
                dd->reject();
            });
            Button(d, CFisPrnFinDlg::kDepositId)->click();
            d->reject();
        });
        Button(menu, doc::kFinancialStatus)->click();
        menuStayed = menuStayed && menu->isVisible();
        menu->reject();
    });
    Key(Qt::Key_P);
    EXPECT_EQ(maintenance, 1);
    EXPECT_GT(std::filesystem::last_write_time(data / "TrRb.dat"), goodsWritten) << "the link copied no goods";
    EXPECT_EQ(settings, 1);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(deposit, 1);
    EXPECT_TRUE(menuStayed);
    clearQuit();
}

}  // namespace

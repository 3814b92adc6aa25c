// The rest of a cashier's day on the seeder's data, by keys, in one run with
// the link on and quantity mode 2: a held receipt brought back after another
// sale, the line and receipt discounts, a refund through the menu, the
// deposit and the X and Z reports, then the link's upload of all of it.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstring>
#include <filesystem>
#include <map>

#include "accounting_db/CTrobRacSet.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/clock.h"
#include "register_app/dialogs/receipt/CDepozitDlg.h"
#include "register_app/dialogs/receipt/CFisPrnFinDlg.h"
#include "register_app/dialogs/receipt/CPopustDlg.h"
#include "register_app/dialogs/receipt/CPrinterDlg.h"
#include "register_app/document/RegisterReports.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/views/CTrobForm.h"
#include "tests/register_app/app/DemoWindow.h"

using namespace testing_support;
using app_test::DemoWindowTest;
using app_test::RecordedPrintout;
using namespace Qt::StringLiterals;
using app_test::SignedRequest;

namespace {

QPushButton* Button(QWidget* dialog, int id) { return plat::findControlAs<QPushButton>(dialog, id); }

std::string Dump(const app_test::RecordedPrintout& printout) {
    std::string out = "printed:";
    for (const QString& line : printout.Lines())
        out += "\n  " + line.toStdString();
    return out;
}

class WorkingDayRest : public DemoWindowTest {
protected:
    // Quantity mode 2: the code, Enter, the quantity, Enter.
    void SellQuantity(const char* code, const char* quantity) {
        Sell(code);
        Type(quantity);
        Key(Qt::Key_Return);
    }
    bool HeldShown() {
        auto* label = plat::findControlAs<QLabel>(Window(), CTrobForm::kHeld);
        return label && label->isVisible() && label->text() == QString::fromUtf8("ZADRŽAN RAČUN");
    }
    // The printer is "pdf:<folder>": one new file per job.
    int Printouts() {
        const auto folder = demo.root / "stampa";
        if (!std::filesystem::exists(folder))
            return 0;
        int files = 0;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            files += entry.path().extension() == ".pdf";
        return files;
    }
    // Code, quantity and price of each line.
    struct Line {
        int32_t goods;
        double quantity, price;
        bool operator==(const Line&) const = default;
    };
    std::vector<Line> Lines() {
        std::vector<Line> out;
        for (const TROBROP& l : Doc().Lines())
            out.push_back({int32_t{l.goods}, double{l.quantity}, double{l.price}});
        return out;
    }
    double SumOfAmounts() {
        double sum = 0;
        for (const TROBROP& l : Doc().Lines())
            sum += MLib::RoundTo(double{l.quantity} * double{l.price}, 2);
        return MLib::RoundTo(sum, 2);
    }
    // The menu's letter, run once the menu has closed.
    void MenuLetter(Qt::Key letter) {
        onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) { typeKey(letter, Qt::NoModifier, menu); });
        Key(Qt::Key_P);
    }
};

TEST_F(WorkingDayRest, HoldsDiscountsRefundsReportsAndUploadsEveryReceiptOnce) {
    ASSERT_NO_FATAL_FAILURE(Seed());
    {
        CTrobConf conf(sys::fromUtf8(data.string()));
        conf.rec.quantityMode = 2;
        conf.Save();
    }
    ASSERT_EQ(Run(), std::nullopt);
    Settle();
    ASSERT_NE(app->GetActiveDocument(), nullptr);
    ASSERT_NO_FATAL_FAILURE(RecordPrintouts());

    // Hold: a sale held by Y, another sold and paid, Y brings the first back.
    SellQuantity("8600000000017", "2");
    const std::vector<Line> heldLines = Lines();
    ASSERT_EQ(heldLines.size(), 1u);
    EXPECT_FALSE(HeldShown());
    Key(Qt::Key_Y);
    EXPECT_TRUE(Doc().Held());
    EXPECT_TRUE(Doc().Lines().empty());
    EXPECT_TRUE(HeldShown()) << "no notice while held";
    SellQuantity("8600000000055", "1");
    EXPECT_TRUE(HeldShown());
    ASSERT_TRUE(PayCash("1000"));
    ASSERT_TRUE(Doc().Finished());
    EXPECT_EQ(Receipts().Counter(), 1);
    EXPECT_DOUBLE_EQ(double{Stored(1).total}, 899) << "the held lines went into the other sale";
    Key(Qt::Key_Y);
    EXPECT_FALSE(Doc().Held());
    EXPECT_FALSE(Doc().Finished());
    EXPECT_FALSE(HeldShown());
    EXPECT_EQ(Lines(), heldLines) << "the held lines back";
    EXPECT_DOUBLE_EQ(Doc().Header().total, 130);
    ASSERT_TRUE(PayCash("200"));
    EXPECT_EQ(Receipts().Counter(), 2);

    // Discount: R in the quantity field lowers that line's price and keeps
    // its quantity; Tab, R over the maximum cuts the percent with the notice.
    SellQuantity("8600000000017", "3");
    Key(Qt::Key_Q);  // the last line's quantity
    QString lineTitle;
    onNextModal<CPopustDlg>([&](CPopustDlg* dialog) {
        showActive(dialog);
        lineTitle = dialog->windowTitle();
        auto* price = plat::findControlAs<QLineEdit>(dialog, CPopustDlg::kNewId);
        price->setFocus();
        price->selectAll();
        typeText("60", dialog);
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // to "U redu"
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
    });
    Key(Qt::Key_R);
    EXPECT_FALSE(lineTitle.isEmpty()) << "R in the quantity field opened no discount";
    Key(Qt::Key_Return);  // the quantity as it stands
    SellQuantity("8600000000055", "2");
    ASSERT_EQ(Lines().size(), 2u);
    EXPECT_EQ(Lines()[0].quantity, 3) << "the quantity changed with the price";
    EXPECT_EQ(Lines()[0].price, 60);
    EXPECT_DOUBLE_EQ(Doc().Header().total, SumOfAmounts());
    EXPECT_DOUBLE_EQ(Doc().Header().total, 3 * 60 + 2 * 899);

    for (auto* b : CBalloonMsgWnd::openBalloons())
        b->close();
    QString notice;
    onNextModal<CPopustDlg>([&](CPopustDlg* dialog) {
        showActive(dialog);
        auto* percent = plat::findControlAs<QLineEdit>(dialog, CPopustDlg::kPercentId);
        percent->setFocus();
        percent->selectAll();
        typeText("15", dialog);
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // discount
        if (!CBalloonMsgWnd::openBalloons().empty())
            notice = CBalloonMsgWnd::openBalloons().front()->text();
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // new
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // "U redu"
        typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
    });
    Key(Qt::Key_Tab);
    Key(Qt::Key_R);
    EXPECT_EQ(notice, "Maksinlani rabat je 10,00%");
    const std::vector<Line> discounted = Lines();
    ASSERT_EQ(discounted.size(), 2u);
    // Both from the list price, 10 % off: 65 -> 58,50 and 899 -> 809,10.
    EXPECT_EQ(discounted[0].quantity, 3);
    EXPECT_DOUBLE_EQ(discounted[0].price, 58.50);
    EXPECT_EQ(discounted[1].quantity, 2);
    EXPECT_DOUBLE_EQ(discounted[1].price, 809.10);
    EXPECT_DOUBLE_EQ(Doc().Header().total, SumOfAmounts());
    EXPECT_DOUBLE_EQ(Doc().Header().total, 1793.70);
    ASSERT_TRUE(PayCash("2000"));
    EXPECT_EQ(Receipts().Counter(), 3);
    EXPECT_DOUBLE_EQ(double{Stored(3).total}, 1793.70);

    // Refund of that sale through the menu: the refund and its copy are
    // signed and printed, the refund stored negated.
    const std::string saleNo = QString::fromStdU16String(Stored(3).GetInvoiceNo()).toStdString();
    const int printedBeforeRefund = Printouts();
    const size_t recordedBeforeRefund = printed.printouts.size();
    MenuLetter(Qt::Key_F);
    EXPECT_EQ(int16_t{Doc().Header().transaction}, CTrobDoc::kRefund);
    ASSERT_TRUE(PayCash("1793,70"));
    EXPECT_EQ(Receipts().Counter(), 4);
    const TROBHDR refund = Stored(4);
    EXPECT_EQ(int16_t{refund.transaction}, CTrobDoc::kRefund);
    EXPECT_DOUBLE_EQ(double{refund.total}, -1793.70);
    const std::vector<SignedRequest> signedNow = Signed();
    ASSERT_GE(signedNow.size(), 2u);
    EXPECT_EQ(signedNow[signedNow.size() - 2], (SignedRequest{"Normal", "Refund", saleNo}));
    EXPECT_EQ(signedNow.back(),
              (SignedRequest{"Copy", "Refund", QString::fromStdU16String(refund.GetInvoiceNo()).toStdString()}));
    EXPECT_EQ(Printouts(), printedBeforeRefund + 2) << "the refund and its copy";
    ASSERT_EQ(printed.printouts.size(), recordedBeforeRefund + 2);
    {
        // Only the copy is signed by the buyer; each names its counter's kind.
        const RecordedPrintout& refundPrint = printed.printouts[recordedBeforeRefund];
        const RecordedPrintout& copyPrint = printed.printouts[recordedBeforeRefund + 1];
        EXPECT_TRUE(refundPrint.HasLine(u"Бројач рачуна:"_s, u"ПР"_s)) << Dump(refundPrint);
        EXPECT_FALSE(refundPrint.HasLine(u"Потпис купца:"_s)) << Dump(refundPrint);
        EXPECT_TRUE(copyPrint.HasLine(u"Бројач рачуна:"_s, u"КР"_s)) << Dump(copyPrint);
        EXPECT_TRUE(copyPrint.HasLine(u"Потпис купца:"_s)) << Dump(copyPrint);
        EXPECT_EQ(copyPrint.images.size(), 1u) << "the verification code";
    }

    // Reports: "Finansijski status", a deposit with its slip, X, then Z;
    // after Z only "Depozit" stays enabled.
    Key(Qt::Key_Shift);  // a new receipt
    std::vector<bool> afterZ;
    int status = 0;
    const int printedBeforeReports = Printouts();
    const size_t recordedBeforeReports = printed.printouts.size();
    int printedAfterDeposit = 0, printedAfterX = 0;
    onNextModal<CPrinterDlg>([&](CPrinterDlg* menu) {
        onNextModal<CFisPrnFinDlg>([&](CFisPrnFinDlg* d) {
            ++status;
            onNextModal<CDepozitDlg>([](CDepozitDlg* dd) {
                showActive(dd);
                plat::findControlAs<QLineEdit>(dd, CDepozitDlg::kAmountId)->selectAll();
                typeText("5000", dd);
                typeKey(Qt::Key_Return, Qt::NoModifier, dd);  // "Štampaj"
                typeKey(Qt::Key_Return, Qt::NoModifier, dd);
            });
            Button(d, CFisPrnFinDlg::kDepositId)->click();
            printedAfterDeposit = Printouts();
            Button(d, CFisPrnFinDlg::kXId)->click();
            printedAfterX = Printouts();
            {
                // The turnover counts from the reset time on, that second
                // included: the day's receipts were all signed before it.
                sys::ScopedClock later{[at = sys::nowSeconds() + 1] { return at; }};
                Button(d, CFisPrnFinDlg::kZId)->click();
            }
            for (int id : {CFisPrnFinDlg::kDepositId, CFisPrnFinDlg::kXId, CFisPrnFinDlg::kZId,
                           CFisPrnFinDlg::kResetId})
                afterZ.push_back(Button(d, id)->isEnabled());
            d->reject();
        });
        Button(menu, doc::kFinancialStatus)->click();
        menu->reject();
    });
    Key(Qt::Key_P);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(printedAfterDeposit, printedBeforeReports + 1) << "the deposit slip";
    EXPECT_EQ(printedAfterX, printedAfterDeposit + 1) << "the X report";
    EXPECT_EQ(Printouts(), printedAfterX + 1) << "the Z report";
    EXPECT_EQ(afterZ, (std::vector<bool>{true, false, false, false}));
    ASSERT_EQ(printed.printouts.size(), recordedBeforeReports + 3) << "the deposit slip, X and Z";
    for (const auto& [at, title] : std::vector<std::pair<size_t, QString>>{
             {recordedBeforeReports + 1, u"PRESEK (X) PAZARA KASE br."_s},
             {recordedBeforeReports + 2, u"DNEVNI IZVEŠTAJ (Z) KASE br."_s}}) {
        // The banner, the premises between rules, then the report's title.
        const std::vector<QString> lines = printed.printouts[at].Lines();
        ASSERT_GE(lines.size(), 8u) << Dump(printed.printouts[at]);
        EXPECT_EQ(lines[0], u"======== ОВО НИЈЕ ФИСКАЛНИ РАЧУН ======="_s);
        EXPECT_TRUE(lines[1].startsWith(u"-----"_s)) << Dump(printed.printouts[at]);
        EXPECT_TRUE(lines[5].startsWith(u"-----"_s)) << Dump(printed.printouts[at]);
        EXPECT_TRUE(lines[6].startsWith(title + u" "_s)) << Dump(printed.printouts[at]);
    }

    // Upload: every finished receipt goes up once, "RepTo.dat" the counter.
    for (int poll = 0; poll < 4; ++poll) {
        app->MainFrame().OnTimer(CMainFrame::kLinkTimerId);
        Settle();
    }
    const int counter = Receipts().Counter();
    EXPECT_EQ(counter, 4);
    EXPECT_EQ(repl::ReadCounter(sys::fromUtf8(data.string()), repl::kRepToFile), counter);
    const std::u16string yearFolder = sys::fromUtf8((demo.root / "vesbo" / std::to_string(demo.year)).string());
    // The demo's company 1, premises 1.
    CTrobRacSet stored(DataLocation::FromFolder(yearFolder, 1, 1), true);
    std::map<int32_t, int> headers;  // own record -> stored headers of this register
    for (int n = 1; n <= stored.GetRecordCount(); ++n) {
        TROBHDR h{};
        stored.Files().ReadHeader(n, h);
        if (!h.IsEmpty() && int16_t{h.registerNo} == int16_t{Stored(1).registerNo})
            ++headers[int32_t{h.sourceRecord}];
    }
    EXPECT_EQ(headers.size(), static_cast<size_t>(counter));
    for (int k = 1; k <= counter; ++k) {
        EXPECT_EQ(headers[k], 1) << "receipt " << k;
        EXPECT_TRUE(stored.FindStored(Stored(k)).posted) << "receipt " << k;
    }

    // Close: the loop returns 0.
    QTimer::singleShot(0, Window(), [this] { Window()->close(); });
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_TRUE(boxes.boxes.empty());
    plat::CursorCounter::show(true);
}

}  // namespace

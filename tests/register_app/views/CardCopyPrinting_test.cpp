// Copies, re-sends, card slips and the register's reports as the receipt list
// prints them: on an 80 mm roll at 203 dpi, where the QR picture must read
// back as the processor's verification address, and into a PDF folder, one
// new file per job.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <filesystem>

#include "platform/qt/PrintTarget.h"
#include "platform/sys/clock.h"
#include "register_app/document/FinancialStatus.h"
#include "register_app/document/PaymentLogic.h"
#include "register_app/files/Depozit.h"
#include "register_app/views/CTrobLstView.h"
#include "tests/register_app/document/DocFixture.h"
#include "tests/support/TempDir.h"

namespace {

constexpr int kDpi = 203;
constexpr const char* kVerifyPrefix = "https://verify.sim.invalid/v/?vl=";

class CardCopyPrinting : public doc_test::DocTest {
protected:
    CardCopyPrinting() {
        // The base fixture's view comes off the document first, so the list view that OpenList
        // adds takes its place.
        doc->RemoveView(&view);
        conf.rec.paymentType[1] = 1;
        conf.rec.consumerCards = 1;
        conf.rec.printCardSlip = 1;
        KupRecord& r = doc->Customers().Rec();
        doc->Customers().Clear();
        r.SetAccountingNo(7);
        r.SetCode(u"K7");
        r.SetName(u"Ana");
        r.SetCardLimit(1000);
        doc->Customers().Save();
        // Pays without a dialog: the cash figure is read before 100 goes into slot 1, and that
        // earlier figure is what Taken gets.
        docHost.payment = [](doc::PaymentLogic& p) {
            p.Init();
            const double cash = p.Cash();
            p.SetSlot(1, 100);
            p.Taken(cash);
            p.CommitBuyer();
            return p.PayEnabled();
        };
        // Answers the card question with 7, the accounting number of the customer saved above, and
        // an amount of 250.
        docHost.cardDeposit = [](CTrobKup&, int32_t) {
            return std::optional<doc::CardDeposit>(doc::CardDeposit{7, 0, 250});
        };
    }
    ~CardCopyPrinting() override {
        // The document is given a bare pointer to the list, so the view has to be taken off before
        // the member is destroyed. A test that never called OpenList has nothing to remove.
        if (list)
            doc->RemoveView(list.get());
    }
    // The list as the document's view and its printer, printing through
    // opener (none: the selected printer), as the window prints.
    void OpenList(CReceiptPrinter::TargetOpener opener = {}) {
        list = std::make_unique<CTrobLstView>(*doc, std::move(opener));
        doc->AddView(list.get());
        docHost.print = [this](std::vector<PrintLine>& lines, const std::string& qr, MsgList* messages) {
            return list->PrintPrintout(lines, qr, messages);
        };
    }
    void PaySale() {
        Enter(102, 8);
        doc->Pay();
        ASSERT_TRUE(doc->Finished());
    }

    sys::ScopedClock clock{[] { return int64_t(1765000000); }};
    std::unique_ptr<CTrobLstView> list;
};

// Each job on its own roll page; the pages outlive the job.
class Roll : public plat::ImagePrintTarget {
public:
    // The page is 12000 dots, about 1.5 m, so that a whole receipt stays on one page; end() keeps
    // just the first. The vector is held by reference and has to outlive the job.
    explicit Roll(std::vector<QImage>& jobs)
        : ImagePrintTarget(kDpi, QSize(640, 12000), QMargins(32, 0, 32, 0)), jobs_(jobs) {}
    // The base ends the job before the pages are read. A job without pages adds nothing, so the
    // length of jobs_ counts the printouts that reached paper.
    bool end() override {
        const bool ok = ImagePrintTarget::end();
        if (!pages().empty())
            jobs_.push_back(pages().front());
        return ok;
    }

private:
    std::vector<QImage>& jobs_;
};

// Saves the page as a picture and has zbarimg read it. Failures come back as plain words, which
// cannot start with the verification prefix, so the caller's check fails and shows them. The
// number n keeps the files of one test apart: job-0.png, job-1.png.
std::string Decoded(const QImage& page, const testing_support::TempDir& dir, int n) {
    const QString file = QString::fromStdString((dir.path() / ("job-" + std::to_string(n) + ".png")).string());
    if (!page.save(file))
        return "not saved";
    QProcess zbar;
    // With --raw the reader prints the bare text without the code type before it, and -q drops the
    // summary; the trim below removes the closing newline.
    zbar.start(QStringLiteral("/usr/bin/zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    if (!zbar.waitForFinished(30000))
        return "zbarimg hung";
    return zbar.readAllStandardOutput().trimmed().toStdString();
}

TEST_F(CardCopyPrinting, TheQrOfACopyAndOfAResendReadBackFromTheRoll) {
    std::vector<QImage> jobs;
    OpenList([&jobs](QString& name) -> std::unique_ptr<plat::PrintTarget> {
        name = QStringLiteral("roll");
        return std::make_unique<Roll>(jobs);
    });
    PaySale();
    doc->MakeCopy();
    // Stands between the copy and the re-send, so the re-send is tried after a new receipt was
    // asked for.
    doc->NewReceipt(false);
    doc->ResendLastRequest();
    // Checked before the skip, so the number of jobs is tested even where no reader is installed,
    // and it guards the three indexes below.
    ASSERT_EQ(jobs.size(), 3u) << "the sale, its copy, the copy again";
    if (!std::filesystem::exists("/usr/bin/zbarimg"))
        GTEST_SKIP() << "no zbarimg to read the pictures";
    testing_support::TempDir dir;
    const std::string sale = Decoded(jobs[0], dir, 0), copy = Decoded(jobs[1], dir, 1),
                      again = Decoded(jobs[2], dir, 2);
    EXPECT_TRUE(sale.starts_with(kVerifyPrefix)) << sale;
    EXPECT_TRUE(copy.starts_with(kVerifyPrefix)) << copy;
    EXPECT_NE(copy, sale) << "the copy is an invoice of its own";
    EXPECT_EQ(again, copy) << "the re-send is the last printed invoice";
}

TEST_F(CardCopyPrinting, ACardSlipIsTwoJobsAndEachReportOneInThePdfFolder) {
    testing_support::TempDir pdfDir;
    const QString folder = QString::fromStdString(pdfDir.path().string());
    // The printer has to be selected before the jobs run, because OpenList is called here without
    // an opener and so prints to the selected one.
    ASSERT_TRUE(plat::selectPrinterByName(QStringLiteral("pdf:") + folder));
    OpenList();
    // Counts afresh at each call and the folder is never emptied, so the expected numbers add up:
    // 2 for the slips, 3 with the deposit, 4 with the X report.
    const auto files = [&] { return QDir(folder).entryList(QDir::Files).size(); };

    doc->DepositToCard();
    EXPECT_EQ(files(), 2) << "the card slip, twice";

    Depozit depozit(dir.folder());
    doc::FinancialStatus status(*doc, depozit);
    EXPECT_TRUE(status.EnterDeposit(5000, true));
    EXPECT_EQ(files(), 3) << "the deposit slip";
    status.Refresh();
    EXPECT_TRUE(status.PrintX());
    EXPECT_EQ(files(), 4) << "the X report";

    // The count alone would accept empty files, so each one must also begin with the PDF
    // signature.
    for (const QString& f : QDir(folder).entryList(QDir::Files)) {
        QFile file(QDir(folder).filePath(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.read(4), QByteArray("%PDF")) << f.toStdString();
    }
}

}  // namespace

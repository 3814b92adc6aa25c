/*
 * Follows the opening of a new business year: the question to the user, the upload of what is
 * pending, the new data folder with its configuration and copied files, and the end of the run.
 * Message boxes are scripted, so a test queues its answers before the call and compares the shown
 * texts after it. The host's timer counts tell how far the opening got: untouched up to the
 * question, stopped and started again after a later failure, and stopped with one exit on success.
 */
#include "register_app/link/NewBusinessYear.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/sys/msgbox.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScriptedPresenter.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// These texts are compared whole, line feeds included, so a change of wording in the program has
// to be made here too.
constexpr char16_t kAsk[] =
    u"Ovim će biti otvorena prazna baza za novu poslovnu godinu.\nDa li ste sigurni da želite otvranje nove "
    u"poslovne godine?\n";
constexpr char16_t kOpened[] = u"Otvorena je nova poslovna godina";
constexpr char16_t kRestart[] =
    u"Da bi unete izmene bile prihvaćene potrebno je restartovanje programa.\nProgram će se zatvoriti nakon klika "
    u"na OK.";

class NewYearTest : public LinkTest {
protected:
    NewYearTest() {
        EXPECT_TRUE(link->Start());
        // Reads refuse anew for each receipt, so a test can choose the receipt to reject after the
        // fixture is built.
        link->SetReceiptStore([this](const TROBHDR& h, const std::vector<TROBROP>&) {
            if (h.sourceRecord == refuse)
                throw repl::ReceiptRefused(u"stavka 1: artikal 3 je obrisan.", 3);
        });
        // Each file has its own content, so one copied under another's name would show.
        writeFileBytes(DataPath() / "Uscfg.dat", "users");
        writeFileBytes(DataPath() / "SpKey01.dat", "keys");
        writeFileBytes(DataPath() / "Vaga01.dat", "scale");
        writeFileBytes(DataPath() / "SifIdKupca.dat", "10;JMBG\n");
        writeFileBytes(DataPath() / "SifOptKup.dat", "20;Broj\n");
        MakeReceipts(year.DataFolder(), 3);
    }
    fs::path NextData() const { return DataPath().parent_path() / "2026"; }
    fs::path NextAccounting() const { return YearPath().parent_path() / "2026"; }
    // An empty goods file in the company's folder is enough for the next year to count as formed.
    // Without it the opening ends in a warning and never asks its question.
    void PrepareNextAccountingYear() {
        fs::create_directories(NextAccounting() / "001");
        writeFileBytes(NextAccounting() / "001" / "Roba01.dat", "");
    }
    std::vector<std::u16string> BoxTexts() const {
        std::vector<std::u16string> out;
        for (const auto& b : boxes.boxes)
            out.push_back(b.text);
        return out;
    }

    testing_support::ScriptedPresenter boxes;
    // The sourceRecord that the store rejects. The receipts are numbered from 1, so 0 lets them
    // all through.
    int refuse = 0;
};

TEST(SiblingYearFolder, ReplacesTheLastFolder) {
    EXPECT_EQ(repl::SiblingYearFolder(u"/srv/vesbo/2025", 2026), u"/srv/vesbo/2026");
    // A trailing separator must not count as an empty last folder, or 2026 would land inside 2025.
    EXPECT_EQ(repl::SiblingYearFolder(u"/srv/vesbo/2025/", 2026), u"/srv/vesbo/2026");
    EXPECT_EQ(repl::SiblingYearFolder(u"C:\\Vesbo\\2025", 2026), u"C:/Vesbo/2026");
}

TEST_F(NewYearTest, WithoutTheNextAccountingYearNothingHappens) {
    boxes.answerBox(IDOK);
    EXPECT_FALSE(repl::OpenNewBusinessYear(*link, *conf));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{u"Potrebno je prvo formirati bazu Vesboa za novu poslovnu godinu."});
    // The mask 0xF0 picks the icon out of the box's type and 0xF its buttons, so other flags in it
    // do not matter.
    EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING);
    EXPECT_FALSE(fs::exists(NextData()));
    EXPECT_EQ(host.timerStops, 0);
}

TEST_F(NewYearTest, NoToTheQuestionChangesNothing) {
    PrepareNextAccountingYear();
    boxes.answerBox(IDNO);
    EXPECT_FALSE(repl::OpenNewBusinessYear(*link, *conf));
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kAsk});
    EXPECT_EQ(boxes.boxes[0].type & 0xF, MB_YESNO);
    EXPECT_FALSE(fs::exists(NextData()));
    EXPECT_EQ(host.timerStops, 0);
    // Three receipts are waiting, so 0 shows that the upload begins only after a Yes.
    EXPECT_EQ(repl::ReadCounter(year.DataFolder(), repl::kRepToFile), 0);
}

TEST_F(NewYearTest, TheNewFolderGetsWhatItsStartNeedsAndTheRunEnds) {
    PrepareNextAccountingYear();
    // The answers go, in this order, to the question, to the notice of the opened year and to the
    // restart text.
    for (int answer : {IDYES, IDOK, IDOK})
        boxes.answerBox(answer);
    EXPECT_TRUE(repl::OpenNewBusinessYear(*link, *conf));
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{kAsk, kOpened, kRestart}));
    EXPECT_EQ(host.timerStops, 1);
    // The timer stays off, since the run is ending and no further poll is wanted.
    EXPECT_EQ(host.timerStarts, 0);
    EXPECT_EQ(host.exits, 1);
    // What was pending went up first.
    EXPECT_EQ(repl::ReadCounter(year.DataFolder(), repl::kRepToFile), 3);

    // Read back from the new folder, so the values checked are those the next start will find: the
    // next accounting year with the same company.
    CTrobConf next(U(NextData()));
    EXPECT_EQ(next.rec.accountingPath.get(), U(NextAccounting()));
    EXPECT_EQ(next.businessYear, 2026);
    EXPECT_EQ(next.rec.companyId, company);
    EXPECT_EQ(fs::status(NextData() / "TrobCfg.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(NextData() / "Uscfg.dat").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    for (const char* name : {"Uscfg.dat", "SpKey01.dat", "Vaga01.dat", "SifIdKupca.dat", "SifOptKup.dat"})
        EXPECT_EQ(fileBytes(NextData() / name), fileBytes(DataPath() / name)) << name;
    // Receipts remain with the old year; the new one starts without a receipt file.
    EXPECT_FALSE(fs::exists(NextData() / "TrRac01.dat"));
}

TEST_F(NewYearTest, AReceiptThatCannotGoUpKeepsTheYear) {
    PrepareNextAccountingYear();
    // Receipt 1 goes up, 2 is refused and 3 does not overtake it. Of three receipts two remain,
    // which is the number in the text.
    refuse = 2;
    boxes.answerBox(IDYES);
    boxes.answerBox(IDOK);
    EXPECT_FALSE(repl::OpenNewBusinessYear(*link, *conf));
    EXPECT_EQ(BoxTexts(), (std::vector<std::u16string>{
                              kAsk, u"Nova poslovna godina nije otvorena: 2 računa kase još nije preneto u Vesbo."}));
    EXPECT_FALSE(fs::exists(NextData()));
    EXPECT_EQ(host.timerStops, 1);
    // The program goes on in the old year, so its polls have to run again.
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(host.exits, 0);
}

TEST_F(NewYearTest, AMissingBuyerCodeFileStopsBeforeAnythingIsMade) {
    PrepareNextAccountingYear();
    // The loss is noticed before the new folder is made. A folder left half filled could later be
    // taken for an opened year.
    fs::remove(DataPath() / "SifOptKup.dat");
    boxes.answerBox(IDYES);
    boxes.answerBox(IDOK);
    EXPECT_FALSE(repl::OpenNewBusinessYear(*link, *conf));
    ASSERT_EQ(boxes.boxes.size(), 2u);
    // Only the file's name is looked for; the rest of the text is free to change.
    EXPECT_NE(boxes.boxes[1].text.find(u"SifOptKup.dat"), std::u16string::npos);
    EXPECT_FALSE(fs::exists(NextData()));
    EXPECT_EQ(host.timerStarts, 1);
    EXPECT_EQ(host.exits, 0);
}

TEST_F(NewYearTest, RestartTellsTheUserThenEndsTheRun) {
    boxes.answerBox(IDOK);
    repl::RestartProgram();
    EXPECT_EQ(BoxTexts(), std::vector<std::u16string>{kRestart});
    EXPECT_EQ(boxes.boxes[0].type & 0xF0, MB_ICONWARNING);
    // The exit is only queued, and the user has seen the box by then.
    EXPECT_EQ(host.exits, 1);
}

}  // namespace

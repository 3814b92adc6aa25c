// Polls and the accounting side's link record: the stop flag, the repair
// requests and a record that cannot be read.
#include <gtest/gtest.h>

#include <filesystem>

#include "accounting_db/CTvcCom.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;

// Starts the link while there are no receipts, then gives it a store that only notes each
// sourceRecord, and makes three receipts. What Start reported is cleared, so the tests see just
// what their polls do.
class LinkRecordTest : public LinkTest {
protected:
    LinkRecordTest() {
        EXPECT_TRUE(link->Start());
        link->SetReceiptStore([this](const TROBHDR& h, const std::vector<TROBROP>&) { sent.push_back(h.sourceRecord); });
        MakeReceipts(year.DataFolder(), 3);
        host.messages.clear();
        host.states.clear();
    }
    // Opens the record anew on each call, so a test reads what is stored, including what the link
    // has changed since.
    CTvcCom Record() { return CTvcCom(DataLocation::FromFolder(year.YearFolder(), company, premises)); }
    fs::path RepairCopy() const { return YearPath() / "Repair" / "001" / "TrRac01.dat"; }

    std::vector<int> sent;
};

TEST_F(LinkRecordTest, APollSendsWhatIsPendingAndShowsTheLinkConnected) {
    link->Poll();
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkConnected});
}

TEST_F(LinkRecordTest, TheStopFlagStopsTransfersButNotTheRepairCopy) {
    Record().SetStopFlag(1);
    Record().SetRepairRequests(1, 0);
    link->Poll();
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(host.states, std::vector<int>{repl::kLinkStopped});
    EXPECT_TRUE(fs::exists(RepairCopy()));
    EXPECT_EQ(Record().GetRegisterFlag(1), 1);
    // Nothing was counted as sent while the flag was set, which is why the poll after clearing it
    // sends all three.
    EXPECT_EQ(repl::ReadCounter(year.DataFolder(), repl::kRepToFile), 0);

    Record().SetStopFlag(0);
    link->Poll();
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(host.states.back(), repl::kLinkConnected);
}

TEST_F(LinkRecordTest, ACopyAlreadyMadeIsNotMadeAgain) {
    Record().SetRepairRequests(1, 0);
    // Register 1's flag says that its copy is made. The poll must leave it at 1, as toggling it
    // again would take the answer back.
    Record().ToggleRegisterFlag(1);
    link->Poll();
    EXPECT_FALSE(fs::exists(RepairCopy()));
    EXPECT_EQ(Record().GetRegisterFlag(1), 1);
}

TEST_F(LinkRecordTest, ARestoreAnswersTheCopyMadeBefore) {
    Record().SetRepairRequests(1, 0);
    link->Poll();
    ASSERT_EQ(Record().GetRegisterFlag(1), 1);
    // The first argument asks for the copy, the second for the restore. The answer to a restore is
    // the flag going from 1 back to 0.
    Record().SetRepairRequests(0, 1);
    // The request cleared no flag: the restore sees ours set.
    ASSERT_EQ(Record().GetRegisterFlag(1), 1);
    link->Poll();
    EXPECT_EQ(Record().GetRegisterFlag(1), 0);
}

TEST_F(LinkRecordTest, AnUnreadableRecordStopsTheTransfersQuietly) {
    fs::create_directories(CompanyPath());
    fs::remove(CompanyPath() / "TvcCom01.dat");
    // A folder in the file's place cannot be read as a record even by root, whom missing
    // permissions would not stop.
    fs::create_directory(CompanyPath() / "TvcCom01.dat");
    for (int i = 0; i < 8; ++i)
        link->Poll();
    EXPECT_TRUE(sent.empty());
    EXPECT_TRUE(host.states.empty());
    EXPECT_EQ(host.Count(u"Prekinuta je konekcija sa Vesbo bazom."), 0);
    // Eight polls meet the same error: five messages, the repeat line, then silence.
    ASSERT_EQ(host.messages.size(), 6u);
    EXPECT_EQ(host.messages[5].text, u"Poslednja greška se ponavlja.");

    fs::remove(CompanyPath() / "TvcCom01.dat");
    // With the folder gone the record is merely missing, which does not hold up the transfers.
    link->Poll();
    EXPECT_EQ(sent, (std::vector<int>{1, 2, 3}));
}

}  // namespace

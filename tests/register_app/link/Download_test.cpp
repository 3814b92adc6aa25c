// The download: which journal items change the register's files, and how
// "RepCFrom.dat" follows them.
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/recset/CLog.h"
#include "register_app/link/JournalChanges.h"
#include "register_app/files/CTrobKup.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"

namespace {

using namespace link_test;
using namespace repl::journal_table;

// Calls as text: "goods 5 master", "goods 5", "-goods 5", "customer 3", "-customer 3".
struct FakeTarget : repl::ChangeTarget {
    // at() throws for a table that is not in `counts`, so asking for the size of table 3, which
    // the register does not follow, would fail the test.
    int RecordCount(int table) override { return counts.at(table); }
    void CopyArticle(int n, bool fromMaster) override { Call("goods ", n, fromMaster); }
    void CopyCustomer(int n, bool fromMaster) override { Call("customer ", n, fromMaster); }
    void RemoveArticle(int n) override { Call("-goods ", n, false); }
    void RemoveCustomer(int n) override { Call("-customer ", n, false); }
    void Call(const std::string& what, int n, bool master) {
        // Throws in place of the failAt-th call and before recording it. The count runs over the
        // whole shared list, and the default 0 never matches because the sum is at least 1.
        if (static_cast<int>(calls->size()) + 1 == failAt)
            throw std::runtime_error("the register's goods file is gone");
        calls->push_back(what + std::to_string(n) + (master ? " master" : ""));
    }

    std::map<int, int> counts{{1, 50}, {2, 50}, {4, 50}, {5, 50}};
    // Points to a list the test owns, because the target itself may be made and destroyed within
    // one download. It has to be set before the first call.
    std::vector<std::string>* calls;
    int failAt = 0;
};

// `entry` becomes recNo, the journal position that ApplyChanges reports back; the other numbers
// describe the change itself.
LogChange Item(int32_t entry, int company, int premises, int table, int record, int event) {
    LogChange c{};
    c.record.company = static_cast<int16_t>(company);
    c.record.premises = static_cast<int16_t>(premises);
    c.record.table = static_cast<int16_t>(table);
    c.record.record = record;
    c.record.event = static_cast<int16_t>(event);
    c.recNo = entry;
    return c;
}

TEST(ApplyChanges, EachTableTakesTheEventsThatChangeTheRegistersFiles) {
    // FakeTarget holds 50 records per table, so 51 is past the end. For the two master tables that
    // means no call, for the premises' goods and the company's partners a removal. With 8 | 4 on
    // record 51 there is still a single removal.
    struct Case { int table, premises, record, event; std::vector<std::string> want; } cases[] = {
        {kGoodsMaster, 0, 5, 2, {}},                      // changed, no field bit
        {kGoodsMaster, 0, 5, 2 | 0x10, {"goods 5 master"}},
        {kGoodsMaster, 0, 5, 0x80, {"goods 5 master"}},
        {kGoodsMaster, 0, 51, 0x10, {}},                  // past the end: nothing to copy
        {kPremisesGoods, 1, 7, 4, {"goods 7"}},
        {kPremisesGoods, 1, 7, 2, {}},
        {kPremisesGoods, 1, 7, 0x400, {"goods 7"}},
        {kPremisesGoods, 1, 7, 2 | 0x800, {"goods 7"}},
        {kPremisesGoods, 1, 7, 8, {"-goods 7"}},
        {kPremisesGoods, 2, 7, 4, {}},                    // another premises
        {kPremisesGoods, 1, 51, 4, {"-goods 51"}},        // added, then removed again
        {kPremisesGoods, 1, 51, 8 | 4, {"-goods 51"}},
        {kPartnerMaster, 0, 3, 2, {"customer 3 master"}},
        {kPartnerMaster, 0, 3, 8, {"customer 3 master"}},
        {kPartnerMaster, 0, 51, 2, {}},
        {kCompanyPartners, 0, 3, 2, {}},
        {kCompanyPartners, 0, 3, 0x40, {"customer 3"}},
        {kCompanyPartners, 0, 51, 0x40, {"-customer 51"}},
        {3, 1, 3, 4, {}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> calls;
        FakeTarget target;
        target.calls = &calls;
        // Starts below the item's entry number 9, so a case that makes no call still has to show
        // that the position moved.
        int32_t reached = 2;
        repl::ApplyChanges({Item(9, 1, c.premises, c.table, c.record, c.event)}, 1, 1, target, reached);
        EXPECT_EQ(calls, c.want) << "table " << c.table << " record " << c.record << " event " << c.event;
        EXPECT_EQ(reached, 9) << "every item moves the position";
    }
}

TEST(ApplyChanges, AFailureLeavesThePositionAtTheLastItemDone) {
    std::vector<std::string> calls;
    FakeTarget target;
    target.calls = &calls;
    target.failAt = 2;
    int32_t reached = 0;
    // Entry 3 makes the first call, entry 4 is for a table that is not followed and just moves the
    // position, and entry 6 makes the second call, which throws. The position stays at 4, so a
    // later run takes up entry 6 again.
    EXPECT_THROW(repl::ApplyChanges({Item(3, 1, 1, kPremisesGoods, 1, 4), Item(4, 1, 1, 3, 1, 4),
                                     Item(6, 1, 1, kPremisesGoods, 2, 4)},
                                    1, 1, target, reached),
                 std::runtime_error);
    EXPECT_EQ(reached, 4);
}

class DownloadTest : public LinkTest {
protected:
    DownloadTest() {
        // EXPECT and not ASSERT, because a fatal assertion returns from the function and cannot be
        // used in a constructor.
        EXPECT_TRUE(link->Start());
        // The factory reads failAt whenever it makes a target, so a test can change it between two
        // downloads. The calls of all targets gather in one list.
        link->SetChangeTarget([this] {
            auto t = std::make_unique<FakeTarget>();
            t->calls = &calls;
            t->failAt = failAt;
            return t;
        });
        // Drops what the start itself reported, so the tests count the messages of their downloads
        // alone.
        host.messages.clear();
    }
    // Writes one entry as the accounting side would: the log names the locks it needs, they are
    // held while the entry is added, and then let go.
    void Journal(int company, int premises, int table, int record, int event) {
        CLog log(DataLocation::FromFolder(year.YearFolder(), company, premises));
        LockSet locks;
        log.AddWriteLocks(locks);
        log.Add(static_cast<int16_t>(company), static_cast<int16_t>(premises), static_cast<int16_t>(table), record,
                static_cast<int16_t>(event), 1, 1);
        locks.UnlockAll();
    }
    // Reads the stored counter from the file, so it shows what would survive a restart of the
    // register.
    int32_t Position() { return repl::ReadCounter(year.DataFolder(), repl::kRepCFromFile); }

    std::vector<std::string> calls;
    int failAt = 0;
};

TEST_F(DownloadTest, EntriesOfOtherCompaniesAreNeverCollected) {
    const int other = year.AddCompany({.name = "Druga"});
    // Entry 1 is copied, entry 2 is for other premises and just moves the position to 2, and entry
    // 3 belongs to the other company and leaves it there.
    Journal(company, premises, kPremisesGoods, 4, 4);
    Journal(company, 2, kPremisesGoods, 5, 4);
    Journal(other, 1, kPremisesGoods, 6, 4);
    link->Download();
    EXPECT_EQ(calls, std::vector<std::string>{"goods 4"});
    EXPECT_EQ(Position(), 2);  // past the other premises, not past the other company
    link->Download();
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DownloadTest, ARemovedRecordDoesNotStopTheChangesAfterIt) {
    // Record 60 lies past the 50 of FakeTarget, so it becomes a removal; the entry after it must
    // still be carried out.
    Journal(company, premises, kPremisesGoods, 60, 4);  // past the end
    Journal(company, premises, kPremisesGoods, 3, 0x400);
    link->Download();
    EXPECT_EQ(calls, (std::vector<std::string>{"-goods 60", "goods 3"}));
    EXPECT_EQ(Position(), 2);
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(DownloadTest, APositionPastANewJournalStartsItAgainOnce) {
    Journal(company, premises, kPremisesGoods, 3, 4);
    // The journal has one entry, so position 40 cannot belong to it. The download starts from the
    // beginning, reports this once and stores 1, after which the second download finds nothing to
    // do.
    repl::WriteCounter(year.DataFolder(), repl::kRepCFromFile, 40);
    link->Download();
    EXPECT_EQ(calls, std::vector<std::string>{"goods 3"});
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(host.messages.size(), 1u);
    link->Download();
    EXPECT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(calls.size(), 1u);
}

TEST_F(DownloadTest, AFailureKeepsThePositionReachedAndTheNextPollGoesOn) {
    for (int r = 1; r <= 3; ++r)
        Journal(company, premises, kPremisesGoods, r, 4);
    failAt = 2;
    link->Download();
    // Entry 1 was done before entry 2 threw, and that much is stored in spite of the failure. The
    // next download then goes on with 2 and 3 and does not repeat 1.
    EXPECT_EQ(Position(), 1);
    EXPECT_EQ(host.Texts(), std::vector<std::u16string>{u"the register's goods file is gone"});
    // The flag has to be cleared on the failing path too, as the next download depends on it.
    EXPECT_EQ(link->busy, 0);
    failAt = 0;
    link->Download();
    EXPECT_EQ(calls, (std::vector<std::string>{"goods 1", "goods 2", "goods 3"}));
    EXPECT_EQ(Position(), 3);
}

TEST_F(DownloadTest, ByDefaultTheRegistersOwnFilesTakeTheChanges) {
    // An empty function takes the fake away, so the changes go to the register's real files.
    link->SetChangeTarget({});
    // Added after the fixture's start, so the copy of new customers made there cannot have brought
    // it in; it has to come through the journal.
    const int n = testing_support::AddPartner(testing_support::PartnerLocation(year, company),
                                              {.name = "Kupac", .code = "K7", .flags = 0x10});
    link->Download();
    CTrobKup customers(year.DataFolder());
    ASSERT_TRUE(customers.FindById(u"K7"));
    EXPECT_EQ(customers.Rec().GetAccountingNo(), n);
    // Leaves open how many journal entries the adding of a partner writes.
    EXPECT_GE(Position(), 1);
}

TEST_F(DownloadTest, AFailingDownloadStaysQuietWhileUploadsSucceed) {
    // A store that accepts every receipt, so the uploads succeed between the failing downloads.
    link->SetReceiptStore([](const TROBHDR&, const std::vector<TROBROP>&) {});
    Journal(company, premises, kPremisesGoods, 1, 4);
    // The list stays empty because the first call always throws, so every download fails at the
    // same entry.
    failAt = 1;
    for (int i = 0; i < 11; ++i) {
        MakeReceipts(year.DataFolder(), i + 1, i);
        EXPECT_TRUE(link->Upload());
        link->Download();
    }
    // Eleven failures give six messages: the sixth says that the last error repeats, and then it
    // is quiet. If a successful upload reset the count of download errors, there would be more.
    ASSERT_EQ(host.messages.size(), 6u);
    EXPECT_EQ(host.messages[5].text, u"Poslednja greška se ponavlja.");
    EXPECT_EQ(Position(), 0);
}

}  // namespace

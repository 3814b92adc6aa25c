/*
 * Runs repl::CopyAllReceipts between an accounting folder filled here and the register's own data
 * folder. The fixture starts the link and stages accounting receipts whose fields are computed
 * from their number, so a copied receipt shows which record it came from. The tests then read the
 * register's files back through CTrobHdrSet, compare raw bytes for what must stay as it was, and
 * check the sent counter "RepTo.dat". A copy needs a linked accounting folder and a sent counter
 * level with the local receipts, so each test sets those up or breaks them on purpose.
 */
#include "register_app/link/ReceiptsBack.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>

#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ReceiptBuilder.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;
using testing_support::fileBytes;

constexpr char16_t kNotLinked[] = u"Trob nije povezana sa bazom Vesboa.";

class ReceiptsBackTest : public LinkTest {
protected:
    ReceiptsBackTest() {
        // EXPECT, since a gtest ASSERT returns from its function and can't be used in a
        // constructor.
        EXPECT_TRUE(link->Start());
        // Drops what Start reported, so that the tests count only later messages.
        host.messages.clear();
    }
    // Accounting receipts 1..registers.size(), receipt c of register registers[c-1], c lines each.
    void MakeAccountingReceipts(const std::vector<int>& registers) {
        DataLocation loc = DataLocation::FromFolder(year.YearFolder(), company, premises);
        loc.CreateFolder();
        CTrobHdrSet set(loc);
        int c = 0;
        for (int reg : registers) {
            ++c;
            // The posting, source, auxiliary and carried values are ones the copy has to replace;
            // had it kept them, the checks for 0, the record number and k - 1 would fail.
            testing_support::ReceiptSpec receipt{.reg = static_cast<int16_t>(reg),
                                                 .issued = 1'700'000'000 + c,
                                                 .signedAt = 1'700'000'500 + c,
                                                 .invoice = u"INV-" + sys::fromUtf8(std::to_string(c)),
                                                 .posting = 500 + c,
                                                 .source = 99};
            for (int j = 1; j <= c % 3 + 1; ++j)
                receipt.lines.push_back({.goods = c * 10 + j, .quantity = double(j), .price = 1.5 * j, .label = 4,
                                         .rate = 20, .auxiliary = 777, .carried = 5});
            testing_support::StageReceipt(set, receipt);
            // One write per receipt, in order, makes c the record number that sourceRecord is
            // later compared with.
            set.Write();
        }
    }
    std::string LocalFiles() { return fileBytes(DataPath() / "TrRac01.dat") + fileBytes(DataPath() / "TrRop01.dat"); }
};

TEST_F(ReceiptsBackTest, OnlyThisRegistersReceiptsComeBackNumberedAnew) {
    MakeAccountingReceipts({2, 2, 1, 3, 2, 2, 1, 2, 1, 2});
    testing_support::writeFileBytes(DataPath() / "KontRac.dat", "x");
    testing_support::writeFileBytes(DataPath() / "ZadRac.dat", "x");
    MakeReceipts(year.DataFolder(), 2);
    // Level with the two local receipts: with one still unsent the copy is refused.
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 2);
    const std::string old = LocalFiles();

    ASSERT_TRUE(repl::CopyAllReceipts(*link));
    CTrobHdrSet own(year.DataFolder(), 1);
    EXPECT_EQ(own.GetRecordCount(), 3);
    EXPECT_EQ(own.GetReceiptCounter(), 3);
    EXPECT_EQ(repl::ReadCounter(year.DataFolder(), repl::kRepToFile), 3);
    // The places of register 1 in the list above; they have 1, 2 and 1 lines.
    const int from[] = {3, 7, 9};
    for (int k = 1; k <= 3; ++k) {
        own.GoTo(k);
        const TROBHDR& h = own.Header();
        EXPECT_EQ(ByValue(h.sourceRecord), from[k - 1]);
        EXPECT_EQ(ByValue(h.posting), 0);
        EXPECT_EQ(h.GetInvoiceNo(), u"INV-" + sys::fromUtf8(std::to_string(from[k - 1])));
        ASSERT_EQ(own.Lines().Lines().size(), static_cast<size_t>(from[k - 1] % 3 + 1));
        const TROBROP& line = own.Lines().Lines()[0];
        EXPECT_EQ(ByValue(line.goods), from[k - 1] * 10 + 1);
        EXPECT_EQ(ByValue(line.price), 1.5);
        EXPECT_EQ(ByValue(line.taxLabel), 4);
        EXPECT_EQ(ByValue(line.taxRate), 20.0f);
        // The copy's own number less one (0, 1, 2), in place of the staged 777.
        EXPECT_EQ(ByValue(line.auxiliary), k - 1);
        EXPECT_EQ(ByValue(line.carried), 0);
    }
    // The replaced pair is kept byte for byte under .bak.
    EXPECT_EQ(fileBytes(DataPath() / "TrRac01.bak") + fileBytes(DataPath() / "TrRop01.bak"), old);
    EXPECT_FALSE(fs::exists(DataPath() / "KontRac.dat"));
    EXPECT_FALSE(fs::exists(DataPath() / "ZadRac.dat"));
    EXPECT_FALSE(fs::exists(DataPath() / "TrRacBck"));
    EXPECT_EQ(host.Count(u"Kopiranje svih trob računa iz Vesbo u folder kase."), 1);
}

// Finding no receipt of register 1 is still a success, not a refusal.
TEST_F(ReceiptsBackTest, NoneOfOursLeavesEmptyFilesWithCounterZero) {
    MakeAccountingReceipts({2, 3});
    ASSERT_TRUE(repl::CopyAllReceipts(*link));
    CTrobHdrSet own(year.DataFolder(), 1);
    EXPECT_EQ(own.GetRecordCount(), 0);
    EXPECT_EQ(own.GetReceiptCounter(), 0);
    EXPECT_EQ(repl::ReadCounter(year.DataFolder(), repl::kRepToFile), 0);
}

TEST_F(ReceiptsBackTest, NothingLocalChangesWhenItMayNotRunOrCannotRead) {
    MakeAccountingReceipts({1, 2, 1, 1});
    MakeReceipts(year.DataFolder(), 3);
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 3);
    const std::string before = LocalFiles();
    struct Case { const char* what; std::function<void()> breakIt, mend; std::u16string message; } cases[] = {
        {"unreachable",
         [&] {
             // The link notices the missing file, and later its return, through the Poll that
             // follows.
             fs::rename(YearPath() / "MnCfg.dat", YearPath() / "MnCfg.hidden");
             link->Poll();
         },
         [&] {
             fs::rename(YearPath() / "MnCfg.hidden", YearPath() / "MnCfg.dat");
             link->Poll();
         },
         kNotLinked},
        {"local mode", [&] { link->enabled = 0; }, [&] { link->enabled = 1; }, kNotLinked},
        {"a receipt pending", [&] { repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 2); },
         [&] { repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 3); },
         u"Računi nisu kopirani iz Vesboa: 1 računa kase još nije preneto."},
    };
    for (const auto& c : cases) {
        c.breakIt();
        // Cleared after the break, so a message found below comes from the copy and not from that
        // Poll.
        host.messages.clear();
        EXPECT_FALSE(repl::CopyAllReceipts(*link)) << c.what;
        ASSERT_NE(host.Find(c.message), nullptr) << c.what;
        EXPECT_FALSE(host.Find(c.message)->silent);
        EXPECT_EQ(LocalFiles(), before) << c.what;
        // Undone before the next case, which must be refused for its own reason alone.
        c.mend();
    }
    // Reads fail from the 1st, 4th or 9th on, to stop the copy at different depths; the faults end
    // with each pass.
    for (int nth : {1, 4, 9}) {
        testing_support::ScopedFileFaults gone(sys::FileCall::Read, nth, EIO, sys::FaultRepeat::FromThenOn);
        EXPECT_FALSE(repl::CopyAllReceipts(*link)) << nth;
    }
    EXPECT_EQ(LocalFiles(), before);
    // The failed copies had not yet set the local files aside.
    EXPECT_FALSE(fs::exists(DataPath() / "TrRac01.bak"));
    EXPECT_TRUE(repl::CopyAllReceipts(*link));
    // Accounting receipts 1, 3 and 4 are register 1's.
    EXPECT_EQ(CTrobHdrSet(year.DataFolder(), 1).GetReceiptCounter(), 3);
}

}  // namespace

// The accounting side's repair requests: a copy of the register's receipt
// files into the repair folder, and the restore of their headers from it.
#include <gtest/gtest.h>

#include <filesystem>

#include "accounting_db/CTrobHdrSet.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/link/LinkFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/RecordFileBytes.h"

namespace {

using namespace link_test;
namespace fs = std::filesystem;
using testing_support::fileBytes;

// Each test starts with the link already started, then shapes the two folders and compares the
// register's files with the repair folder's afterwards.
class RepairTest : public LinkTest {
protected:
    // The start is checked with EXPECT because a constructor cannot use ASSERT, which returns from
    // the function. A failed start is reported but the test body still runs.
    RepairTest() { EXPECT_TRUE(link->Start()); }

    fs::path RepairPath() const { return YearPath() / "Repair" / "001"; }

    // Opens a new set on every call, so it shows what the data folder holds at that moment, and
    // returns the header by value because the set ends with the call.
    TROBHDR OwnHeader(int k) {
        CTrobHdrSet set(year.DataFolder(), 1);
        set.GoTo(k);
        return set.Header();
    }
    int OwnCounter() { return CTrobHdrSet(year.DataFolder(), 1).GetReceiptCounter(); }
    // How many receipts count as sent is kept in a file of its own, apart from the receipt
    // counter, so a restore can lower one and leave the other.
    int SentCounter() { return repl::ReadCounter(year.DataFolder(), repl::kRepToFile); }
    // The repair folder made as the accounting side would: a copy of ours, then changed.
    void CopyOursToRepair() { ASSERT_TRUE(link->CopyToRepair()); }
};

TEST_F(RepairTest, CopyToRepairCopiesBothReceiptFiles) {
    MakeReceipts(year.DataFolder(), 3);
    CopyOursToRepair();
    for (const char* name : {"TrRac01.dat", "TrRop01.dat"}) {
        ASSERT_TRUE(fs::exists(RepairPath() / name)) << name;
        EXPECT_EQ(fileBytes(RepairPath() / name), fileBytes(DataPath() / name)) << name;
    }
}

TEST_F(RepairTest, CopyToRepairFailsWithoutTheRegistersFiles) {
    fs::remove(DataPath() / "TrRac01.dat");
    fs::remove(DataPath() / "TrRop01.dat");
    EXPECT_FALSE(link->CopyToRepair());
    // A refused copy must not leave a header file behind, since a later restore would look for it
    // there.
    EXPECT_FALSE(fs::exists(RepairPath() / "TrRac01.dat"));
}

TEST_F(RepairTest, ARestoreWithoutACopyIsRefusedAndCreatesNothing) {
    MakeReceipts(year.DataFolder(), 3);
    // All three receipts count as sent beforehand, so a refused restore that still lowered the
    // counter would show up below.
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 3);
    const std::string before = fileBytes(DataPath() / "TrRac01.dat");
    host.messages.clear();
    EXPECT_FALSE(link->RestoreFromRepair());
    EXPECT_FALSE(fs::exists(RepairPath() / "TrRac01.dat"));
    EXPECT_FALSE(fs::exists(RepairPath() / "TrRop01.dat"));
    EXPECT_EQ(fileBytes(DataPath() / "TrRac01.dat"), before);
    EXPECT_EQ(SentCounter(), 3);
    EXPECT_EQ(host.messages.size(), 1u);

    // Only the header file there: still no copy.
    fs::create_directories(RepairPath());
    // A restore needs both files. With the header file alone it is refused again, and the missing
    // TrRop01.dat is not created by the attempt to open it.
    fs::copy_file(DataPath() / "TrRac01.dat", RepairPath() / "TrRac01.dat");
    EXPECT_FALSE(link->RestoreFromRepair());
    EXPECT_FALSE(fs::exists(RepairPath() / "TrRop01.dat"));
}

TEST_F(RepairTest, AnEmptyCopyIsRefused) {
    MakeReceipts(year.DataFolder(), 3);
    fs::create_directories(RepairPath());
    // Both files exist here but hold no bytes, so a check for existence alone would let them
    // through. The register's counter must stay at 3.
    testing_support::writeFileBytes(RepairPath() / "TrRac01.dat", "");
    testing_support::writeFileBytes(RepairPath() / "TrRop01.dat", "");
    EXPECT_FALSE(link->RestoreFromRepair());
    EXPECT_EQ(OwnCounter(), 3);
}

TEST_F(RepairTest, ACopyThatIsShortKeepsTheCounterAndLowersWhatCountsAsSent) {
    // The copy is built straight in the repair folder with 4 receipts against our 7. The sent
    // counter drops from 7 to 4, the last receipt the copy has.
    MakeReceipts(sys::fromUtf8(RepairPath().string()), 4);
    MakeReceipts(year.DataFolder(), 7);
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 7);
    host.messages.clear();
    EXPECT_TRUE(link->RestoreFromRepair());
    EXPECT_EQ(OwnCounter(), 7);
    // Receipts 5..7 go up again; the accounting side finds them by identity.
    EXPECT_EQ(SentCounter(), 4);
    ASSERT_EQ(host.messages.size(), 1u);
    // The receipt counter is reported before and after even though it does not change.
    EXPECT_NE(host.messages[0].text.find(u"7 -> 7"), std::u16string::npos);
    EXPECT_NE(host.messages[0].text.find(u"RepTo.dat 7 -> 4"), std::u16string::npos);
}

TEST_F(RepairTest, WhatCountsAsSentIsNeverRaised) {
    MakeReceipts(sys::fromUtf8(RepairPath().string()), 5);
    MakeReceipts(year.DataFolder(), 5);
    // The sent counter becomes the lower of the two: with 2 sent and 5 in the copy it stays 2.
    // Raising it to 5 would leave receipts 3 to 5 counted as sent without an upload.
    repl::WriteCounter(year.DataFolder(), repl::kRepToFile, 2);
    EXPECT_TRUE(link->RestoreFromRepair());
    EXPECT_EQ(SentCounter(), 2);
    EXPECT_EQ(OwnCounter(), 5);
}

TEST_F(RepairTest, OnlyOurOwnReceiptsAreTakenFromTheCopy) {
    MakeReceipts(year.DataFolder(), 4);
    CopyOursToRepair();
    {
        // The inner block ends this set before the restore opens the same files.
        CTrobHdrSet copy(sys::fromUtf8(RepairPath().string()), 1);
        copy.GoTo(2);
        // Another invoice number makes this a different receipt, so its total of 999 must not
        // reach our header 2, which keeps 20.0.
        copy.Header().SetInvoiceNo(u"TAMPERED");
        copy.Header().total = 999;
        copy.WriteHeaderOnly();
        copy.GoTo(3);
        copy.Header().total = 33.5;
        copy.Header().firstLine = 1;  // a header naming other lines
        copy.WriteHeaderOnly();
        copy.GoTo(4);
        // Header 4 keeps its invoice number but names register 2, which is enough for it to be
        // skipped.
        copy.Header().registerNo = 2;
        copy.WriteHeaderOnly();
    }
    // Taken before the restore, to compare the line fields of header 3 afterwards.
    const TROBHDR three = OwnHeader(3);
    host.messages.clear();
    EXPECT_TRUE(link->RestoreFromRepair());

    EXPECT_EQ(OwnHeader(2).GetInvoiceNo(), u"ABCD1234-ABCD1234-2");
    EXPECT_EQ(ByValue(OwnHeader(2).total), 20.0);
    EXPECT_EQ(ByValue(OwnHeader(3).total), 33.5);
    EXPECT_EQ(ByValue(OwnHeader(3).firstLine), ByValue(three.firstLine));  // our lines stay ours
    EXPECT_EQ(ByValue(OwnHeader(3).lineCount), ByValue(three.lineCount));
    EXPECT_EQ(ByValue(OwnHeader(4).registerNo), 1);
    CTrobHdrSet own(year.DataFolder(), 1);
    own.GoTo(3);
    ASSERT_EQ(own.Lines().Lines().size(), 2u);
    // Goods 31 belongs to receipt 3's own first line. Had firstLine 1 been taken from the copy,
    // the lines read here would start at receipt 1's.
    EXPECT_EQ(ByValue(own.Lines().Lines()[0].goods), 31);
    // One line for each skipped header, one for the restore.
    EXPECT_EQ(host.messages.size(), 3u);
}

}  // namespace

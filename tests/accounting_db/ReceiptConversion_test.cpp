/*
 * Checks the conversion of a register's receipt file from 82-byte to 304-byte records, with the
 * old file kept under the extension ".old". The helpers build the old file and the expected new
 * one independently, byte for byte, so a test can compare whole files. A fixture supplies a
 * temporary folder and describes the conversion to the shared upgrade checks, which try folder
 * states, crashes and failing calls. Other tests cover a missing counter, a record cut short, a
 * file open elsewhere, power cuts and the entry point that takes a `DataLocation`.
 */
#include "accounting_db/ReceiptConversion.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/mlib/MFileRegistry.h"
#include "foundation/mlib/Progress.h"
#include "platform/sys/file_io.h"
#include "platform/sys/msgbox.h"
#include "tests/accounting_db/UpgradeSweeps.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"
#include "foundation/recset/DataLocation.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using testing_support::RetryAnswer;

// The number in the text is the register passed to the conversion, so this constant fits only
// calls for register 3.
constexpr char16_t kWarning[] =
    u"Nije uspelo prebacivanje tabele trob računa na novu verziju za kasu 3\n"
    u"Potreban je ekskluzivni pristup fajlovima.";

using testing_support::appendValue;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// Writes the 12 bytes both formats start with. The third value is the size of the extra header
// that follows: 0 in the old format, so records start at byte 12, and 4 in the new one, where the
// counter moves them to byte 16.
std::string Prefix(int32_t count, int32_t size, int32_t header) {
    std::string out;
    appendValue(out, count);
    appendValue(out, size);
    appendValue(out, header);
    return out;
}

// Cleared with `memset` because the struct goes into the file as raw bytes, so fields a test
// leaves alone must be zero.
TROBHDR_OLD OldRecord() {
    TROBHDR_OLD r;
    std::memset(&r, 0, sizeof r);
    r.registerNo = 3;
    r.cashier = 2;
    r.time = 1700000000;
    return r;
}

// Three old receipts: the flag, a negative time, the five payment places.
std::string OldFile() {
    TROBHDR_OLD a = OldRecord();
    a.posting = 4;
    a.customer = 12;
    a.total = 50;
    a.payment1 = 50;
    // Only this receipt has the flag. Its 50 is expected in payment entry 4 as well as entry 1,
    // while the unflagged second receipt leaves entry 4 at zero.
    a.flag = 1;
    a.receiptNo = 15;
    a.number = 7;
    a.firstLine = 1;
    a.lineCount = 2;
    TROBHDR_OLD b = OldRecord();
    // The sign must survive: -5 is expected in both time fields of the new record.
    b.time = -5;
    b.total = 110;
    // Five different amounts, so an amount that lands in the wrong payment entry changes the
    // result.
    b.payment1 = 10;
    b.payment3 = 20;
    b.payment2 = 30;
    b.payment7 = -40;
    b.payment5 = 50;
    b.receiptNo = 16;
    b.firstLine = 3;
    b.lineCount = 1;
    TROBHDR_OLD c = OldRecord();
    c.total = -1;
    c.payment1 = -1;  // only entry 7 takes a value that is not positive
    c.payment3 = 0;
    c.payment7 = 0;
    c.payment5 = -3;
    c.receiptNo = 17;
    std::string out = Prefix(3, 82, 0);
    for (const TROBHDR_OLD& r : {a, b, c})
        appendValue(out, r);
    return out;
}

// The old receipt number becomes text behind the register number, so receipt 15 of register 3
// gives "3/15". The cleared record supplies the zeros after it, and both new time fields take the
// one old time.
TROBHDR NewRecord(int64_t time, int receipt) {
    TROBHDR h;
    std::memset(&h, 0, sizeof h);
    h.registerNo = 3;
    h.cashier = 2;
    h.issueTime = h.processorTime = time;
    const std::string text = "3/" + std::to_string(receipt);
    for (size_t i = 0; i < text.size(); ++i)
        h.invoiceNo[i] = text[i];
    return h;
}

// The same receipts in the new format, written out field by field.
std::string GoldenFile(int32_t counter) {
    TROBHDR a = NewRecord(1700000000, 15);
    a.posting = 4;
    a.cardCustomer = 12;
    a.total = 50;
    a.payments[1] = 50;
    a.payments[4] = 50;
    a.oldFormatFlag = 1;
    // Takes the 7 from the old field `number`.
    a.sourceRecord = 7;
    a.firstLine = 1;
    a.lineCount = 2;
    TROBHDR b = NewRecord(-5, 16);
    b.total = 110;
    b.payments[1] = 10;
    b.payments[3] = 20;
    b.payments[2] = 30;
    b.payments[7] = -40;
    b.payments[5] = 50;
    b.firstLine = 3;
    b.lineCount = 1;
    TROBHDR c = NewRecord(1700000000, 17);
    // The negative total is kept, but the payments of -1 and -3 are expected as zeros, so nothing
    // else is set here.
    c.total = -1;
    std::string out = Prefix(3, 304, 4);
    appendValue(out, counter);
    for (const TROBHDR& r : {a, b, c})
        appendValue(out, r);
    return out;
}

std::string Counter(int32_t n) {
    std::string out;
    appendValue(out, n);
    return out;
}

// Holds one temporary folder per test and the paths of the receipt file, its kept old version and
// the counter file.
class ReceiptConversionTest : public ::testing::Test {
protected:
    // Must stay ahead of the three paths, whose initialisers call `dir.path()`; members are
    // initialised in the order they are declared.
    testing_support::TempDir dir;
    testing_support::ScopedSleeper fast;
    fs::path dat = dir.path() / "TrRac03.dat";
    fs::path old = dir.path() / "TrRac03.old";
    fs::path counter = dir.path() / "KontRac.dat";

    void OldFolder() {
        writeFileBytes(dat, OldFile());
        writeFileBytes(counter, Counter(2));
    }
    // Bundles what the shared checks need: the folder, the file, its bytes before and after, the
    // other file beside it, and the call to run. That call captures `this`, so the result must not
    // outlive the fixture.
    upgrade_test::Upgrade Upgrade() const {
        return {dir.path(), "TrRac03.dat", OldFile(), GoldenFile(2), {{"KontRac.dat", Counter(2)}},
                [this] { return ConvertReceiptFile(dir.folder(), 3); }};
    }
    std::vector<std::string> Names() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path()))
            out.push_back(e.path().filename().string());
        // A directory iterator gives names in no set order, so they are sorted before tests
        // compare them with a fixed list.
        std::sort(out.begin(), out.end());
        return out;
    }
};

TEST_F(ReceiptConversionTest, ConvertsByteExactAndKeepsTheOldFile) {
    OldFolder();
    testing_support::ScriptedPresenter boxes;
    EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3));
    EXPECT_EQ(fileBytes(dat), GoldenFile(2));
    EXPECT_EQ(fileBytes(old), OldFile());
    EXPECT_EQ(fileBytes(counter), Counter(2));
    EXPECT_TRUE(boxes.boxes.empty());
    // The exact list also shows that no "TrRac03.new" stays behind.
    EXPECT_EQ(Names(), (std::vector<std::string>{"KontRac.dat", "TrRac03.dat", "TrRac03.old"}));
    // The conversion must not leave a file of its own registered as open.
    EXPECT_TRUE(MLib::MFileRegistry::Instance().Empty());

    // Already converted: nothing more happens.
    EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3));
    EXPECT_EQ(fileBytes(dat), GoldenFile(2));
}

TEST_F(ReceiptConversionTest, ProgressWindowShowsTheConversion) {
    OldFolder();
    HeadlessProgressWindow* seen = nullptr;
    // Installed before the first window is made, so the pointer to it is caught here.
    const ScopedProgressWindowFactory recorded([&](ProgressWindow** slot, bool show) {
        seen = new HeadlessProgressWindow(slot, show);
        return seen;
    });
    ProgressWindow* slot = nullptr;
    {
        const ProgressDlgScope outer(&slot, true);  // kept open, so it can be looked at
        EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3, &slot));
        // Stops the test before the null pointer would be used below.
        ASSERT_NE(seen, nullptr);
        EXPECT_EQ(seen->title, u"Trob račun");
        EXPECT_EQ(seen->status, u"Prebacivanje trob računa na novu verziju");
    }
}

TEST_F(ReceiptConversionTest, FolderStates) {
    // In each row the flags line up with the call succeeding, the warning being shown and the file
    // being converted. Record size 50 is neither format, so it gives false, true, false. An
    // existing "TrRac03.old" with other content blocks the conversion, since the old file needs
    // that name; one with the same bytes does not.
    upgrade_test::ExpectFolderStates(
        Upgrade(), kWarning,
        {
            {"no receipt file", [] {}, true, false, false},
            {"an empty file", [&] { writeFileBytes(dat, ""); }, true, false, false},
            {"already 304", [&] { writeFileBytes(dat, GoldenFile(2)); }, true, false, false},
            {"record size 50", [&] { writeFileBytes(dat, Prefix(0, 50, 0)); }, false, true, false},
            {"a different old file", [&] { OldFolder(); writeFileBytes(old, "other"); }, false, true, false},
            {"an old file identical to it", [&] { OldFolder(); writeFileBytes(old, OldFile()); }, true, false, true},
            {"a leftover new file", [&] { OldFolder(); writeFileBytes(dir.path() / "TrRac03.new", "junk"); }, true,
             false, true},
        });
}

TEST_F(ReceiptConversionTest, WithoutCounterFileTheCounterIsZeroAndNoneIsMade) {
    writeFileBytes(dat, OldFile());
    // Mode 0660 differs from what a new file gets under a common umask such as 022, which is 0644.
    // A converted file that did not take over the access rights would therefore be noticed.
    fs::permissions(dat, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                             fs::perms::group_write);
    EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3));
    EXPECT_EQ(fileBytes(dat), GoldenFile(0));
    EXPECT_FALSE(fs::exists(counter));
    EXPECT_EQ(fs::status(dat).permissions(), fs::status(old).permissions());  // the share access stays
}

// A crash of the old program may leave a count that names a record the file
// holds only in part: what is missing converts as zeros, never as the record
// before it.
TEST_F(ReceiptConversionTest, ARecordCutShortConvertsItsMissingFieldsAsZeros) {
    // Keeps the 12-byte prefix, all of record 1 and 18 bytes of record 2, which makes 112 bytes.
    std::string cut = OldFile().substr(0, 12 + 82 + 18);  // record 2 ends after its time
    // The count is the first four bytes; it is lowered from 3 to 2 so that it names the partial
    // record as the last one.
    cut.replace(0, 4, Counter(2));
    writeFileBytes(dat, cut);
    EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3));
    const std::string now = fileBytes(dat);
    ASSERT_EQ(now.size(), 16u + 2 * 304);
    TROBHDR second;
    // Record 2 starts at 16 + 304 = 320. Copying it out avoids reading a struct at an address in
    // the string that may not be aligned for it.
    std::memcpy(&second, now.data() + 16 + 304, sizeof second);
    // Register, cashier and time lie in the bytes that were kept. The receipt number was cut off
    // and counts as 0, so the invoice text is "3/0".
    TROBHDR want = NewRecord(-5, 0);
    EXPECT_EQ(std::memcmp(&second, &want, sizeof want), 0) << "total " << second.total << ", lines "
                                                          << second.firstLine << "+" << second.lineCount;
}

TEST_F(ReceiptConversionTest, FileHeldOpenElsewhereIsLeftAlone) {
    OldFolder();
    MLib::MFileRef other;  // shared open, as another register would hold it
    other.OpenPath(dir.file("TrRac03.dat"), 82, MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    // Declines the offer to try again, so the conversion gives up while the other handle is still
    // open.
    testing_support::ScopedRetryAnswer no(RetryAnswer::No);
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);
    EXPECT_FALSE(ConvertReceiptFile(dir.folder(), 3));
    EXPECT_EQ(boxes.boxes.size(), 1u);
    other.Close();
    EXPECT_EQ(fileBytes(dat), OldFile());
    // Neither a ".old" nor a ".new" file may appear when the conversion is refused.
    EXPECT_EQ(Names(), (std::vector<std::string>{"KontRac.dat", "TrRac03.dat"}));
}

TEST_F(ReceiptConversionTest, ACrashAtAnyCallLeavesTheOldOrTheNewFileWhole) {
    upgrade_test::ExpectCrashAtAnyCallLeavesOldOrNew(Upgrade());
}

// After a power cut at any call the file is the old one or the whole new
// one, and the new one whenever the conversion said it was done; a run
// after the cut converts it. The old file is kept by a second name, or by a
// copy where the file system has no hard links.
TEST_F(ReceiptConversionTest, APowerCutAtAnyCallLeavesTheOldOrTheWholeNewFile) {
    testing_support::ScopedRetryAnswer no(RetryAnswer::No);
    for (const bool links : {true, false}) {
        // Made anew in each round, so the refused links of the second round end with it.
        testing_support::ScopedFileFaults noLinks;
        // EPERM is what Linux reports for `link` on a file system without hard links. It applies
        // from the first call on, so a second attempt cannot succeed either.
        if (!links)
            noLinks.io().failAt(sys::FileCall::Link, 1, EPERM, sys::FaultRepeat::FromThenOn);
        // Shared by the callbacks below: the run sets it and the check after the cut reads it.
        bool converted = false;
        testing_support::PowerCutAtEveryCall(
            [&] {
                // Each cut must start from the same two files, so whatever the previous run and
                // its rerun left is removed first.
                for (const auto& e : fs::directory_iterator(dir.path()))
                    fs::remove(e.path());
                OldFolder();
            },
            [&] {
                testing_support::ScriptedPresenter boxes;
                boxes.answerBox(IDOK);
                converted = ConvertReceiptFile(dir.folder(), 3);
            },
            [&](int n, bool done) {
                const std::string at = (links ? "linked, call " : "copied, call ") + std::to_string(n);
                // Read before the rerun below, which would otherwise hide what the cut left.
                const std::string now = fileBytes(dat);
                EXPECT_TRUE(now == OldFile() || now == GoldenFile(2)) << at;
                // Reporting success is a promise that the new file is on the disk, so from then on
                // the old content is no longer acceptable.
                if (converted || done) {
                    EXPECT_EQ(now, GoldenFile(2)) << "reported converted, " << at;
                }
                EXPECT_TRUE(ConvertReceiptFile(dir.folder(), 3)) << "rerun, " << at;
                EXPECT_EQ(fileBytes(dat), GoldenFile(2)) << at;
                EXPECT_EQ(fileBytes(old), OldFile()) << at;
                EXPECT_FALSE(fs::exists(dir.path() / "TrRac03.new")) << at;
            });
        // Refused calls count too, so this shows that a link was tried in both rounds and the copy
        // is only the fallback.
        EXPECT_GT(noLinks.io().calls(sys::FileCall::Link), 0);  // refused in the copy round
    }
}

TEST_F(ReceiptConversionTest, AFailingCallLeavesTheFolderAsItWas) {
    upgrade_test::ExpectFailingCallLeavesTheFolderAsItWas(Upgrade());
}

}  // namespace

namespace {

TEST(ReceiptConversionAt, ConvertsThePremisesFileAndNamesThePremisesOnFailure) {
    testing_support::TempDir dir;
    const auto company = dir.path() / "2026" / "001";
    fs::create_directories(company);
    // Company 1 and register 3 select "001" and "TrRac03.dat" under the year folder.
    const DataLocation location = DataLocation::FromFolder(sys::fromUtf8((dir.path() / "2026").string()), 1, 3);
    writeFileBytes(company / "TrRac03.dat", OldFile());
    EXPECT_TRUE(ConvertReceiptFileAt(location));
    // There is no "KontRac.dat" in this folder, hence the counter 0.
    EXPECT_EQ(fileBytes(company / "TrRac03.dat"), GoldenFile(0));

    const DataLocation other = DataLocation::FromFolder(sys::fromUtf8((dir.path() / "2026").string()), 1, 7);
    // A record size of 50 belongs to neither format, which forces the failure whose message is
    // checked.
    writeFileBytes(company / "TrRac07.dat", Prefix(0, 50, 0));
    testing_support::ScriptedPresenter boxes;
    boxes.answerBox(IDOK);
    EXPECT_FALSE(ConvertReceiptFileAt(other));
    // An assertion that ends the test, because the next line reads the first box.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    // The message must carry the register of this location, 7, and not a fixed number.
    EXPECT_NE(boxes.boxes[0].text.find(u"za kasu 7\n"), std::u16string::npos);
}

}  // namespace

/*
 * Runs Depozit against a file in a temporary folder and compares the file's raw bytes with records
 * built by hand. The fixture fixes the clock, so the midnight defaults of a new record are known
 * values, and collects the error texts reported. Injected call failures show that a save ends with
 * either the old record or the new one in the file, and that a failed read throws.
 */
#include "register_app/files/Depozit.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/MFileException.h"
#include "platform/sys/clock.h"
#include "platform/sys/prompts.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::fileBytes;
using testing_support::setValueAt;
using testing_support::valueAt;
using testing_support::writeFileBytes;

// 15.03.2026 10:20:30 in Belgrade (CET), and its midnight.
constexpr int64_t kNow = 1773566430;
constexpr int64_t kMidnight = 1773529200;

// The expected image of the file, without a header: amount at 0, deposit time at 8, clear time at
// 16.
std::string RecordBytes(double amount, int64_t depositTime, int64_t clearTime) {
    std::string b(24, '\0');
    setValueAt<double>(b, 0, amount);
    setValueAt<int64_t>(b, 8, depositTime);
    setValueAt<int64_t>(b, 16, clearTime);
    return b;
}

class DepozitTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    std::filesystem::path file = dir.path() / "Depozit.dat";
    sys::ScopedClock clock{[] { return kNow; }};
    std::vector<std::u16string> reports;

private:
    // Declared after reports, so it is destroyed first and its callback cannot append to a vector
    // already gone.
    sys::ScopedErrorReporter reporter_{[this](const std::u16string& t) { reports.push_back(t); }};
};

TEST_F(DepozitTest, FirstOpeningCreatesAnEmptyFileAndStartsAtMidnight) {
    Depozit d(dir.folder());
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(fileBytes(file), "");
    EXPECT_EQ(d.Amount(), 0);
    EXPECT_EQ(d.DepositTime(), kMidnight);
    EXPECT_EQ(d.ClearTime(), kMidnight);
}

TEST_F(DepozitTest, EachSetterSavesTheWholeRecord) {
    Depozit d(dir.folder());
    d.SetAmount(5000);
    EXPECT_EQ(fileBytes(file), RecordBytes(5000, kMidnight, kMidnight));
    d.SetDepositTime(kNow);
    d.SetClearTime(kNow + 7);
    EXPECT_EQ(fileBytes(file), RecordBytes(5000, kNow, kNow + 7));
    Depozit again(dir.folder());
    EXPECT_EQ(again.Amount(), 5000);
    EXPECT_EQ(again.DepositTime(), kNow);
    EXPECT_EQ(again.ClearTime(), kNow + 7);
}

TEST_F(DepozitTest, AShortFileIsReadOverTheDefaults) {
    // 10 bytes: the amount and two bytes of the deposit time.
    std::string b = RecordBytes(1234.5, 0x0102, 0).substr(0, 10);
    writeFileBytes(file, b);
    Depozit d(dir.folder());
    EXPECT_EQ(d.Amount(), 1234.5);
    // Bytes 8 and 9 are the low end of a little-endian number, so only the low 16 bits of midnight
    // are replaced: 1773529200 becomes 1773469696 + 258 = 1773469954.
    EXPECT_EQ(d.DepositTime(), (kMidnight & ~int64_t{0xFFFF}) | 0x0102);
    EXPECT_EQ(d.ClearTime(), kMidnight);
    EXPECT_EQ(fileBytes(file), b) << "reading never writes";
}

TEST_F(DepozitTest, AFailingCallOfSaveLeavesTheOldFileWhole) {
    Depozit d(dir.folder());
    d.SetAmount(100);
    const std::string before = fileBytes(file);
    // Fails the first file call of a save, then the second, and so on. The loop ends when a save
    // succeeds with nth beyond the calls it made; a save that gets past an injected failure just
    // moves on to the next nth.
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE("call " + std::to_string(nth));
        // An earlier round may have stored 250, so each one starts again from the record with 100.
        writeFileBytes(file, before);
        testing_support::ScopedFileFaults faults(sys::FileCall::Any, nth, EIO);
        reports.clear();
        try {
            d.SetAmount(250);
        } catch (const MLib::MFileException& e) {
            EXPECT_EQ(e.Path(), d.Path());
            EXPECT_EQ(reports.size(), 1u);
            EXPECT_EQ(fileBytes(file), before);
            continue;
        }
        EXPECT_EQ(fileBytes(file), RecordBytes(250, kMidnight, kMidnight));
        if (nth > faults.io().calls(sys::FileCall::Any))
            break;
    }
}

TEST_F(DepozitTest, AFailingReadIsReportedAndPassedOn) {
    writeFileBytes(file, RecordBytes(1, 2, 3));
    testing_support::ScopedFileFaults faults(sys::FileCall::Read, 1, EIO);
    EXPECT_THROW(Depozit d(dir.folder()), MLib::MFileException);
    EXPECT_EQ(reports.size(), 1u);
}

}  // namespace

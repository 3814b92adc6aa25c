/*
 * Exercises a file of a single record through which programs leave each other a stop flag, repair
 * requests and a flag for each of 255 registers. The tests write and read the raw bytes at fixed
 * offsets next to the class's own calls, which pins the record's layout. They also change the file
 * behind an open object and expect the next call to see it, so no value may be kept in memory
 * between calls. The clock and the sleeper are replaced, so times are exact and waits are only
 * counted.
 */
#include "accounting_db/CTvcCom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "foundation/mlib/MFile.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "tests/support/ByValue.h"
#include "tests/support/RacingChildren.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

namespace {

using testing_support::fileBytes;
using testing_support::valueAt;
using testing_support::writeFileBytes;

constexpr int kPremises = 4;
constexpr int64_t kNow = 1'760'000'000;

class TvcComTest : public ::testing::Test {
protected:
    // The members are built before this body runs, so location is ready and its company folder
    // exists before a test opens the file.
    TvcComTest() { location.CreateFolder(); }

    std::filesystem::path File() const {
        return std::filesystem::path(sys::toUtf8(location.GetCompanyFolder().Text())) / "TvcCom04.dat";
    }
    // A record whose every byte is c, as another program might have left it.
    void WriteAll(char c) { writeFileBytes(File(), std::string(sizeof(TVCCOM), c)); }

    testing_support::TempDir dir;
    DataLocation location = DataLocation::FromFolder(sys::fromUtf8((dir.path() / "2026").string()), 1, kPremises);
    sys::ScopedClock clock{[] { return kNow; }};
    testing_support::ScopedSleeper sleeper;
};

TEST_F(TvcComTest, MissingOrEmptyFileReadsAsZeros) {
    // The first round has no file at all, the second one of zero length. Reading must not write a
    // record in either.
    for (bool made : {false, true}) {
        std::filesystem::remove(File());
        if (made)
            writeFileBytes(File(), "");
        CTvcCom com(location);
        EXPECT_EQ(com.GetStopFlag(), 0);
        EXPECT_EQ(com.GetRepairCopyRequest(), 0);
        EXPECT_EQ(com.GetRepairRestoreRequest(), 0);
        EXPECT_EQ(com.GetRegisterFlag(1), 0);
        EXPECT_EQ(com.CountRegisterFlags(255), 0);
        EXPECT_EQ(com.FindFreeRegisterSlot(3), 1);
        EXPECT_TRUE(std::filesystem::exists(File()));  // a missing file is made empty
        EXPECT_EQ(fileBytes(File()), "");
    }
    CTvcCom com(location);
    const auto fresh = com.NewRecord();
    EXPECT_EQ(std::memcmp(fresh.get(), std::string(sizeof(TVCCOM), '\0').data(), sizeof(TVCCOM)), 0);
}

TEST_F(TvcComTest, StopFlagStampsTheClockAndWaitsOnlyWhenSet) {
    CTvcCom com(location);
    com.SetStopFlag(1);
    EXPECT_EQ(com.GetStopFlag(), 1);
    EXPECT_EQ(ByValue(com.Record().stopTime), kNow);
    EXPECT_EQ(sleeper.count(), 1);
    EXPECT_EQ(sleeper.totalMs(), CTvcCom::kStopWaitMs);

    // Takes over from the fixture's clock for the rest of the test, so a stamp made while clearing
    // the flag would show as kNow + 500.
    sys::ScopedClock later([] { return kNow + 500; });
    com.SetStopFlag(0);
    EXPECT_EQ(com.GetStopFlag(), 0);
    EXPECT_EQ(ByValue(com.Record().stopTime), kNow);  // the last stop time stays
    EXPECT_EQ(sleeper.count(), 1);                      // no wait
    EXPECT_EQ(fileBytes(File()).size(), sizeof(TVCCOM));
}

TEST_F(TvcComTest, RepairRequests) {
    // A fill unlike any value written below, so each byte the calls leave alone can be recognised.
    WriteAll('\x5A');
    CTvcCom com(location);
    const std::string before = fileBytes(File());

    com.SetRepairRequests(0, 1);  // the flags and the copy time stay
    std::string after = fileBytes(File());
    EXPECT_EQ(valueAt<int32_t>(after, 12), 0);
    EXPECT_EQ(valueAt<int32_t>(after, 536), 1);
    // Bytes 16 to 535 are the 8-byte copy time and 256 flags of 2 bytes each. The copy request
    // lies before them at 12 and the restore request after them at 536.
    EXPECT_EQ(after.substr(16, 520), before.substr(16, 520));
    EXPECT_EQ(com.GetRegisterFlag(7), 0x5A5A);

    // Asking for a copy also stamps the copy time and clears the flags of registers 1 to 255,
    // which a restore request alone does not do.
    com.SetRepairRequests(1, 0);
    after = fileBytes(File());
    EXPECT_EQ(com.GetRepairCopyRequest(), 1);
    EXPECT_EQ(com.GetRepairRestoreRequest(), 0);
    EXPECT_EQ(valueAt<int64_t>(after, 16), kNow);
    for (int n = 1; n <= 255; ++n)
        ASSERT_EQ(valueAt<int16_t>(after, 24 + 2 * n), 0) << n;
    EXPECT_EQ(after.substr(24, 2), before.substr(24, 2));      // entry 0 is not a register
    EXPECT_EQ(after.substr(540), before.substr(540));          // the unused tail as read
    EXPECT_EQ(after.substr(0, 12), before.substr(0, 12));      // the stop flag untouched
}

TEST_F(TvcComTest, RegisterFlags) {
    CTvcCom com(location);
    struct Step { int toggle; int want; } steps[] = {{5, 1}, {5, 0}, {1, 1}, {2, 1}};
    for (const Step& s : steps) {
        com.ToggleRegisterFlag(s.toggle);
        EXPECT_EQ(com.GetRegisterFlag(s.toggle), s.want) << s.toggle;
    }
    // Register 5 went on and off again, so 1 and 2 are set and 3 is the first free one. The
    // argument is the highest register looked at, and 0 means that all up to it are taken.
    EXPECT_EQ(com.FindFreeRegisterSlot(3), 3);
    EXPECT_EQ(com.CountRegisterFlags(3), 2);
    com.ToggleRegisterFlag(3);
    EXPECT_EQ(com.FindFreeRegisterSlot(3), 0);
    EXPECT_EQ(com.CountRegisterFlags(1000), 3);  // counts stop at 255

    // Any non-zero flag is set, and toggles to 0.
    WriteAll('\0');
    std::string bytes = fileBytes(File());
    // The low byte of register 5's flag, at 24 + 2 * 5 = 34.
    bytes[24 + 2 * 5] = 5;
    writeFileBytes(File(), bytes);
    EXPECT_EQ(com.GetRegisterFlag(5), 5);
    com.ToggleRegisterFlag(5);
    EXPECT_EQ(com.GetRegisterFlag(5), 0);

    // Registers outside 1..255 read 0 and write nothing.
    WriteAll('\x01');
    const std::string before = fileBytes(File());
    // Without a range check, 256 would land on the restore request at 24 + 512 = 536 and -1 inside
    // the copy time at 22. With every byte 1, each of these would read as non-zero.
    for (int n : {0, 256, -1}) {
        EXPECT_EQ(com.GetRegisterFlag(n), 0) << n;
        com.ToggleRegisterFlag(n);
        EXPECT_EQ(fileBytes(File()), before) << n;
    }
}

// Each child toggles its own registers; the read-modify-write of one must
// never undo the other's, also while the first write creates the record.
TEST_F(TvcComTest, TwoProcessesTogglingTogetherLoseNoFlag) {
    constexpr int kEach = 120;
    // The creation race is short: run it several times.
    for (bool empty : {true, true, true, true, true, false}) {
        std::filesystem::remove(File());
        if (!empty)
            WriteAll('\0');
        ASSERT_TRUE(testing_support::RunRacingChildren(2, [&](int child) {
            CTvcCom com(location);
            // Child 0 toggles registers 1 to 120 and child 1 toggles 121 to 240. None is toggled
            // twice, so a count below 240 means a lost update.
            for (int i = 1; i <= kEach; ++i)
                com.ToggleRegisterFlag(child * kEach + i);
        }));
        CTvcCom com(location);
        EXPECT_EQ(com.CountRegisterFlags(255), 2 * kEach) << "empty at start: " << empty;
    }
}

}  // namespace

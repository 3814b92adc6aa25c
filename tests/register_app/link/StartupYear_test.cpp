/*
 * Tests the choice made at startup between starting in the current folder, restarting in a year
 * subfolder and finding no year at all. One test passes the names and the year directly; the other
 * lets the function read a real folder and the clock.
 */
#include <gtest/gtest.h>

#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/link/StartupYear.h"
#include "tests/support/TempDir.h"

#include <filesystem>

namespace {

using repl::CheckStartupYear;
using repl::StartupYear;

// A folder's own year within one of the current year wins. Otherwise the highest four-digit
// subfolder is taken, and a report is due when it is not the current year.
TEST(CheckStartupYear, StartsHereOrRestartsInTheHighestYearFolder) {
    struct Case {
        const char16_t* folder;
        std::vector<std::u16string> subfolders;
        StartupYear::Outcome outcome;
        int restartYear;
        bool report;
    } cases[] = {
        {u"2023", {}, StartupYear::kStartHere, 0, false},                        // one year behind passes
        {u"2025", {}, StartupYear::kStartHere, 0, false},                        // one ahead too
        {u"2022", {u"2023", u"2024"}, StartupYear::kRestart, 2024, false},         // calendar year: no report
        {u"2022", {u"2023"}, StartupYear::kRestart, 2023, true},
        {u"Trob", {}, StartupYear::kNoYear, 0, false},
        {u"Trob", {u"2024.old", u"20x4", u"02025", u"1999x"}, StartupYear::kNoYear, 0, false},
        {u"Trob", {u"2024.old", u"2021", u"02025"}, StartupYear::kRestart, 2021, true},
        {u"02024", {u"2024"}, StartupYear::kRestart, 2024, false},                // five digits is no year
        {u"1999", {}, StartupYear::kNoYear, 0, false},                           // not a year subfolder of u"2"
    };
    for (const auto& c : cases) {
        const StartupYear got = CheckStartupYear(c.folder, c.subfolders, 2024);
        EXPECT_EQ(got.outcome, c.outcome) << sys::toUtf8(c.folder);
        EXPECT_EQ(got.restartYear, c.restartYear) << sys::toUtf8(c.folder);
        EXPECT_EQ(got.reportDifference, c.report) << sys::toUtf8(c.folder);
    }
}

TEST(CheckStartupYear, ReadsTheFolderAndTheClock) {
    testing_support::TempDir dir;
    const std::filesystem::path data = dir.path() / "Trob";
    for (const char* name : {"2023", "2024.old", "02025"})
        std::filesystem::create_directories(data / name);
    sys::ScopedClock at([] { return int64_t(1718000000); });  // June 2024
    // The trailing slash must not hide the folder's name. Of the three subfolders just "2023" is a
    // plain year, and it differs from 2024, so the difference is reported.
    const StartupYear got = CheckStartupYear(sys::fromUtf8(data.string() + "/"));
    EXPECT_EQ(got.outcome, StartupYear::kRestart);
    EXPECT_EQ(got.restartFolder, u"2023");
    EXPECT_TRUE(got.reportDifference);
    // Started inside 2023 itself, one year behind the clock, it stays there.
    EXPECT_EQ(CheckStartupYear(sys::fromUtf8((data / "2023").string())).outcome, StartupYear::kStartHere);
}

}  // namespace

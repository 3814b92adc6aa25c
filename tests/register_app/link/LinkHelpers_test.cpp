/*
 * Tests the helpers the link is built on, without a running link: the throttle for repeated
 * errors, the counter files, the atomic copy of a file, the rules for year folders and the
 * accounting path from the settings. They are called directly on temporary folders and plain
 * values. File faults, power cuts and the clock are injected, so rare failures and particular
 * dates can be met on purpose.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>

#include "foundation/mlib/CMyReg.h"
#include "foundation/mlib/MFileException.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/link/LinkErrorThrottle.h"
#include "register_app/link/LinkFiles.h"
#include "register_app/link/YearFolders.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/TempDir.h"

namespace {

using namespace repl;
namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// Adds one text several times and gathers what the throttle lets through, in order. Add may return
// no line at all, so the size shows how much was held back.
std::vector<std::u16string> Feed(LinkErrorThrottle& t, std::u16string_view text, int times) {
    std::vector<std::u16string> all;
    for (int i = 0; i < times; ++i)
        for (auto& line : t.Add(text))
            all.push_back(line);
    return all;
}

TEST(LinkErrorThrottle, SameErrorFiveTimesThenTheRepeatLineThenSilence) {
    LinkErrorThrottle t;
    // Eleven equal errors leave six lines: five as they came, the repeat line once, and nothing
    // for the rest.
    const auto lines = Feed(t, u"Greška: disk", 11);
    ASSERT_EQ(lines.size(), 6u);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(lines[i], u"Greška: disk");
    EXPECT_EQ(lines[5], u"Poslednja greška se ponavlja.");
}

TEST(LinkErrorThrottle, AnotherTextOrASuccessStartsTheCountAgain) {
    LinkErrorThrottle t;
    // Seven times is enough to silence this text; the next, different one must still be heard at
    // once.
    Feed(t, u"a", 7);
    EXPECT_EQ(Feed(t, u"b", 1), std::vector<std::u16string>{u"b"});
    Feed(t, u"b", 6);
    t.Reset();
    EXPECT_EQ(Feed(t, u"b", 1), std::vector<std::u16string>{u"b"});
    // Six more were added before Reset, so 1 shows that only the one after it is counted.
    EXPECT_EQ(t.RepeatCount(), 1);
}

TEST(LinkErrorThrottle, LineFeedsBecomeBlanksAndLongTextsAreCut) {
    LinkErrorThrottle t;
    // Each line feed gives one blank, so a message of three lines comes out as one.
    EXPECT_EQ(Feed(t, u"Greška:\nFajl: x\nkraj", 1), std::vector<std::u16string>{u"Greška: Fajl: x kraj"});
    const std::u16string longText(600, u'x');
    const auto lines = Feed(t, longText, 1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].size(), LinkErrorThrottle::kMaxText);
    // The cut text is the one compared: the same long error repeats.
    EXPECT_EQ(Feed(t, longText, 5).size(), 5u);  // four more, then the repeat line
}

class CounterTest : public ::testing::Test {
protected:
    // Comes before file, which is built from its path. The helpers take folder and name apart,
    // while the tests reach the bytes through file.
    testing_support::TempDir dir;
    fs::path file = dir.path() / "RepTo.dat";
};

TEST_F(CounterTest, MissingOrShortFilesReadAsZero) {
    EXPECT_EQ(ReadCounter(dir.folder(), kRepToFile), 0);
    // Two bytes are not a count: 05 00 must read as 0, not as 5.
    for (const std::string& bytes : {std::string(), std::string("\x05\x00", 2)}) {
        writeFileBytes(file, bytes);
        EXPECT_EQ(ReadCounter(dir.folder(), kRepToFile), 0) << bytes.size() << " bytes";
    }
}

TEST_F(CounterTest, WrittenAsExactlyFourLittleEndianBytes) {
    // Four different bytes, so a wrong order or width would show in the file.
    WriteCounter(dir.folder(), kRepToFile, 0x01020309);
    EXPECT_EQ(fileBytes(file), std::string("\x09\x03\x02\x01", 4));
    EXPECT_EQ(ReadCounter(dir.folder(), kRepToFile), 0x01020309);
    // A small number after a large one shows that the whole count is replaced and the file does
    // not grow.
    WriteCounter(dir.folder(), kRepToFile, 7);
    EXPECT_EQ(ReadCounter(dir.folder(), kRepToFile), 7);
    EXPECT_EQ(fs::file_size(file), 4u);
}

TEST_F(CounterTest, AFailedWriteThrowsAndKeepsTheOldCount) {
    WriteCounter(dir.folder(), kRepToFile, 4);
    // Writing, syncing and renaming fail in turn. Whichever it is, the caller must learn of it by
    // the exception, and a reader must still find 4, never a missing or half-written count.
    for (auto call : {sys::FileCall::Write, sys::FileCall::Sync, sys::FileCall::Rename}) {
        testing_support::ScopedFileFaults fault(call, 1, EIO);
        EXPECT_THROW(WriteCounter(dir.folder(), kRepToFile, 5), MLib::MFileException);
        EXPECT_EQ(ReadCounter(dir.folder(), kRepToFile), 4);
    }
}

TEST_F(CounterTest, AnUnreadableFileIsAnErrorNotZero) {
    // Zero would send every receipt again.
    WriteCounter(dir.folder(), kRepToFile, 4);
    testing_support::ScopedFileFaults fault(sys::FileCall::Read, 1, EIO);
    EXPECT_THROW(ReadCounter(dir.folder(), kRepToFile), MLib::MFileException);
}

TEST_F(CounterTest, APowerCutAtAnyCallLeavesTheOldCountOrTheNew) {
    // Set only when the write has returned before the cut. From then on the caller counts on 5,
    // and finding 4 would mean a lost count; until then either is right.
    bool reported = false;
    // The three functions prepare the state, do the write that is cut, and check what is left. The
    // first removes the file and writes 4 anew, so a 5 from an earlier round cannot pass for the
    // new count.
    testing_support::PowerCutAtEveryCall(
        [&] {
            reported = false;
            fs::remove(file);
            WriteCounter(dir.folder(), kRepToFile, 4);
        },
        [&] {
            WriteCounter(dir.folder(), kRepToFile, 5);
            reported = true;
        },
        [&](int n, bool done) {
            const int32_t after = ReadCounter(dir.folder(), kRepToFile);
            EXPECT_TRUE(after == 4 || after == 5) << "cut at call " << n << ": " << after;
            if (reported) {
                EXPECT_EQ(after, 5) << "cut at call " << n;
            }
        });
}

TEST(CopyFileAtomically, ReplacesTheWholeFileAndCreatesTheFolder) {
    testing_support::TempDir dir;
    fs::create_directories(dir.path() / "from");
    writeFileBytes(dir.path() / "from" / "Uscfg.dat", "new users");
    // Neither of the two folders exists yet; the copy has to create both.
    const fs::path to = dir.path() / "to" / "deeper";
    // The result is an errno value: 0 when the copy was made, ENOENT below when there is no
    // source.
    EXPECT_EQ(CopyFileAtomically(sys::fromUtf8(to.string()), sys::fromUtf8((dir.path() / "from").string()),
                                 u"Uscfg.dat"),
              0);
    EXPECT_EQ(fileBytes(to / "Uscfg.dat"), "new users");
    // The comparison covers all permission bits, so one set for the group or for others fails it.
    EXPECT_EQ(fs::status(to / "Uscfg.dat").permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    // A missing source leaves the old copy.
    EXPECT_EQ(CopyFileAtomically(sys::fromUtf8(to.string()), sys::fromUtf8((dir.path() / "from").string()),
                                 u"Missing.dat"),
              ENOENT);
    EXPECT_FALSE(fs::exists(to / "Missing.dat"));
}

TEST(YearFolders, NamesOfYears) {
    // The empty name passes, so a caller that needs a real year must check for it separately.
    EXPECT_TRUE(IsYearName(u""));
    EXPECT_TRUE(IsYearName(u"0123"));
    EXPECT_FALSE(IsYearName(u"20x4"));
    // A path without a year gives nullopt, which cannot be mistaken for a year 0. The last folder
    // has to be a number as a whole: 2024.old is not taken as 2024.
    struct Case { const char16_t* path; std::optional<int> year; } cases[] = {
        {u"/srv/vesbo/2024", 2024},
        {u"/srv/vesbo/2024/", 2024},    // trailing separators dropped
        {u"C:\\Vesbo\\2025\\\\", 2025},
        {u"/srv/vesbo/2024.old", std::nullopt},
        {u"/srv/vesbo/20x4", std::nullopt},
        {u"/srv/vesbo/", std::nullopt},
        {u"", std::nullopt},
        {u"/srv/99999999999", std::nullopt},  // no year, and no overflow
    };
    for (const auto& c : cases)
        EXPECT_EQ(PathYear(c.path), c.year) << sys::toUtf8(c.path);
}

TEST(YearFolders, ListKeepsFoldersOfFourDigitsHighestFirst) {
    testing_support::TempDir dir;
    // Only 2025 and 2023 are listed. 1999 is left out although it has four digits; the others fail
    // by length, by a letter or by their suffix.
    for (const char* name : {"2023", "2025", "2024.old", "20x4", "20", "1999", "20245"})
        fs::create_directory(dir.path() / name);
    writeFileBytes(dir.path() / "2026", "a file, not a folder");
    std::vector<std::u16string> years;
    EXPECT_EQ(ListYearFolders(dir.folder(), years), 2);
    EXPECT_EQ(years, (std::vector<std::u16string>{u"2025", u"2023"}));
    EXPECT_EQ(HighestYearFolder(dir.folder()), u"2025");
    // A folder without years gives an empty name, and a missing folder below counts as 0; neither
    // is an error.
    EXPECT_EQ(HighestYearFolder(sys::fromUtf8((dir.path() / "2023").string())), u"");
    EXPECT_EQ(ListYearFolders(sys::fromUtf8((dir.path() / "missing").string()), years), 0);
}

// Noon on 15 June of the year in local time. tm counts months from 0 and years from 1900, and
// tm_isdst -1 leaves summer time to mktime. So far from New Year, no time zone can move the moment
// into another year.
int64_t LocalNoon(int year) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = 5;
    tm.tm_mday = 15;
    tm.tm_hour = 12;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

TEST(YearFolders, ABusinessYearFolderIsWithinAYearOfNow) {
    // One year of distance is allowed either way: 2024 passes in 2023, 2024 and 2025, but not in
    // 2022 or 2026. The folder 224 fails even in the year 224, as it lacks a digit.
    struct Case { const char16_t* folder; int now; bool want; } cases[] = {
        {u"/data/2024", 2022, false},
        {u"/data/2024", 2023, true},
        {u"/data/2024", 2024, true},
        {u"/data/2024", 2025, true},
        {u"/data/2024", 2026, false},
        {u"/data/2024/", 2024, true},
        {u"/data/02024", 2024, false},  // four digits exactly
        {u"/data/224", 224, false},
        {u"/data/Trob", 2024, false},
    };
    for (const auto& c : cases) {
        sys::ScopedClock at([&] { return LocalNoon(c.now); });
        EXPECT_EQ(IsBusinessYearFolder(c.folder), c.want) << sys::toUtf8(c.folder) << " in " << c.now;
    }
    // New year's night in Belgrade is still the old year in UTC.
    sys::ScopedClock midnight([] {
        std::tm tm{};
        tm.tm_year = 2026 - 1900;
        tm.tm_mday = 1;
        tm.tm_hour = 0;
        tm.tm_min = 30;
        tm.tm_isdst = -1;
        return static_cast<int64_t>(mktime(&tm));
    });
    // At half past midnight on 1 January 2026, 2024 is two years back. Counted in UTC it would
    // still be 2025 in Belgrade, one year off, and the folder would pass.
    EXPECT_FALSE(IsBusinessYearFolder(u"/data/2024"));
}

TEST(AccountingPathFromRegistry, TheAccountingProgramsPathWithTheYear) {
    testing_support::TempDir dir;
    testing_support::ScopedSettingsFolder settings(dir.path());
    // Without the setting the answer is empty, not a path made of the year alone.
    EXPECT_EQ(AccountingPathFromRegistry(2025), u"");
    MLib::CMyReg reg;
    reg.SetKeyPath(MLib::kRegistryCompany, u"Vesbo", 0);
    ASSERT_TRUE(reg.WriteString(u"Settings", u"Path", u"C:\\Vesbo\\Baza"));
    // Backslashes come out as slashes, so the result can be used as a path here.
    EXPECT_EQ(AccountingPathFromRegistry(2025), u"C:/Vesbo/Baza/2025");
    // Another section or application is not the accounting program's.
    ASSERT_TRUE(reg.WriteString(u"Settings", u"Path", u"/srv/vesbo/"));
    EXPECT_EQ(AccountingPathFromRegistry(2025), u"/srv/vesbo/2025");
}

}  // namespace

/*
 * Exercises how a location built from a year folder, a company number and a premises number finds
 * its folders and its premises record. Folders sit in a table shared by the tests and are reached
 * by index, so a test that checks the table's size measures it against a count taken at its start.
 * The record comes from whichever accounting context is installed while the location is being
 * resolved, so each test sets up its FakeAcctContext first. Only the last test works on real
 * directories.
 */
#include "foundation/recset/DataLocation.h"

#include <gtest/gtest.h>
#include <stdexcept>

#include "tests/foundation/recset/FakeAcctContext.h"

namespace {

const std::u16string kYear = u"/srv/vesbo/2024";

TEST(DataLocation, FromFolderResolvesYearCompanyFolderAndPremisesRecord) {
    FakeAcctContext context;
    context.company = 5;
    const auto premises2 = context.AddPremises(2);

    // Company 5 becomes the folder name "005", padded to three digits, while the year 2024 is read
    // from the folder name itself.
    const DataLocation l = DataLocation::FromFolder(kYear, 5, 2);
    EXPECT_EQ(l.GetYear(), 2024);
    EXPECT_EQ(l.GetYearFolder().Text(), kYear);
    EXPECT_EQ(l.GetCompanyFolder().Text(), kYear + u"/005");
    EXPECT_EQ(l.GetNeedsPremises(), 1);
    EXPECT_EQ(l.GetPremisesRecord(), premises2.get());

    // The fake hands out records for its current company only, so with 6 current a new location
    // for company 5 gets none, although record 2 is still stored.
    context.company = 6;
    EXPECT_EQ(DataLocation::FromFolder(kYear, 5, 2).GetPremisesRecord(), nullptr);
    // The location keeps what it resolved until it is resolved again.
    EXPECT_EQ(l.GetPremisesRecord(), premises2.get());
}

TEST(DataLocation, CasesWithoutAPremisesRecord) {
    FakeAcctContext context;
    context.company = 5;
    context.AddPremises(0);
    context.AddPremises(2);

    DataLocation l = DataLocation::FromFolder(kYear, 5, 2);
    // SetCompany resolves again. Company 0 has no company folder, so the index becomes -1, the
    // premises number drops from 2 to 0, and creating a folder throws instead of using the bad
    // index.
    l.SetCompany(0);
    EXPECT_EQ(l.GetCompanyFolderIndex(), -1);
    EXPECT_EQ(l.GetPremises(), 0);
    EXPECT_EQ(l.GetPremisesRecord(), nullptr);
    EXPECT_THROW(l.CreateFolder(), std::out_of_range);

    // A table kept per premises, on premises 0.
    DataLocation perPremises = DataLocation::FromFolder(kYear, 5, 0);
    // The flag starts at 1, and then premises 0 means no premises was chosen, so there is no
    // record even though the fake holds one under 0. Clearing the flag resolves again and lets 0
    // count as an ordinary number.
    EXPECT_EQ(perPremises.GetPremisesRecord(), nullptr);
    perPremises.SetNeedsPremises(0);
    EXPECT_NE(perPremises.GetPremisesRecord(), nullptr);  // the context's record 0

    // No context installed: nothing to resolve against.
    const ScopedAcctContext none(nullptr);
    EXPECT_EQ(DataLocation::FromFolder(kYear, 5, 2).GetPremisesRecord(), nullptr);
}

TEST(DataLocation, PreviousYearIsTheSiblingWithTheSameCompanyFolder) {
    FakeAcctContext context;
    context.company = 5;
    context.AddPremises(2);
    const DataLocation l = DataLocation::FromFolder(kYear, 5, 2);
    // The year is lowered by one in the last part of the path and the company folder is rebuilt
    // below it, so neither folder has to exist on disk.
    const DataLocation before = l.PreviousYear();
    EXPECT_EQ(before.GetYear(), 2023);
    EXPECT_EQ(before.GetYearFolder().Text(), u"/srv/vesbo/2023");
    EXPECT_EQ(before.GetCompanyFolder().Text(), u"/srv/vesbo/2023/005");
    EXPECT_EQ(before.GetCompany(), 5);
    EXPECT_EQ(before.GetPremises(), 2);
    EXPECT_TRUE(l.IsDifferent(before));
    // Resolving the same folder again reuses its index.
    EXPECT_EQ(l.PreviousYear().GetYearFolderIndex(), before.GetYearFolderIndex());
    EXPECT_EQ(before.PreviousYear().GetYear(), 2022);
}

TEST(DataLocation, OneFolderWrittenTwoWaysHasOneIndex) {
    // Taken before the first lookup, because other tests also add folders. The four spellings up
    // to the check below must add a single entry; the one with a capital V then adds another.
    const int count = GetFolderCount();
    const int a = FindOrAddFolder(u"/srv/vesbo/2031");
    EXPECT_EQ(FindOrAddFolder(u"\\srv\\vesbo\\2031"), a);
    EXPECT_EQ(FindOrAddFolder(u"/srv/vesbo/2031/"), a);
    EXPECT_EQ(FindOrAddFolder(u"/srv/vesbo/2031"), a);  // polling does not grow the table
    EXPECT_EQ(GetFolderCount(), count + 1);
    EXPECT_NE(FindOrAddFolder(u"/srv/Vesbo/2031"), a);  // case counts
    EXPECT_EQ(GetFolderAt(a).Text(), u"/srv/vesbo/2031");

    EXPECT_TRUE(DataLocation::FromFolder(u"\\srv\\vesbo\\2031", 3, 1).IsSame(
        DataLocation::FromFolder(u"/srv/vesbo/2031", 3, 1)));
}

TEST(DataLocation, IsSameComparesFoldersCompanyAndPremisesOnly) {
    FakeAcctContext context;
    context.company = 5;
    context.AddPremises(2);
    const DataLocation resolved = DataLocation::FromFolder(kYear, 5, 2);
    // With company 0 current, the same three inputs resolve to no record. The two locations then
    // differ in both record and flag, and IsSame has to overlook both.
    context.company = 0;
    DataLocation unresolved = DataLocation::FromFolder(kYear, 5, 2);
    unresolved.SetNeedsPremises(0);
    ASSERT_NE(resolved.GetPremisesRecord(), unresolved.GetPremisesRecord());
    EXPECT_TRUE(resolved.IsSame(unresolved));

    // Each row after the first changes one thing against the resolved location: premises, company,
    // year or parent folder.
    struct Case { const char16_t* folder; int company; int premises; bool same; } cases[] = {
        {u"/srv/vesbo/2024", 5, 2, true},
        {u"/srv/vesbo/2024", 5, 3, false},
        {u"/srv/vesbo/2024", 4, 2, false},
        {u"/srv/vesbo/2023", 5, 2, false},
        {u"/srv/other/2024", 5, 2, false},  // the same year in another database
    };
    for (const auto& c : cases)
        EXPECT_EQ(resolved.IsSame(DataLocation::FromFolder(c.folder, c.company, c.premises)), c.same)
            << c.company << " " << c.premises;
}

TEST(DataLocation, YearIsTheLeadingNumberOfTheLastName) {
    // Reading stops at the first character that is not a digit, so "2024x" still gives 2024, while
    // "x2024" has no leading digits and gives 0. A path without a separator is itself the last
    // name.
    struct Case { const char16_t* folder; int year; } cases[] = {
        {u"/a/2024", 2024}, {u"/a/2024x", 2024}, {u"/a/x2024", 0}, {u"/a/", 0}, {u"2019", 2019},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DataLocation::FromFolder(c.folder, 0, 0).GetYear(), c.year);
}

TEST(DataLocation, AnUnresolvedLocationHasNoFolder) {
    const DataLocation l;
    EXPECT_THROW(l.GetYearFolder(), std::out_of_range);
    EXPECT_THROW(l.FolderExists(), std::out_of_range);
    EXPECT_THROW(l.CreateFolder(), std::out_of_range);
    // Valid indexes run from 0 to the count less one, so the count itself is the first one
    // refused.
    EXPECT_THROW(GetFolderAt(GetFolderCount()), std::out_of_range);
}

TEST(DataLocation, CopiesKeepTheFlagWithAnotherPremisesOrCompany) {
    FakeAcctContext context;
    context.company = 5;
    const auto p3 = context.AddPremises(3);
    // The fake has no premises 2, so this location holds no record. The copy with premises 3 must
    // therefore look its record up anew rather than take over the old one.
    DataLocation l = DataLocation::FromFolder(kYear, 5, 2);
    l.SetNeedsPremises(0);
    const DataLocation other = DataLocation::WithPremises(l, 3);
    EXPECT_EQ(other.GetNeedsPremises(), 0);
    EXPECT_EQ(other.GetPremises(), 3);
    EXPECT_EQ(other.GetPremisesRecord(), p3.get());
    EXPECT_EQ(DataLocation::WithPremisesRecord(l, *p3).GetPremises(), 3);

    const DataLocation moved = DataLocation::WithCompany(l, 7, 3);
    EXPECT_EQ(moved.GetCompanyFolder().Text(), kYear + u"/007");
    EXPECT_EQ(moved.GetPremisesRecord(), nullptr);  // 7 is not current
}

}  // namespace

#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

namespace {

TEST(DataLocation, FolderExistsAndCreateFolderWorkOnTheCompanyFolder) {
    testing_support::TempDir dir;
    // Neither "2024" nor "012" exists yet. One CreateFolder call has to make both, which is why
    // the year-only location, whose company is 0, exists afterwards too.
    const std::u16string year = sys::fromUtf8((dir.path() / "2024").string());
    const DataLocation company = DataLocation::FromFolder(year, 12, 0);
    const DataLocation yearOnly = DataLocation::FromFolder(year, 0, 0);
    EXPECT_FALSE(yearOnly.FolderExists());
    EXPECT_FALSE(company.FolderExists());
    company.CreateFolder();
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "2024" / "012"));
    EXPECT_TRUE(company.FolderExists());
    EXPECT_TRUE(yearOnly.FolderExists());
}

}  // namespace

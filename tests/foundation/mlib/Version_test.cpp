/*
 * Checks how a version text becomes a number and where the text comes from. NormalizeVersionText
 * reduces the separators, MVersion reads the digits as an unsigned number, and CVerInfo takes its
 * texts from a replaceable source and keeps the result. That cache outlives a single test, so the
 * fixture clears it before and after each one. The last test writes small ELF files with a version
 * block and reads the texts back from them.
 */
#include "foundation/mlib/Version.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>

#include "platform/sys/fs.h"
#include "platform/sys/utf.h"
#include "tests/support/ElfFile.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::CVerInfo;
using MLib::MVersion;
using sys::toUtf8;

TEST(NormalizeVersionText, KeepsTheFirstSeparatorAsThePoint) {
    // The first ',' becomes the point, or the first '.' if there is no ','. Separators after it
    // and the blanks are dropped, so "2, 0, 3, 6" becomes "2.036".
    struct Case { const char16_t* in; const char16_t* want; } cases[] = {
        {u"2, 0, 3, 6", u"2.036"},
        {u"1.2.3", u"1.23"},
        {u"2.0.0.0", u"2.000"},
        {u"2,0.3", u"2.03"},   // a ',' wins over an earlier '.'
        {u"2.0,3", u"2.0.3"},  // a '.' before the first ',' stays
        {u"17", u"17"},
        {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MLib::NormalizeVersionText(c.in), c.want) << toUtf8(c.in);
}

TEST(MVersion, TextsNumbersAndDisplay) {
    EXPECT_EQ(MVersion(u"2.036").Get(), 2036u);
    // The point is skipped and not taken as a decimal one: "1.23" gives 123 and not 1230. ToString
    // always sets the point before the last three digits, so only a text with three digits after
    // the point comes back the same.
    EXPECT_EQ(MVersion(MLib::NormalizeVersionText(u"1.2.3")).Get(), 123u);
    EXPECT_EQ(MVersion(u"x1").Get(), 0u);
    EXPECT_EQ(MVersion(static_cast<const char16_t*>(nullptr)).Get(), 0u);
    EXPECT_EQ(MVersion(0u).ToString(), u"0.000");
    EXPECT_EQ(MVersion(2036u).ToString(), u"2.036");
    EXPECT_EQ(MVersion(2000030u).ToString(), u"2000.030");
    EXPECT_EQ(MVersion(4294967295u).ToString(), u"4294967.295");  // unsigned, never negative
    EXPECT_LT(MVersion(2017u), MVersion(2000030u));
    // As a signed number 0x80000000 would be negative and compare as the smaller one.
    EXPECT_GT(MVersion(0x80000000u), MVersion(1u));  // compared unsigned
}

class VersionSourceTest : public ::testing::Test {
protected:
    void SetUp() override { CVerInfo::ResetCache(); }
    void TearDown() override { CVerInfo::ResetCache(); }
};

TEST_F(VersionSourceTest, AVersionThatReadsAsZeroIsReadAgain) {
    std::u16string answer;
    int reads = 0;
    // Captures by reference, so the test can change the answer between calls and count how often
    // the source is asked.
    const MLib::ScopedVersionSource source([&](std::u16string_view key) {
        ++reads;
        return key == u"FileVersion" ? answer : std::u16string(u"9, 0, 0, 9");
    });
    EXPECT_EQ(CVerInfo::GetFileVersion().Get(), 0u);
    EXPECT_EQ(CVerInfo::GetFileVersion().Get(), 0u);
    // A zero is not kept, so both calls went to the source. The first version above zero is kept,
    // and the count then stays at 3 although the answer changes again.
    EXPECT_EQ(reads, 2);

    answer = u"2, 0, 3, 6";
    EXPECT_EQ(CVerInfo::GetFileVersion().Get(), 2036u);
    answer = u"3, 0, 0, 0";
    EXPECT_EQ(CVerInfo::GetFileVersion().Get(), 2036u);  // kept now
    EXPECT_EQ(reads, 3);
    EXPECT_EQ(CVerInfo::GetProductVersion().Get(), 9009u);  // its own cache
}

TEST_F(VersionSourceTest, TheProgramsOwnVersionMeetsTheDatabasesLeastRegisterVersion) {
    const MVersion product = CVerInfo::GetProductVersion();
    EXPECT_GE(product.Get(), 2000u);
    // The product number is moved up three digits before 36 is added: the least one allowed, 2000,
    // gives 2000036, which is above 2000030.
    EXPECT_GE(product.Get() * 1000 + 36, 2000030u);
    EXPECT_EQ(CVerInfo::GetFileVersion(), product);
}

TEST(GetVersionResourceString, ReadsAnotherExecutable) {
    testing_support::TempDir dir;
    // The stream is a temporary and closes at the end of its statement, so the file is complete
    // when its path is returned.
    auto write = [&](const char* name, const testing_support::ElfSections& sections) {
        std::ofstream(dir.path() / name, std::ios::binary) << testing_support::makeElf(sections);
        return dir.file(name);
    };
    using testing_support::makeVersionBlock;
    // The Translation value names the block to read, so FileVersion must come from 081a04e2 and
    // not from the other block with its 9, 9, 9, 9.
    const auto translated = write("translated", {{"register_version", makeVersionBlock({
        {"\\VarFileInfo\\Translation", "081a04e2"},
        {"\\StringFileInfo\\081a04e2\\FileVersion", "2, 1, 0, 0"},
        {"\\StringFileInfo\\040904b0\\FileVersion", "9, 9, 9, 9"}})}});
    // Without a Translation entry the 040904b0 block is used.
    const auto untranslated = write("untranslated", {{"register_version", makeVersionBlock({
        {"\\StringFileInfo\\040904b0\\FileVersion", "2, 0, 3, 6"}})}});
    const auto none = write("none", {{".text", "code"}});

    EXPECT_EQ(MLib::GetVersionResourceString(translated, u"FileVersion"), u"2, 1, 0, 0");
    EXPECT_EQ(MLib::GetVersionResourceString(untranslated, u"FileVersion"), u"2, 0, 3, 6");
    // A key that is not in the block gives an empty text and no error, and so does a file without
    // the register_version section.
    EXPECT_EQ(MLib::GetVersionResourceString(untranslated, u"ProductVersion"), u"");
    EXPECT_EQ(MLib::GetVersionResourceString(none, u"FileVersion"), u"");
    // The running program's file holds the block it answers from.
    EXPECT_EQ(MLib::GetVersionResourceString(sys::fromUtf8(sys::programPath()), u"ProductVersion"),
              MLib::GetVersionResourceString(u"ProductVersion"));
}

}  // namespace

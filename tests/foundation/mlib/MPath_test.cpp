/*
 * Pins down what a path object holds after its text is built, joined, split or numbered, and then
 * what the same object does to real files. The text tests work in memory and compare the whole
 * result, so a stray or missing separator shows. The disk tests run under a fixture that supplies
 * a temporary folder, build their paths below it, and look at the file system as well as at the
 * path object. Failures come in two kinds: unusable path text gives std::invalid_argument, a
 * refusal by the file system gives FileError with a cause and a path.
 */
#include "foundation/mlib/MPath.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/mlib/FileError.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using MLib::MPath;
using sys::toUtf8;

TEST(MPath, NormalisesTheOtherSeparatorOnEveryTextTakenIn) {
    EXPECT_EQ(MPath(u"\\Baza\\2024").Text(), u"/Baza/2024");
    EXPECT_EQ(MPath(u"/Baza/2024", u'\\').Text(), u"\\Baza\\2024");
    MPath p;
    p = u"a\\b";
    EXPECT_EQ(p.Text(), u"a/b");
    p.Append(u"c\\d");
    EXPECT_EQ(p.Text(), u"a/b/c/d");
    std::u16string text = u"x\\y\\z";
    // The result counts the separators replaced: two in x\y\z.
    EXPECT_EQ(p.NormalizeText(text), 2);
    EXPECT_EQ(text, u"x/y/z");
    EXPECT_EQ(MPath::OtherSeparator(u'/'), u'\\');
    EXPECT_EQ(MPath::OtherSeparator(u'\\'), u'/');
}

TEST(MPath, AppendJoinsWithExactlyOneSeparator) {
    struct Case { const char16_t* path; const char16_t* name; const char16_t* want; } cases[] = {
        {u"/Baza/",    u"/Roba.dat",  u"/Baza/Roba.dat"},
        {u"/Baza",     u"Roba.dat",   u"/Baza/Roba.dat"},
        {u"/Baza/",    u"Roba.dat",   u"/Baza/Roba.dat"},
        {u"/Baza",     u"\\Roba.dat", u"/Baza/Roba.dat"},
        {u"/Baza  ",   u"Roba.dat",   u"/Baza/Roba.dat"},   // trailing blanks trimmed
        {u"/Baza/ \t", u"/Roba.dat",  u"/Baza/Roba.dat"},
        {u"/",         u"Roba.dat",   u"/Roba.dat"},
        {u"/",         u"/Roba.dat",  u"/Roba.dat"},
        {u"C:\\Baza",  u"2024",       u"C:/Baza/2024"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MPath(c.path).Append(c.name).Text(), c.want) << toUtf8(c.path) << " + " << toUtf8(c.name);
}

TEST(MPath, NullNameOnlyNormalises) {
    // The constructor has already turned a/b into a\b, so a null name must leave that text as it
    // is: no separator added at the end and no exception.
    MPath p(u"a/b", u'\\');
    p.Append(static_cast<const char16_t*>(nullptr));
    EXPECT_EQ(p.Text(), u"a\\b");
}

TEST(MPath, EmptyPathRefusesTrailingSeparatorWork) {
    EXPECT_THROW(MPath().AddTrailingSeparator(), std::invalid_argument);
    EXPECT_THROW(MPath().RemoveTrailingSeparator(), std::invalid_argument);
    // Trailing blanks don't count as content, so a path of three blanks is refused like an empty
    // one.
    EXPECT_THROW(MPath(u"   ").AddTrailingSeparator(), std::invalid_argument);
    EXPECT_THROW(MPath().Append(u"Roba.dat"), std::invalid_argument);
    // A name that brings its own separator is refused too; otherwise an empty folder would
    // silently turn into a path at the root.
    EXPECT_THROW(MPath().Append(u"/Roba.dat"), std::invalid_argument);
}

TEST(MPath, TrailingSeparatorIsAddedOrDroppedOnce) {
    EXPECT_EQ(MPath(u"/Baza ").AddTrailingSeparator().Text(), u"/Baza/");
    EXPECT_EQ(MPath(u"/Baza/").AddTrailingSeparator().Text(), u"/Baza/");
    // The blank goes first, then just one of the two separators, which leaves /Baza/ and not
    // /Baza.
    EXPECT_EQ(MPath(u"/Baza// ").RemoveTrailingSeparator().Text(), u"/Baza/");
    EXPECT_EQ(MPath(u"/Baza").RemoveTrailingSeparator().Text(), u"/Baza");
}

TEST(MPath, SplitLastGivesTheLastNameAndKeepsTheRest) {
    struct Case { const char16_t* path; const char16_t* rest; const char16_t* last; } cases[] = {
        {u"/Baza/2024/",         u"/Baza",       u"2024"},
        {u"/Baza/2024/Roba.dat", u"/Baza/2024",  u"Roba.dat"},
        {u"Roba.dat",            u"",            u"Roba.dat"},
        {u"Baza/Roba.dat ",      u"Baza",        u"Roba.dat"},
        {u"/Baza",               u"/",           u"Baza"},     // the root stays
        {u"/",                   u"",            u""},
    };
    for (const auto& c : cases) {
        MPath p(c.path);
        // Starts with a text of its own so that the "/" case proves the output is overwritten with
        // an empty name, not left alone.
        std::u16string last = u"old";
        p.SplitLast(last);
        EXPECT_EQ(p.Text(), c.rest) << toUtf8(c.path);
        EXPECT_EQ(last, c.last) << toUtf8(c.path);

        // SplitLast and RemoveLast shorten the path they work on, so each call gets a fresh object
        // built from the same text.
        MPath q(c.path);
        EXPECT_EQ(q.RemoveLast().Text(), c.rest) << toUtf8(c.path);

        MPath r(c.path);
        std::u16string name;
        r.GetFileName(name);
        EXPECT_EQ(name, c.last) << toUtf8(c.path);
        // GetFileName only reads: the path must still equal a newly built one, not the shortened
        // rest.
        EXPECT_EQ(r.Text(), MPath(c.path).Text()) << "GetFileName changed " << toUtf8(c.path);
    }
}

TEST(MPath, AppendNumberedAndExtension) {
    MPath p(u"/Baza/001");
    p.AppendNumbered(u"TrRacXX.dat", 3);
    EXPECT_EQ(p.Text(), u"/Baza/001/TrRac03.dat");
    std::u16string ext;
    p.GetExtension(ext);
    EXPECT_EQ(ext, u".dat");
    // The dot belongs to a folder, so the last name has no extension. ext still holds .dat from
    // the call before, which shows that it is cleared.
    MPath(u"/Baza.old/Roba").GetExtension(ext);
    EXPECT_EQ(ext, u"");
}

// GoogleTest builds a new fixture object for each test, so files made by one test are not seen by
// the next.
class MPathOnDisk : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Append changes the path it is called on; here that is a temporary, so the base folder stays
    // the same for the next call.
    MPath At(const char16_t* rest) const { return MPath(dir.folder()).Append(rest); }
    static void Touch(const MPath& p, const char* content = "x") {
        // The stream is a temporary that is destroyed at the end of the statement, so the content
        // is written and the file closed before the test goes on.
        std::ofstream(toUtf8(p.Text())) << content;
    }
};

TEST_F(MPathOnDisk, CreateFoldersMakesEveryMissingLevel) {
    const MPath deep = At(u"a/b/c");
    deep.CreateFolders();
    EXPECT_TRUE(std::filesystem::is_directory(toUtf8(deep.Text())));
    deep.CreateFolders();  // existing: nothing to do
    EXPECT_TRUE(MPath::Exists(deep.Text()));
}

TEST_F(MPathOnDisk, CreateFoldersUnderAFileThrowsBadPath) {
    Touch(At(u"file"));
    try {
        // Two levels are missing below a plain file. The error has to name the first one that
        // can't be made, file/sub, and not the full path asked for.
        At(u"file/sub/deeper").CreateFolders();
        FAIL() << "no exception";
    } catch (const MLib::FileError& e) {
        EXPECT_EQ(e.Cause(), MLib::kBadPath);
        EXPECT_EQ(e.Path(), At(u"file/sub").Text());
    }
}

TEST(MPath, CreateFoldersWithNoExistingLeadingPartIsInvalid) {
    // The path is relative and its first part doesn't exist, so there is no folder to start from.
    // That counts as a wrong argument, not as a FileError. The test relies on the working
    // directory having no such entry.
    EXPECT_THROW(MPath(u"no-such-top-level-xyz/sub").CreateFolders(), std::invalid_argument);
}

TEST_F(MPathOnDisk, RenameGivesTheNewNameAndNeverReplaces) {
    MPath p = At(u"Roba.dat");
    Touch(p, "old");
    Touch(At(u"Taken.dat"), "keep");

    try {
        p.Rename(u"Taken.dat");
        FAIL() << "renamed over an existing file";
    } catch (const MLib::FileError& e) {
        // An occupied target is reported as access denied, and the path in the error is the file
        // being renamed, not the one in the way.
        EXPECT_EQ(e.Cause(), MLib::kAccessDenied);
        EXPECT_EQ(e.Path(), At(u"Roba.dat").Text());
    }
    // After a failed rename the object must still name the file that exists, since the caller goes
    // on using it; the second rename below starts from it.
    EXPECT_EQ(p.Text(), At(u"Roba.dat").Text());
    std::string kept;
    std::ifstream(toUtf8(At(u"Taken.dat").Text())) >> kept;
    EXPECT_EQ(kept, "keep");

    p.Rename(u"Roba.old");
    EXPECT_EQ(p.Text(), At(u"Roba.old").Text());
    EXPECT_TRUE(MPath::Exists(p.Text()));
    EXPECT_FALSE(MPath::Exists(At(u"Roba.dat").Text()));
}

TEST_F(MPathOnDisk, RenameOfAMissingFileIsFileNotFound) {
    MPath p = At(u"Missing.dat");
    try {
        p.Rename(u"Other.dat");
        FAIL() << "no exception";
    } catch (const MLib::FileError& e) {
        EXPECT_EQ(e.Cause(), MLib::kFileNotFound);
    }
}

/*
 * Checks the path functions that work on strings instead of fixed buffers, and those that ask or
 * change the disk. The text tests cover adding and removing the end slash, joining, and splitting
 * off the last name, with '\\' accepted on input and '/' given back. The disk tests run in a
 * temporary folder and build on each other: later steps use the file and the folders made by
 * earlier ones.
 */
#include "foundation/mlib/PathText.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "foundation/mlib/FileError.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using namespace MLib;
using sys::toUtf8;

TEST(PathText, BackslashFunctionsWorkWithTheSlash) {
    // Blanks at the end are dropped before the slash is looked for, so "/Baza/  " does not end up
    // with two.
    struct Case { const char16_t* in; const char16_t* added; const char16_t* removed; } cases[] = {
        {u"/Baza",      u"/Baza/",  u"/Baza"},
        {u"/Baza/",     u"/Baza/",  u"/Baza"},
        {u"/Baza/  ",   u"/Baza/",  u"/Baza"},
        {u"\\Baza\\",   u"/Baza/",  u"/Baza"},
    };
    for (const auto& c : cases) {
        // Each function gets a copy of its own, so a change made by one cannot reach the other.
        std::u16string a = c.in, r = c.in;
        EXPECT_EQ(AddBackslashStr(a), c.added) << toUtf8(c.in);
        EXPECT_EQ(RemoveBackslashStr(r), c.removed) << toUtf8(c.in);
    }
    std::u16string empty;
    EXPECT_THROW(AddBackslashStr(empty), std::invalid_argument);
    EXPECT_THROW(RemoveBackslashStr(empty), std::invalid_argument);
}

TEST(PathText, AppendToPathJoinsOnceAndIgnoresANullName) {
    std::u16string p = u"/Baza/";
    EXPECT_EQ(AppendToPath(p, u"/Roba.dat"), u"/Baza/Roba.dat");
    p = u"/Baza";
    EXPECT_EQ(AppendToPath(p, u"Roba.dat"), u"/Baza/Roba.dat");
    p = u"C:\\Baza";
    // With a null name even the '\\' stays as it is, unlike in the table above.
    EXPECT_EQ(AppendToPath(p, static_cast<const char16_t*>(nullptr)), u"C:\\Baza");
}

TEST(PathText, SplitRemoveAndLastName) {
    std::u16string p = u"/Baza/2024/", last;
    // The slash at the end does not count as an empty last name: the name split off is "2024".
    EXPECT_EQ(SplitLastStr(p, last), u"/Baza");
    EXPECT_EQ(last, u"2024");
    p = u"/Baza/2024/";
    EXPECT_EQ(RemoveLastStr(p), u"/Baza");
    p = u"Roba.dat";
    // Without a separator the whole text is the last name and nothing is left of the path.
    EXPECT_EQ(SplitLastStr(p, last), u"");
    EXPECT_EQ(last, u"Roba.dat");
    const std::u16string kept = u"/Baza/2024/Roba.dat";
    GetLastNameStr(kept, last);
    EXPECT_EQ(last, u"Roba.dat");
}

TEST(PathText, ShortFormsAreTheSamePath) {
    std::u16string p = u"/a very long folder name/another one/Roba.dat";
    EXPECT_EQ(ToShortPath(p), u"/a very long folder name/another one/Roba.dat");
    EXPECT_EQ(ShortenFolderPart(p), u"/a very long folder name/another one/Roba.dat");
}

TEST(PathText, ExistenceAndFolderCreation) {
    testing_support::TempDir dir;
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // checks.
    std::ofstream(dir.path() / "Roba.dat") << "x";
    EXPECT_TRUE(FileExists(dir.file("Roba.dat")));
    EXPECT_FALSE(FileExists(dir.file("Kup.dat")));
    EXPECT_FALSE(FileExists(u""));
    EXPECT_TRUE(FolderHasFile(dir.folder(), u"Roba.dat"));
    EXPECT_TRUE(FolderHasFile(dir.folder(), u"/Roba.dat"));
    EXPECT_FALSE(FolderHasFile(dir.folder(), u"Kup.dat"));

    // The '\\' has to be turned before the folders are made; on Linux it would otherwise be an
    // ordinary character in the name of a single folder.
    EXPECT_EQ(CreateFolderTree(dir.file("a\\b")), dir.file("a/b"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/b"));

    std::u16string p = dir.file("a");
    // The folder "a" exists already from the step above, and both missing levels below it are
    // made.
    EXPECT_EQ(AppendAndCreateFolder(p, u"c/d"), dir.file("a/c/d"));
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "a/c/d"));

    p = dir.file("Roba.dat");
    // A regular file cannot hold a folder, so this must throw. The exception is caught by hand
    // because its cause is checked as well.
    try {
        AppendAndCreateFolder(p, u"sub");
        FAIL() << "created a folder under a file";
    } catch (const FileError& e) {
        EXPECT_EQ(e.Cause(), kBadPath);
    }
}

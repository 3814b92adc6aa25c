/*
 * Checks copying, moving, deleting and renaming on real files in a temporary folder, then file
 * status, the current folder and the folder picker. Copy and move take the destination first and
 * the source second. Most operations report failure by returning false, whereas renaming in place
 * throws. Flags passed as an extra argument let the same functions work on whole folders.
 */
#include "foundation/mlib/FileOps.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/mlib/FileError.h"
#include "foundation/mlib/PathLists.h"
#include "platform/sys/folder_picker.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using namespace MLib;
namespace fs = std::filesystem;

namespace {

// Each test gets its own folder, and the helpers take paths relative to it.
class FileOps : public ::testing::Test {
protected:
    std::u16string P(const std::string& rest) const { return dir.file(rest); }
    // Makes missing parent folders, so a test can name a nested file directly. The temporary
    // stream closes at the end of the statement, so the content is on disk before the next call.
    void Write(const std::string& rest, const std::string& content) const {
        fs::create_directories((dir.path() / rest).parent_path());
        std::ofstream(dir.path() / rest) << content;
    }
    // A missing file reads as empty text, so use Has to tell it from an empty one.
    std::string Read(const std::string& rest) const {
        std::ifstream in(dir.path() / rest);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Looks at the entry itself without following a link, so a link with a missing target still
    // counts as present.
    bool Has(const std::string& rest) const { return fs::exists(fs::symlink_status(dir.path() / rest)); }

    testing_support::TempDir dir;
};

}  // namespace

TEST_F(FileOps, CopyCreatesTheFolderAndReplacesAnExistingFile) {
    Write("src/Roba.dat", "new");
    EXPECT_TRUE(CopyFileTo(P("a/b/Roba.dat"), P("src/Roba.dat")));
    EXPECT_EQ(Read("a/b/Roba.dat"), "new");
    Write("src/Roba.dat", "newer");
    EXPECT_TRUE(CopyFileTo(P("a/b/Roba.dat"), P("src/Roba.dat")));
    EXPECT_EQ(Read("a/b/Roba.dat"), "newer");
    // The source was never written, so there is nothing to copy.
    EXPECT_FALSE(CopyFileTo(P("a/b/Kup.dat"), P("src/Kup.dat")));
}

TEST_F(FileOps, MoveKeepsTheSourceWhenTheCopyFails) {
    Write("src/Roba.dat", "data");
    Write("blocker", "a file where a folder should be");
    // The order matters: the two failing moves must leave the source for the last one, which takes
    // it away. In the first row a plain file stands where a folder is needed.
    struct Case { const char* to; bool ok; bool sourceLeft; } cases[] = {
        {"blocker/sub/Roba.dat", false, true},   // destination folder cannot be made
        {"src/Roba.dat",         false, true},   // onto itself
        {"dst/Roba.dat",         true,  false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MoveFileTo(P(c.to), P("src/Roba.dat")), c.ok) << c.to;
        EXPECT_EQ(Has("src/Roba.dat"), c.sourceLeft) << c.to;
    }
    EXPECT_EQ(Read("dst/Roba.dat"), "data");
}

TEST_F(FileOps, DeleteIsFalseForAMissingFileAndLeavesFoldersToTheFlags) {
    Write("Roba.dat", "x");
    Write("tree/sub/Kup.dat", "x");
    EXPECT_TRUE(DeletePath(P("Roba.dat")));
    EXPECT_FALSE(Has("Roba.dat"));
    // The file is already gone, so a second delete reports false and does not pass as done.
    EXPECT_FALSE(DeletePath(P("Roba.dat")));
    EXPECT_FALSE(DeleteFolderFile(dir.folder(), u"Roba.dat"));
    EXPECT_FALSE(DeletePath(P("tree")));            // a folder needs the shell form
    EXPECT_TRUE(Has("tree/sub/Kup.dat"));
    EXPECT_TRUE(DeletePath(P("tree"), 0x14));
    EXPECT_FALSE(Has("tree"));
}

TEST_F(FileOps, FolderFormsJoinFolderAndName) {
    Write("a/TrobCfg.dat", "cfg");
    EXPECT_TRUE(CopyFileBetweenFolders(P("b"), P("a"), u"TrobCfg.dat"));
    EXPECT_EQ(Read("b/TrobCfg.dat"), "cfg");
    // A folder name ending in a backslash still joins correctly with the file name.
    EXPECT_TRUE(MoveFileBetweenFolders(P("c/d"), P("a\\"), u"TrobCfg.dat"));
    EXPECT_FALSE(Has("a/TrobCfg.dat"));
    EXPECT_EQ(Read("c/d/TrobCfg.dat"), "cfg");
    EXPECT_TRUE(DeleteFolderFile(P("c/d"), u"TrobCfg.dat"));
    EXPECT_FALSE(Has("c/d/TrobCfg.dat"));
    // The source file exists here, so the empty destination folder alone causes the failure.
    EXPECT_FALSE(CopyFileBetweenFolders(u"", P("b"), u"TrobCfg.dat"));
}

TEST_F(FileOps, ArraysAndListsRunOverEveryPair) {
    Write("s/1", "one");
    Write("s/2", "two");
    // The middle pair fails and makes the whole result false, but the third is still copied. A
    // false result therefore does not mean that nothing changed.
    EXPECT_FALSE(CopyFiles({P("d/1"), P("d/x"), P("d/2")}, {P("s/1"), P("s/missing"), P("s/2")}));
    EXPECT_EQ(Read("d/2"), "two");                 // steps after a failure still run
    // One destination for two sources is refused, as the lists must pair up.
    EXPECT_FALSE(CopyFiles({P("d/1")}, {P("s/1"), P("s/2")}));

    EXPECT_TRUE(CopyFileList({P("l/1"), P("l/2")}, {P("s/1"), P("s/2")}));
    EXPECT_EQ(Read("l/1"), "one");
    EXPECT_EQ(Read("l/2"), "two");

    // Uses the copies made just above as its sources, so these steps cannot be reordered.
    EXPECT_TRUE(MoveFiles({P("m/1"), P("m/2")}, {P("l/1"), P("l/2")}));
    EXPECT_FALSE(Has("l/1"));
    EXPECT_EQ(Read("m/2"), "two");

    // JoinPathList packs both paths into one argument, and DeletePath removes each of them.
    EXPECT_TRUE(DeletePath(JoinPathList({P("m/1"), P("m/2")})));
    EXPECT_FALSE(Has("m/2"));
    // The first delete removes the file and the repeated path then finds nothing, so the result is
    // false although the file is gone.
    EXPECT_FALSE(DeleteFiles({P("d/1"), P("d/1")}));
    EXPECT_FALSE(Has("d/1"));
}

TEST_F(FileOps, TheShellFormCopiesAndMovesWholeFolders) {
    Write("s/a/1", "one");
    Write("s/2", "two");
    // Without flags a folder is refused as a source, and the same call with 0x10 copies the whole
    // tree.
    EXPECT_FALSE(CopyFileTo(P("copy"), P("s")));
    EXPECT_TRUE(CopyFileTo(P("copy"), P("s"), 0x10));
    EXPECT_EQ(Read("copy/a/1"), "one");
    EXPECT_TRUE(MoveFileTo(P("moved"), P("s"), 0x10));
    EXPECT_EQ(Read("moved/2"), "two");
    EXPECT_FALSE(Has("s"));
}

TEST_F(FileOps, RenameInPlaceNeverReplaces) {
    Write("TrRac01.dat", "new");
    Write("TrRac01.old", "old");
    // The target exists, so the rename throws and both files stay as they were. Copying, by
    // contrast, replaces an existing target.
    EXPECT_THROW(RenameFileInPlace(dir.folder(), u"TrRac01.dat", u"TrRac01.old"), FileError);
    EXPECT_EQ(Read("TrRac01.old"), "old");
    // The old target has to be deleted first, or the second rename would throw too.
    EXPECT_TRUE(DeletePath(P("TrRac01.old")));
    RenameFileInPlace(dir.folder(), u"TrRac01.dat", u"TrRac01.old");
    EXPECT_EQ(Read("TrRac01.old"), "new");
    EXPECT_FALSE(Has("TrRac01.dat"));
}

TEST_F(FileOps, FileStatus) {
    Write("f", "12345");
    // Sets access and modification time to a known value, so the expected time does not depend on
    // when the test runs.
    const timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, sys::toUtf8(P("f")).c_str(), times, 0), 0);
    EXPECT_EQ(GetFileSize(P("f")), 5);
    EXPECT_EQ(GetFileModificationTime(P("f")), 1700000000);
    // utimensat does not set the creation time, so the test accepts 0 or a time within ten minutes
    // of now.
    const int64_t born = GetFileCreationTime(P("f"));
    EXPECT_TRUE(born == 0 || std::abs(born - static_cast<int64_t>(time(nullptr))) < 600) << born;

    // A missing file has size -1, which keeps it apart from an empty file, while its times are 0.
    EXPECT_EQ(GetFileSize(P("missing")), -1);
    EXPECT_EQ(GetFileModificationTime(P("missing")), 0);
    EXPECT_EQ(GetFileCreationTime(P("missing")), 0);

    // A sparse file past 4 GB gives its low 32 bits.
    ASSERT_EQ(truncate(sys::toUtf8(P("f")).c_str(), (int64_t{1} << 32) + 7), 0);
    EXPECT_EQ(GetFileSize(P("f")), 7);
}

TEST_F(FileOps, SetCurrentFolder) {
    // The current folder belongs to the whole process, so it is saved here and put back at the
    // end, before the temporary folder goes away.
    const fs::path saved = fs::current_path();
    EXPECT_TRUE(SetCurrentFolder(dir.folder()));
    // The system reports the resolved path, so the expected one must have its links resolved too.
    EXPECT_EQ(fs::current_path(), fs::canonical(dir.path()));
    EXPECT_FALSE(SetCurrentFolder(P("missing")));
    fs::current_path(saved);
}

TEST(BrowseForFolder, UsesTheInstalledPickerAndNeverOverflows) {
    char16_t buffer[kPathBufSize] = u"unchanged";
    {
        const sys::ScopedFolderPicker none(nullptr);
        EXPECT_FALSE(BrowseForFolder(buffer, u"Folder"));  // nothing installed
    }
    std::u16string asked;
    {
        // Stands in for the dialog: it records the title it was given and answers with a fixed
        // path.
        const sys::ScopedFolderPicker picks([&](const std::u16string& title, const std::u16string&) {
            asked = title;
            return std::optional<std::u16string>(u"/srv/Baza");
        });
        EXPECT_TRUE(BrowseForFolder(buffer, u"Izaberite folder"));
        EXPECT_EQ(std::u16string(buffer), u"/srv/Baza");
        EXPECT_EQ(asked, u"Izaberite folder");
        // Nine characters and the zero need ten units, so a size of 9 fails and leaves the earlier
        // path in the buffer.
        EXPECT_FALSE(BrowseForFolder(buffer, u"x", 9));  // "/srv/Baza" needs 10
        EXPECT_EQ(std::u16string(buffer), u"/srv/Baza");
    }
    // An empty optional means the user cancelled, which gives false just as having no picker does.
    const sys::ScopedFolderPicker cancels([](const std::u16string&, const std::u16string&) { return std::optional<std::u16string>(); });
    EXPECT_FALSE(BrowseForFolder(buffer, u"x"));
}

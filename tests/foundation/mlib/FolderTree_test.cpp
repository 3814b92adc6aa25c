/*
 * Runs the folder tree functions against real files in a temporary folder, which googletest's
 * fresh fixture object per test rebuilds each time. The walk tests pin down the order and pairing
 * of the lists, and the copy, move and delete tests then judge by what is left on disk. The tree
 * holds an empty folder and a link to a folder outside it, the two entries a recursive walk most
 * easily loses or follows too far.
 */
#include "foundation/mlib/FolderTree.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "foundation/mlib/PathLists.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using namespace MLib;
namespace fs = std::filesystem;

namespace {

// src/a, src/sub/b, src/sub/deep/c, src/empty/, src/link -> outside/ (kept: x)
class FolderTree : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"src/a", "src/sub/b", "src/sub/deep/c", "outside/x"}) {
            fs::create_directories((dir.path() / f).parent_path());
            // Each file holds its own relative path, so a test can tell a copied file from an
            // older one by its text.
            std::ofstream(dir.path() / f) << f;
        }
        fs::create_directories(dir.path() / "src/empty");
        fs::create_directory_symlink(dir.path() / "outside", dir.path() / "src/link");
    }
    std::u16string P(const std::string& rest) const { return dir.file(rest); }
    std::vector<std::u16string> Ps(std::initializer_list<const char*> rests) const {
        std::vector<std::u16string> v;
        for (const char* r : rests)
            v.push_back(P(r));
        return v;
    }
    // symlink_status looks at the link itself, so a link counts as present whatever its target is.
    bool Has(const std::string& rest) const { return fs::exists(fs::symlink_status(dir.path() / rest)); }

    testing_support::TempDir dir;
};

}  // namespace

TEST_F(FolderTree, WalkListsFilesAndFoldersChildrenFirstWithoutFollowingLinks) {
    FolderWalk walk;
    ASSERT_TRUE(WalkFolder(P("dst"), P("src"), true, 0, walk));
    // The link appears as one entry and outside/x does not, so it is listed like a file and not
    // entered. Source and destination entries pair up by index.
    EXPECT_EQ(walk.sourceFiles, Ps({"src/a", "src/link", "src/sub/b", "src/sub/deep/c"}));
    EXPECT_EQ(walk.destinationFiles, Ps({"dst/a", "dst/link", "dst/sub/b", "dst/sub/deep/c"}));
    // A folder comes after everything below it, so removing folders in list order finds each one
    // already emptied of subfolders.
    EXPECT_EQ(walk.folders, Ps({"src/empty", "src/sub/deep", "src/sub", "src"}));
    EXPECT_TRUE(fs::is_directory(dir.path() / "dst/sub/deep"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "dst/empty"));
    EXPECT_FALSE(Has("dst/a"));  // the walk only lists files

    // Without recursion the link is still listed, but the real subfolders and their files are left
    // out.
    FolderWalk flat;
    ASSERT_TRUE(WalkFolder(P("flat"), P("src"), false, 0, flat));
    EXPECT_EQ(flat.sourceFiles, Ps({"src/a", "src/link"}));
    EXPECT_EQ(flat.folders, Ps({"src"}));
}

TEST_F(FolderTree, WalkOfAMissingSourceFailsAndCreatesNothing) {
    FolderWalk walk;
    EXPECT_FALSE(WalkFolder(P("dst"), P("missing"), true, 0, walk));
    EXPECT_FALSE(Has("dst"));
    EXPECT_FALSE(WalkFolder(JoinPathList(Ps({"d1", "d2"})), P("src"), true, 0, walk));  // unpaired lists
}

TEST_F(FolderTree, CollectTreeGivesDoubleTerminatedLists) {
    CollectedTree tree;
    ASSERT_TRUE(CollectTree(P("dst"), P("src/sub"), true, 0, tree));
    // The given source root maps onto the destination root, so src/sub/deep/c pairs with
    // dst/deep/c and the sub level disappears.
    EXPECT_EQ(SplitPathList(tree.sourceFiles.get()), Ps({"src/sub/b", "src/sub/deep/c"}));
    EXPECT_EQ(SplitPathList(tree.destinationFiles.get()), Ps({"dst/b", "dst/deep/c"}));
    EXPECT_EQ(SplitPathList(tree.folders.get()), Ps({"src/sub/deep", "src/sub"}));
}

TEST_F(FolderTree, CopyFolderTreeCopiesEveryFileOverExistingOnes) {
    fs::create_directories(dir.path() / "dst/sub");
    std::ofstream(dir.path() / "dst/sub/b") << "old";
    // Only regular files remain to copy, so the result does not depend on how a link to a folder
    // is handled.
    fs::remove(dir.path() / "src/link");
    EXPECT_TRUE(CopyFolderTree(P("dst"), P("src"), true));
    std::string b;
    // Extraction stops at white space, which the stored path does not contain, so b receives the
    // whole text.
    std::ifstream(dir.path() / "dst/sub/b") >> b;
    EXPECT_EQ(b, "src/sub/b");
    EXPECT_TRUE(Has("dst/sub/deep/c"));
    EXPECT_TRUE(Has("src/sub/deep/c"));
    EXPECT_FALSE(CopyFolderTree(P("dst2"), P("missing"), true));
}

TEST_F(FolderTree, MoveFolderTreeMovesEveryPairAndRemovesTheSources) {
    fs::create_directories(dir.path() / "src2");
    std::ofstream(dir.path() / "src2/z") << "z";
    fs::remove(dir.path() / "src/link");
    EXPECT_TRUE(MoveFolderTree(Ps({"dst", "dst2"}), Ps({"src", "src2"})));
    for (const char* f : {"dst/a", "dst/sub/b", "dst/sub/deep/c", "dst2/z"})
        EXPECT_TRUE(Has(f)) << f;
    // No file carries this folder along, so it has to be created for its own sake.
    EXPECT_TRUE(fs::is_directory(dir.path() / "dst/empty"));
    EXPECT_FALSE(Has("src"));
    EXPECT_FALSE(Has("src2"));
}

TEST_F(FolderTree, DeletesKeepWhatALinkPointsTo) {
    EXPECT_TRUE(DeleteFolderFiles(P("src")));
    EXPECT_FALSE(Has("src/sub/deep/c"));
    EXPECT_FALSE(Has("src/link"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "src/sub/deep"));
    EXPECT_TRUE(Has("outside/x"));

    // Only nested folders are left under src by now.
    EXPECT_TRUE(DeleteFolderTree(P("src")));
    EXPECT_FALSE(Has("src"));
    EXPECT_TRUE(Has("outside/x"));
    EXPECT_FALSE(DeleteFolderTree(P("src")));
}

TEST_F(FolderTree, DeleteFolderTreesIsTrueOnlyWhenAllWent) {
    fs::create_directories(dir.path() / "other/x");
    // The missing entry stands in the middle to show that a failure does not stop the folders
    // after it from being deleted.
    EXPECT_FALSE(DeleteFolderTrees(Ps({"src", "missing", "other"})));
    EXPECT_FALSE(Has("src"));
    EXPECT_FALSE(Has("other"));
    fs::create_directories(dir.path() / "again");
    EXPECT_TRUE(DeleteFolderTrees(Ps({"again"})));
}

TEST_F(FolderTree, RemoveFoldersTakesOnlyEmptyOnes) {
    // src/sub still holds files and must survive, and the missing entry must not disturb the
    // others.
    RemoveFolders(JoinPathList(Ps({"src/empty", "src/sub", "missing"})));
    EXPECT_FALSE(Has("src/empty"));
    EXPECT_TRUE(Has("src/sub/b"));
}

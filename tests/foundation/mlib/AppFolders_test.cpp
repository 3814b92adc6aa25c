/*
 * Checks how the program's data folder is chosen from the command line and then held for later
 * requests. Arguments are handed over first, the first request for the folder works it out and
 * creates it, and later requests get the held value until a reset or a new initialisation. The
 * held value, the arguments and the current folder belong to the whole process, so the fixture
 * sets them up and restores them around each test.
 */
#include "foundation/mlib/AppFolders.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "foundation/mlib/FileError.h"
#include "platform/sys/utf.h"
#include "tests/support/TempDir.h"

using sys::fromUtf8;
using sys::toUtf8;

namespace {

// Runs each test inside a fresh current folder with nothing held.
class AppFolders : public ::testing::Test {
protected:
    // The old current folder is remembered before the move into the temporary one, because
    // relative folders and the /C switch are resolved against the current folder. The reset drops
    // what an earlier test left held.
    void SetUp() override {
        saved_ = std::filesystem::current_path();
        std::filesystem::current_path(dir.path());
        MLib::ResetAppFolders();
    }
    // Moves out of the temporary folder while it still exists, since the fixture's members are
    // destroyed only after this step.
    void TearDown() override {
        std::filesystem::current_path(saved_);
        MLib::ResetAppFolders();
    }
    // "$T" stands for the test's folder, "$P" for the program's folder.
    std::u16string Expand(std::u16string text) const {
        // The link /proc/self/exe leads to the running program, so the expected folder is found
        // without asking the code under test.
        for (auto [key, value] : {std::pair{u"$T", fromUtf8(dir.path().string())},
                                  std::pair{u"$P", fromUtf8(std::filesystem::read_symlink("/proc/self/exe").parent_path().string())}}) {
            // Each search starts again at the front and replaces the two characters of the key, so
            // a text may hold the key several times. The loop ends only because the inserted path
            // does not contain the key itself.
            for (size_t at; (at = text.find(key)) != std::u16string::npos;)
                text.replace(at, 2, value);
        }
        return text;
    }

    testing_support::TempDir dir;
    std::filesystem::path saved_;
};

}  // namespace

// The first argument is the program's own name and is never taken as a switch. Switches match in
// either case, but only as whole arguments. Without a usable one the program's folder is the
// answer.
TEST_F(AppFolders, DataFolderFollowsTheSwitches) {
    struct Case { std::vector<std::u16string> args; const char16_t* want; } cases[] = {
        {{u"Trob"},                                  u"$P"},
        {{u"Trob", u"/C"},                           u"$T"},
        {{u"Trob", u"/c"},                           u"$T"},
        {{u"Trob", u"/H", u"\"$T/Moji podaci\""},   u"$T/Moji podaci"},  // quotes removed
        {{u"Trob", u"/h", u"$T/a/b"},               u"$T/a/b"},          // parents made too
        {{u"Trob", u"/H", u"$T/x", u"/C"},           u"$T"},              // /C wins
        {{u"Trob", u"/H", u"rel/2024"},              u"$T/rel/2024"},     // against the current folder
        {{u"Trob", u"/H", u"$T\\win\\2024"},        u"$T/win/2024"},
        {{u"Trob", u"/H", u"$T/trailing/ "},         u"$T/trailing"},
        {{u"/opt/c/Trob", u"/home/h/cash"},          u"$P"},              // "/c", "/h" inside paths
        {{u"Trob", u"/Cx", u"-/H"},                  u"$P"},              // switches are whole arguments
        {{u"Trob", u"/H"},                           u"$P"},              // /H without a folder
        {{u"/C"},                                    u"$P"},              // the program's own argument
    };
    for (auto& c : cases) {
        // The arguments are expanded in place through references, so the folder texts handed over
        // are real paths of this run.
        for (auto& a : c.args)
            a = Expand(a);
        // Without this reset each case after the first would get the folder held from the case
        // before it.
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs(c.args);
        const std::u16string got = MLib::GetDataFolder().Text();
        EXPECT_EQ(got, Expand(c.want)) << toUtf8(c.args.back());
        // Asking for the folder also creates it, with its parents, so callers may write into it at
        // once.
        EXPECT_TRUE(std::filesystem::is_directory(toUtf8(got))) << toUtf8(got);
    }
}

TEST_F(AppFolders, ModulePathIsTheRunningProgram) {
    MLib::SetCommandLineArgs({u"anything"});
    EXPECT_EQ(MLib::GetModulePath().Text(), fromUtf8(std::filesystem::read_symlink("/proc/self/exe").string()));
}

// New arguments alone do not move a folder that was already handed out. Only InitAppFolders makes
// the second set count, so a program has to pass its arguments before the first request or
// initialise again.
TEST_F(AppFolders, ValuesAreHeldUntilReset) {
    MLib::SetCommandLineArgs({u"Trob", u"/C"});
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$T"));
    MLib::SetCommandLineArgs({u"Trob", u"/H", Expand(u"$T/other")});
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$T"));
    MLib::InitAppFolders();
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$T/other"));
}

// The folder name has a letter outside ASCII and is relative, so this covers both the decoding and
// the resolving against the current folder.
TEST_F(AppFolders, ArgvFormIsTakenAsUtf8) {
    const char* argv[] = {"Trob", "/H", "Šifre"};
    MLib::SetCommandLineArgs(3, argv);
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$T/Šifre"));
}

TEST_F(AppFolders, AFolderThatCannotBeMadeIsBadPath) {
    // A plain file stands where a parent folder is needed, so the folder below it cannot be
    // created.
    std::ofstream(dir.path() / "file") << "x";
    MLib::SetCommandLineArgs({u"Trob", u"/H", Expand(u"$T/file/data")});
    try {
        MLib::GetDataFolder();
        FAIL() << "no exception";
    } catch (const MLib::FileError& e) {
        EXPECT_EQ(e.Cause(), MLib::kBadPath);
    }
    // Nothing was held: the next request tries again.
    MLib::SetCommandLineArgs({u"Trob", u"/C"});
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$T"));
}

TEST_F(AppFolders, WithoutHandedOverArgumentsTheProcessOwnAreUsed) {
    // The test program runs without switches: the program's folder.
    EXPECT_EQ(MLib::GetDataFolder().Text(), Expand(u"$P"));
}

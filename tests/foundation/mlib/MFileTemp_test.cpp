/*
 * Checks the temporary files of MFile and the per-user folder that holds them. The fixture points
 * TEMP at a fresh directory, and InitTempFolder then creates or accepts the private folder below
 * it and sweeps out stale files, so it has to run before names are made or files created.
 * CreateTemp picks a free name, opens it exclusively and deletes the file on close. The last test
 * runs a sweep in the middle of a creation by wrapping the file calls.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "foundation/mlib/MFile.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"
#include "tests/foundation/mlib/CauseOf.h"
#include "tests/foundation/mlib/ScopedRetrySettings.h"
#include "tests/support/Peer.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;
namespace fs = std::filesystem;

namespace {

class MFileTemp : public ::testing::Test {
protected:
    void SetUp() override {
        // Copied into a string before setenv, which may invalidate the pointer that getenv
        // returned.
        if (const char* old = getenv("TEMP"))
            oldTemp_ = old;
        setenv("TEMP", dir.path().c_str(), 1);
    }
    // TEMP has to be put back before InitTempFolder runs, since that call takes its folder from
    // the variable. A TEMP that was set but empty ends up unset.
    void TearDown() override {
        if (oldTemp_.empty())
            unsetenv("TEMP");
        else
            setenv("TEMP", oldTemp_.c_str(), 1);
        MFile::InitTempFolder();  // others must not meet a folder that is gone
    }
    fs::path privateFolder() const { return dir.path() / ("register-" + std::to_string(geteuid())); }
    // The stream closes at the end of the statement, so nobody holds the file and a sweep sees it
    // as stale.
    void touch(const std::string& name) const { std::ofstream(privateFolder() / name) << "x"; }

    TempDir dir;
    std::string oldTemp_;
};

TEST_F(MFileTemp, TheFolderIsTheUsersOwnWithMode0700) {
    MFile::InitTempFolder();
    EXPECT_EQ(MFile::GetTempFolder(), sys::fromUtf8(privateFolder().string()) + u"/");
    struct stat st;
    // lstat looks at the entry itself, so a symlink to a good directory would not pass for the
    // folder.
    ASSERT_EQ(lstat(privateFolder().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    MFile::InitTempFolder();  // an existing good one is used again
}

TEST_F(MFileTemp, AFolderSomebodyCouldReachIsRefused) {
    // Each row plants something in the folder's place that must be refused with cause 5. The
    // symlink leads to a real directory, so a check that followed links would miss it, and 0750
    // differs from the required mode only in its group bits.
    struct Case { const char* what; std::function<void(const fs::path&)> plant; } cases[] = {
        {"symlink", [&](const fs::path& p) { fs::create_directory(dir.path() / "elsewhere");
                                             fs::create_directory_symlink(dir.path() / "elsewhere", p); }},
        {"group bits", [](const fs::path& p) { fs::create_directory(p); chmod(p.c_str(), 0750); }},
        {"a file", [](const fs::path& p) { std::ofstream(p) << "x"; }},
    };
    for (const auto& c : cases) {
        fs::remove_all(privateFolder());
        c.plant(privateFolder());
        EXPECT_EQ(causeOf([] { MFile::InitTempFolder(); }), 5) << c.what;
    }
    fs::remove_all(privateFolder());
}

TEST_F(MFileTemp, StaleFilesGoFilesInUseStay) {
    // Creates the folder to plant files in; the second call below is the sweep under test. It may
    // remove only names of the form Sc, four digits and .tmp that nobody has open, so the .txt
    // file and the two-digit Sc01.tmp stay.
    MFile::InitTempFolder();
    touch("Sc0001.tmp");
    touch("Sc0001.txt");
    touch("Sc01.tmp");
    Peer peer;
    ASSERT_EQ(peer.open(sys::fromUtf8((privateFolder() / "Sc0002.tmp").string()), false), "ok");
    MFile live;
    live.CreateTemp(10);
    MFile::InitTempFolder();
    EXPECT_FALSE(fs::exists(privateFolder() / "Sc0001.tmp"));
    EXPECT_TRUE(fs::exists(privateFolder() / "Sc0002.tmp"));
    EXPECT_TRUE(fs::exists(sys::toUtf8(live.GetPath())));
    EXPECT_TRUE(fs::exists(privateFolder() / "Sc0001.txt"));
    EXPECT_TRUE(fs::exists(privateFolder() / "Sc01.tmp"));
}

TEST_F(MFileTemp, NamesAreTenCharactersAndFree) {
    MFile::InitTempFolder();
    touch("Sc0001.tmp");
    const std::regex shape("Sc[0-9]{4}\\.tmp");
    for (int i = 0; i < 500; ++i) {
        std::u16string name;
        MFile::MakeTempName(name);
        const std::string text = sys::toUtf8(name);
        ASSERT_TRUE(std::regex_match(text, shape)) << text;
        EXPECT_NE(text, "Sc0000.tmp");
        EXPECT_NE(text, "Sc0001.tmp");
    }
}

TEST_F(MFileTemp, ATemporaryFileIsExclusiveNeverWrittenThroughAndGoneAfterClose) {
    MFile::InitTempFolder();
    MFile f;
    // Sharing is asked for on purpose: a temporary file drops the flag, and the second open below
    // fails with cause 11 even though it asks for sharing too.
    f.CreateTemp(4, MFile::kHeaderMode | MFile::kShared, 2);
    EXPECT_TRUE(f.IsTemporary());
    EXPECT_FALSE(f.IsShared());
    EXPECT_FALSE(f.IsWriteThrough());
    f.SetWriteThrough(true);
    EXPECT_FALSE(f.IsWriteThrough());
    const std::string path = sys::toUtf8(f.GetPath());
    EXPECT_EQ(path.rfind(privateFolder().string() + "/Sc", 0), 0u) << path;
    // The size is 12 bytes of prefix plus the header of 2.
    EXPECT_EQ(fs::file_size(path), 14u);  // prefix flushed at creation

    {
        testing_support::ScopedRetrySettings none(0, false);
        MFile other;
        EXPECT_EQ(causeOf([&] { other.OpenPath(f.GetPath(), 4, MFile::kHeaderMode | MFile::kShared, 2); }), 11);
    }

    f.WriteRecord("abcd", 1);
    f.Close();
    EXPECT_FALSE(fs::exists(path));
}

// The object that held a temporary file opens a named one as any other.
TEST_F(MFileTemp, AFileOpenedAfterATemporaryOneIsNeitherTemporaryNorDeleted) {
    MFile::InitTempFolder();
    MFile f;
    f.CreateTemp(4);
    const std::string temp = sys::toUtf8(f.GetPath());
    const std::u16string named = sys::fromUtf8((dir.path() / "Kupci.dat").string());
    // There is no Close before this call: opening the named file must itself end the temporary one
    // and delete it, and must not carry its delete-on-close over.
    f.OpenPath(named, 4, MFile::kHeaderMode | MFile::kShared);
    EXPECT_FALSE(fs::exists(temp));
    EXPECT_FALSE(f.IsTemporary());
    EXPECT_TRUE(f.IsShared());
    f.WriteRecord("abcd", 1);
    f.Close();
    // A prefix of 12 bytes and one record of 4.
    EXPECT_EQ(fs::file_size(sys::toUtf8(named)), 16u);
}

TEST_F(MFileTemp, NoFreeNameIsDirectoryFull) {
    MFile::InitTempFolder();
    // Numbers run from 1 to 9999, as 0000 is not used, so this takes every name. It has to follow
    // InitTempFolder, which would sweep these unheld files away.
    for (int k = 1; k <= 9999; ++k) {
        char name[16];
        snprintf(name, sizeof name, "Sc%04d.tmp", k);
        std::ofstream(privateFolder() / name);
    }
    std::u16string name;
    EXPECT_EQ(causeOf([&] { MFile::MakeTempName(name); }), 8);
    MFile f;
    EXPECT_EQ(causeOf([&] { f.CreateTemp(10); }), 8);
    EXPECT_FALSE(f.IsOpen());
}

// Another process's sweep (InitTempFolder) running between the creation of a
// temporary file and its share lock must not take the file away.
class SweepBeforeFirstLock final : public sys::FileIoWrapper {
public:
    SweepBeforeFirstLock() : FileIoWrapper(sys::posixFileIo()) {}
    int setLock(int fd, sys::LockType t, int64_t s, int64_t l) override {
        if (!swept) {
            // Set before the sweep so that it runs only once, even if a lock request were to come
            // back here.
            swept = true;
            // The sweep uses the inner implementation directly, so its own file calls do not pass
            // through this wrapper.
            sys::ScopedFileIo plain(inner());
            MFile::InitTempFolder();
        }
        return FileIoWrapper::setLock(fd, t, s, l);
    }

    bool swept = false;
};

TEST_F(MFileTemp, ASweepDuringCreationLeavesTheNewFile) {
    MFile::InitTempFolder();
    SweepBeforeFirstLock sweeping;
    MFile f;
    {
        // Limited to the creation, so the write and close below use the ordinary file calls.
        sys::ScopedFileIo use(sweeping);
        f.CreateTemp(4);
    }
    // Without this, the test would also pass if creation took no lock and the sweep never ran.
    ASSERT_TRUE(sweeping.swept);
    const std::string path = sys::toUtf8(f.GetPath());
    EXPECT_TRUE(fs::exists(path)) << path;
    f.WriteRecord("abcd", 1);
    // One record of 4 bytes and no prefix, since CreateTemp without flags does not use header
    // mode.
    EXPECT_EQ(fs::file_size(path), 4u);
    f.Close();
    EXPECT_FALSE(fs::exists(path));
    for (const auto& entry : fs::directory_iterator(privateFolder()))  // no staging file left
        EXPECT_NE(entry.path().filename().string().rfind(".Sc", 0), 0u) << entry.path();
}

}  // namespace

/*
 * Checks how MFileRef handles come to share one MFile through the process-wide MFileRegistry. An
 * open is matched by folder, name, record size, flags and header size: an equal key adds a user to
 * the existing entry, while a different one gets an MFile of its own, which can then collide on
 * disk with the first. The tests compare entry, user and text counts after opens, closes and
 * failed opens, so handles left from an earlier step would spoil them.
 */
#include "foundation/mlib/MFileRegistry.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "foundation/mlib/MFileException.h"
#include "platform/sys/prompts.h"
#include "tests/foundation/mlib/ScopedRetrySettings.h"
#include "tests/support/TempDir.h"

namespace {

using MLib::MFile;
using MLib::MFileRef;
using MLib::MFileRegistry;

constexpr int kHdrShared = MFile::kHeaderMode | MFile::kShared;

class MFileRegistryTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // With no retries and no question, a sharing conflict throws at once instead of pausing first.
    testing_support::ScopedRetrySettings noRetries{0, false};
};

TEST_F(MFileRegistryTest, SecondOpenOfOneKeySharesTheFile) {
    // The record size row drops kHeaderMode because a header-mode file remembers its record size:
    // asking for 8 where a stored 16 would end in kRecordSizeMismatch, not in a second entry.
    struct Case {
        const char* what;
        bool trailingSeparator;
        int recordSize, flags, headerSize;
        bool sameFile;
    } cases[] = {
        {"same key", true, 16, kHdrShared, 4, true},
        {"folder without its separator", false, 16, kHdrShared, 4, true},
        {"other record size (plain)", true, 8, MFile::kShared, 0, false},
        {"other flags (plain)", true, 16, MFile::kShared, 0, false},
        {"other header size", true, 16, kHdrShared, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Declared inside the loop so that both close at the end of a turn; entries kept from
        // earlier rows would add to the 1 or 2 expected below.
        MFileRef a, b;
        a.Open(dir.folder().c_str(), u"T.dat", 16, kHdrShared, 4);
        std::u16string folder = dir.folder();
        if (!c.trailingSeparator)
            folder.pop_back();
        b.Open(folder.c_str(), u"T.dat", c.recordSize, c.flags, c.headerSize);
        EXPECT_EQ(a.File() == b.File(), c.sameFile);
        EXPECT_EQ(a.GetUserCount(), c.sameFile ? 2 : 1);
        EXPECT_EQ(MFileRegistry::Instance().EntryCount(), c.sameFile ? 1u : 2u);
    }
    EXPECT_FALSE(MFileRegistry::Exists());  // freed with its last entry
}

TEST_F(MFileRegistryTest, ClosingOneHandleLeavesTheOtherWorking) {
    MFileRef a, b;
    a.Open(dir.folder().c_str(), u"T.dat", 4, kHdrShared, 0);
    b.Open(dir.folder().c_str(), u"T.dat", 4, kHdrShared, 0);
    a.Close();
    EXPECT_FALSE(a.IsOpen());
    EXPECT_EQ(b.GetUserCount(), 1);
    const int32_t v = 42;
    b.WriteRecord(&v, 1);
    int32_t back = 0;
    b.ReadRecord(&back, 1);
    EXPECT_EQ(back, 42);
    b.Close();
    EXPECT_TRUE(MFileRegistry::Instance().Empty());
}

TEST_F(MFileRegistryTest, FolderDifferingInCaseIsAnotherEntryAndMeetsTheExclusiveOpen) {
    std::filesystem::create_directory(dir.path() / "Data");
    // Both spellings reach the same X.dat, which needs a file system that tells Data from DATA. If
    // the registry ignored case, b would join a's entry and no conflict would arise; as two
    // entries, the second MFile runs into the first one's exclusive open.
    std::filesystem::create_symlink(dir.path() / "Data", dir.path() / "DATA");
    MFileRef a, b;
    a.Open((dir.folder() + u"Data").c_str(), u"X.dat", 4, MFile::kHeaderMode, 0);
    try {
        b.Open((dir.folder() + u"DATA").c_str(), u"X.dat", 4, MFile::kHeaderMode, 0);
        FAIL() << "second exclusive open succeeded";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Cause(), MLib::kSharingViolation);
    }
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(MFileRegistry::Instance().EntryCount(), 1u);
}

// Folder and name texts are held once with a use per open: the folder of
// two files stays while either is open, so a key reopened later still finds
// its entry.
TEST_F(MFileRegistryTest, InternedTextsLiveWhileAnyOpenUsesThem) {
    MFileRegistry& registry = MFileRegistry::Instance();
    MFileRef a, b, c;
    a.Open(dir.folder().c_str(), u"A.dat", 4, kHdrShared, 0);
    b.Open(dir.folder().c_str(), u"B.dat", 4, kHdrShared, 0);
    c.Open(dir.folder().c_str(), u"A.dat", 4, kHdrShared, 0);
    EXPECT_EQ(registry.EntryCount(), 2u);
    EXPECT_EQ(registry.InternedCount(), 3u);  // one folder, two names

    // A.dat still has c as its user, so only B.dat's entry goes. The texts drop from three to two:
    // the shared folder and the name A.dat.
    a.Close();
    b.Close();
    EXPECT_EQ(registry.EntryCount(), 1u);
    EXPECT_EQ(registry.InternedCount(), 2u);

    MFileRef d;
    d.Open(dir.folder().c_str(), u"A.dat", 4, kHdrShared, 0);
    EXPECT_EQ(d.File(), c.File());
    EXPECT_EQ(d.GetUserCount(), 2);
    EXPECT_EQ(registry.EntryCount(), 1u);
}

TEST_F(MFileRegistryTest, FailedOpenLeavesNoEntryNorString) {
    {
        // This open stores record size 8 in the new file. The block then closes it, so the zero
        // counts at the end depend on b's failed open alone.
        MFileRef a;
        a.Open(dir.folder().c_str(), u"R.dat", 8, kHdrShared, 0);
    }
    MFileRef keep;  // keeps the registry alive to look into it
    MFileRef b;
    try {
        b.Open(dir.folder().c_str(), u"R.dat", 12, kHdrShared, 0);
        FAIL() << "open with another record size succeeded";
    } catch (const MLib::MFileException& e) {
        EXPECT_EQ(e.Cause(), MLib::kRecordSizeMismatch);
    }
    EXPECT_FALSE(b.IsOpen());
    EXPECT_EQ(b.GetUserCount(), 0);
    EXPECT_TRUE(MFileRegistry::Instance().Empty());
    EXPECT_EQ(MFileRegistry::Instance().InternedCount(), 0u);
}

TEST_F(MFileRegistryTest, OpenOnAnOpenHandleIsALogicError) {
    MFileRef a;
    a.Open(dir.folder().c_str(), u"T.dat", 4, kHdrShared, 0);
    // The refused call must not disturb the handle: it keeps T.dat with its single user.
    EXPECT_THROW(a.Open(dir.folder().c_str(), u"U.dat", 4, kHdrShared, 0), std::logic_error);
    EXPECT_EQ(a.GetUserCount(), 1);
}

TEST_F(MFileRegistryTest, RegistryIsMadeAgainAfterItWasFreed) {
    { MFileRef a; }
    EXPECT_FALSE(MFileRegistry::Exists());
    MFileRef b;
    b.OpenPath(dir.file("P.dat"), 4, kHdrShared, 0);
    EXPECT_TRUE(b.IsOpen());
    EXPECT_EQ(b.File()->GetPath(), dir.file("P.dat"));
}

}  // namespace

/*
 * Checks the users file byte by byte, together with the CUser object that reads and writes it. A
 * test builds the file, opens it, moves records through the one working record that Record()
 * exposes, and compares that record or the raw bytes from FileBytes. The file is a 12-byte header
 * followed by records of 101 bytes numbered from 1, so RecordAt(n) is 12 + (n - 1) * 101. The
 * later tests cover the login at start-up and the callbacks a host installs through Scoped runner
 * objects.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "foundation/users/LoginLogic.h"
#include "tests/foundation/users/UsersFixture.h"

using namespace users;
using testing_support::UsersFixture;

namespace {

using CUserFile = UsersFixture;

// Goes through memcpy because the offset need not be aligned for an int32_t. The bytes are taken
// in host order, so the expected numbers hold on a little-endian machine. The caller keeps at + 4
// within the vector.
int32_t Le32(const std::vector<unsigned char>& b, size_t at) {
    int32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

TEST_F(CUserFile, LayoutPrefixRecordsRightsAndMode) {
    WriteUsers({{u"Ana", u"", {0}}, {u"Bojan", u"", {319}}});
    const auto b = FileBytes();
    ASSERT_EQ(b.size(), 12u + 2 * 101);
    // The header holds the record count, the record size and a zero.
    EXPECT_EQ(Le32(b, 0), 2);
    EXPECT_EQ(Le32(b, 4), 101);
    EXPECT_EQ(Le32(b, 8), 0);
    EXPECT_EQ(RecordAt(2), 113u);
    // Right n sits in byte 40 + n / 8, bit n % 8: right 319 gives 40 + 39 = 79 and 319 - 312 = 7,
    // hence 0x80.
    EXPECT_EQ(b[RecordAt(1) + 40], 0x01) << "right 0 = byte 40 bit 0";
    EXPECT_EQ(b[RecordAt(2) + 79], 0x80) << "right 319 = byte 79 bit 7";
    struct stat st{};
    ASSERT_EQ(::stat(UsersPath().c_str(), &st), 0);
    // The mask drops the file type bits; what remains is read and write for the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(CUserFile, NameAndExtraAreScrambledUpToByte19) {
    // The first name fills bytes 0 to 19 exactly, so its terminator lands on byte 20, just past
    // the scrambled range. The three letters of the second name leave the terminator inside it.
    WriteUsers({{u"ABCDEFGHIJKLMNOPQRST"}, {u"Ana"}});
    // The extra text of record 2, written through the working record.
    user.OpenFile();
    user.ReadRecord(2);
    std::memcpy(user.Record().extra, "xyz", 4);
    user.Record().extra[20] = 0x55;
    user.WriteRecord(2);
    // Callers go on using the working record after a write, so the scrambling may show in the file
    // but not here.
    EXPECT_STREQ(user.Record().extra, "xyz") << "the working record stays in clear";
    user.CloseFile();

    const auto b = FileBytes();
    const size_t r1 = RecordAt(1), r2 = RecordAt(2);
    EXPECT_EQ(b[r1 + 4], uint8_t('A' - kScrambleOffset));
    EXPECT_EQ(b[r1 + 4 + 19], uint8_t('T' - kScrambleOffset));
    EXPECT_EQ(b[r1 + 4 + 20], 0) << "a 20-byte name keeps its terminator in clear";
    EXPECT_EQ(b[r2 + 4 + 3], uint8_t(0 - kScrambleOffset)) << "a shorter name's terminator is scrambled";
    EXPECT_EQ(b[r2 + 80], uint8_t('x' - kScrambleOffset));
    EXPECT_EQ(b[r2 + 80 + 3], uint8_t(0 - kScrambleOffset));
    EXPECT_EQ(b[r2 + 100], 0x55) << "the last byte is carried unchanged";

    user.OpenFile();
    user.ReadRecord(1);
    EXPECT_EQ(NameOf(user.Record()), u"ABCDEFGHIJKLMNOPQRST");
    user.ReadRecord(2);
    EXPECT_EQ(NameOf(user.Record()), u"Ana");
    EXPECT_STREQ(user.Record().extra, "xyz");
}

TEST_F(CUserFile, NameWithoutTerminatorIsReadBounded) {
    WriteUsers({{u"Ana"}});
    auto b = FileBytes();
    // All 21 name bytes become non-zero, 20 scrambled and one clear, so no terminator stops the
    // reader. NameOf must end after byte 20, or the password field at +25 would run into the name.
    for (int i = 0; i < 20; ++i) b[RecordAt(1) + 4 + i] = uint8_t('N' - kScrambleOffset);
    b[RecordAt(1) + 24] = 'Z';  // byte 20, stored as is
    WriteFileBytes(b);
    user.OpenFile();
    user.ReadRecord(1);
    EXPECT_EQ(NameOf(user.Record()), std::u16string(20, u'N') + u"Z");
}

TEST_F(CUserFile, NewRecordNextActiveAndCount) {
    struct Case {
        std::vector<bool> deleted;
        int32_t wantNew;
        std::vector<int32_t> wantActive;
        const char* why;
    } cases[] = {
        {{false, true, false, true, false}, 2, {1, 3, 5}, "records 2 and 4 deleted: 2 is reused"},
        {{false, false, false, false, false}, 6, {1, 2, 3, 4, 5}, "none deleted: appended"},
        {{}, 1, {}, "an empty file"},
    };
    for (const auto& c : cases) {
        // Each case starts without a file, and the third case uses the newly opened one as it is.
        std::remove(UsersPath().c_str());
        user.OpenFile();
        for (size_t i = 0; i < c.deleted.size(); ++i) {
            // Clearing first keeps the fields of the previous round out of the next record.
            user.Record() = USCFGREC{};
            std::memcpy(user.Record().name, "u", 2);
            user.Record().deleted = c.deleted[i] ? 1 : 0;
            user.WriteRecord(int32_t(i + 1));
        }
        std::vector<int32_t> active;
        // After Rewind, NextActive hands out one record number per call until it returns false.
        // With records 2 and 4 deleted that gives 1, 3, 5.
        user.Rewind();
        for (int32_t n; user.NextActive(n);) active.push_back(n);
        EXPECT_EQ(active, c.wantActive) << c.why;
        EXPECT_EQ(user.CountActive(), int32_t(c.wantActive.size())) << c.why;

        // The working record is filled to show what NewRecord takes over: the name and the last
        // extra byte stay, while the password, the rights, the start of extra and the non-zero
        // deleted mark are cleared. Otherwise a new user would begin with someone's rights or
        // password.
        user.Record() = USCFGREC{};
        std::memcpy(user.Record().name, "Nova", 5);
        std::memcpy(user.Record().password, "pw", 3);
        user.SetRight(7);
        user.Record().extra[0] = 'e';
        user.Record().extra[20] = 0x42;
        user.Record().deleted = 5;
        EXPECT_EQ(user.NewRecord(), c.wantNew) << c.why;
        user.ReadRecord(c.wantNew);
        const USCFGREC& r = user.Record();
        EXPECT_EQ(r.deleted, 0) << c.why;
        EXPECT_STREQ(r.name, "Nova") << c.why;
        EXPECT_FALSE(HasPassword(r)) << c.why;
        EXPECT_FALSE(user.RecordHasRight(7)) << c.why;
        EXPECT_EQ(r.extra[0], 0) << c.why;
        EXPECT_EQ(uint8_t(r.extra[20]), 0x42) << c.why << ": the last byte is kept";
        user.CloseFile();
    }
}

TEST_F(CUserFile, DeletedRecordKeepsItsDataAndReadZeroChangesNothing) {
    WriteUsers({{u"Ana"}, {u"Bojan", u"tajna", {5, 200}, true}});
    user.OpenFile();
    user.ReadRecord(2);
    EXPECT_NE(user.Record().deleted, 0);
    EXPECT_EQ(NameOf(user.Record()), u"Bojan");
    EXPECT_TRUE(PasswordFieldMatches(user.Record().password, *UserPasswordTransform(u"tajna")));
    EXPECT_TRUE(user.RecordHasRight(200));
    const USCFGREC before = user.Record();
    // Number 0 means no record, so neither call may touch the working record or add to the file.
    user.ReadRecord(0);
    user.WriteRecord(0);
    EXPECT_EQ(0, std::memcmp(&before, &user.Record(), sizeof before));
    EXPECT_EQ(user.GetRecordCount(), 2);
    user.CloseFile();
    // GetUserName is called with the file closed and has to leave it closed, without losing an
    // edit under way in the working record. A deleted record gives an empty name although the name
    // is still stored.
    std::memcpy(user.Record().name, "edit", 5);
    EXPECT_EQ(user.GetUserName(2), u"") << "deleted";
    EXPECT_EQ(user.GetUserName(1), u"Ana");
    EXPECT_STREQ(user.Record().name, "edit") << "the working record is kept";
    EXPECT_FALSE(user.IsFileOpen());
}

TEST_F(CUserFile, RightsSetAndClear) {
    user.SetRight(0);
    user.SetRight(319);
    user.SetRight(320);  // outside: ignored
    // Valid rights run from 0 to 319, and a number outside, on either side, reads as not granted.
    // HasRight asks about the logged-in user instead of the working record, so it stays false
    // below even though right 319 is set.
    EXPECT_TRUE(user.RecordHasRight(0));
    EXPECT_TRUE(user.RecordHasRight(319));
    EXPECT_FALSE(user.RecordHasRight(320));
    EXPECT_FALSE(user.RecordHasRight(-1));
    user.ClearRight(0);
    EXPECT_FALSE(user.RecordHasRight(0));
    EXPECT_FALSE(user.HasRight(319)) << "nobody is logged in";
}

TEST_F(CUserFile, InitOnAnEmptyFileMakesTheAdministrator) {
    user.Init();
    EXPECT_EQ(user.GetLoggedInNo(), 1);
    EXPECT_EQ(user.GetLoggedInName(), u"Administrator");
    EXPECT_TRUE(user.HasRight(0));
    EXPECT_TRUE(user.HasRight(319));
    EXPECT_FALSE(user.IsFileOpen());
    EXPECT_EQ(user.Login(), 1) << "the automatic login, once";
    int shown = 0;
    // The counter is installed after the first Login, so the one call it sees belongs to the
    // second. As this runner tries nothing, user 1 stays logged in.
    const ScopedLoginRunner counting([&](CUser&) { ++shown; });
    EXPECT_EQ(user.Login(), 1);
    EXPECT_EQ(shown, 1);
}

TEST_F(CUserFile, InitLogsInOnlyALoneUserWithoutPassword) {
    struct Case { std::vector<testing_support::UserSpec> specs; int32_t want; } cases[] = {
        {{{u"Admin"}}, 1},
        {{{u"Admin", u"x"}}, 0},
        {{{u"Admin"}, {u"Ana"}}, 0},
        {{{u"Admin", u"", {}, true}, {u"Ana", u"x"}}, 0},  // a deleted record 1 is nobody
    };
    for (const auto& c : cases) {
        std::remove(UsersPath().c_str());
        // A separate object for each case, so no login carries over from the case before.
        CUser fresh;
        // A case needs one or two users: with any number other than one, specs[1] is read.
        if (c.specs.size() == 1) WriteUsers({c.specs[0]});
        else WriteUsers({c.specs[0], c.specs[1]});
        fresh.Init();
        EXPECT_EQ(fresh.GetLoggedInNo(), c.want);
        EXPECT_EQ(fresh.AutoLogin(), c.want == 1);
    }
}

TEST_F(CUserFile, HostHooks) {
    WriteUsers({{u"Admin", u"", {CUser::kRightUserList}}, {u"Ana"}});
    user.OpenFile();
    user.SetLoggedInUser(2, true);
    user.CloseFile();
    EXPECT_EQ(user.GetLoggedInName(), u"Ana");
    int lists = 0;
    // The runner is reached only when the logged-in user holds right 317, and it finds the file
    // open. ShowUserList was called with the file closed and leaves it closed again.
    const ScopedUserListRunner list([&](CUser& u) { ++lists; EXPECT_TRUE(u.IsFileOpen()); });
    user.ShowUserList();
    EXPECT_EQ(lists, 0) << "Ana lacks right 317";
    user.OpenFile();
    user.SetLoggedInUser(1, true);
    user.CloseFile();
    user.ShowUserList();
    EXPECT_EQ(lists, 1);
    EXPECT_FALSE(user.IsFileOpen());

    int32_t changed = 0;
    const ScopedChangePasswordRunner change([&](CUser&, int32_t n) { changed = n; });
    user.ChangeOwnPassword();
    EXPECT_EQ(changed, 1);

    // Captions come in as cp1250, where 0x8A is Š, and are handed out as UTF-16. A null caption
    // reads as empty text.
    user.SetExtraButton(nullptr, "Dodatno \x8A");
    EXPECT_EQ(user.ExtraButtonCaption(), u"Dodatno Š");
    user.SetExtraButton(nullptr, nullptr);
    EXPECT_EQ(user.ExtraButtonCaption(), u"");
    // CUser keeps the pointer and not a copy, so the table has to outlive its use; static storage
    // sees to that.
    static const UserRightsEntry tree[] = {{0, 1, "Kasa"}, {1, 2, "Storno"}};
    user.SetRightsTable(tree, 2);
    EXPECT_EQ(user.RightsTable(), tree);
    EXPECT_EQ(user.RightsTableLength(), 2);
}

}  // namespace

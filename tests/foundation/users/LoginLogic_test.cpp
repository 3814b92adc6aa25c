/*
 * Runs the login and the password change without their dialogs. ScriptedLogin installs a runner
 * that CUser::Login calls with the file open; it feeds scripted tries to a LoginAttempt and keeps
 * the outcomes, while Login returns the record number of whoever is logged in afterwards, or 0.
 * The password tests log a user in directly, drive a PasswordChange and compare the file's bytes
 * from before and after. Both groups share one fixture with four records and a master password
 * served by a setting reader.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/users/LoginLogic.h"
#include "foundation/users/MasterPassword.h"
#include "platform/sys/utf.h"
#include "tests/foundation/users/UsersFixture.h"
#include "tests/support/Hex.h"

using namespace users;
using testing_support::UsersFixture;

namespace {

constexpr char16_t kMaster[] = u"Glavna12";

// Puts a password into the form the setting holds: transformed first, then written as hex digits
// in UTF-16.
std::u16string HexOf(std::u16string_view password) {
    return sys::fromUtf8(testing_support::toHex(*UserPasswordTransform(password)));
}

struct Try { int32_t record; const char16_t* password; };

// The login dialog as a script: each try in turn until one logs in or the
// third failure closes it; running out of tries is Cancel.
struct ScriptedLogin {
    std::vector<Try> tries;
    std::vector<LoginAttempt::Outcome> outcomes;
    std::vector<UserChoice> shown;
    int failures = 0;
    explicit ScriptedLogin(std::vector<Try> t) : tries(std::move(t)) {}
    // The callback captures this, so the object must stay where it was built. As the last member
    // the runner is set up after the vectors it writes to, and goes before them on destruction.
    ScopedLoginRunner runner{[this](CUser& u) {
        EXPECT_TRUE(u.IsFileOpen());
        // Taken before the first try, so the list is known even when the script has no tries.
        shown = ActiveUsers(u);
        LoginAttempt attempt(u);
        for (const Try& t : tries) {
            outcomes.push_back(attempt.Try(t.record, t.password));
            failures = attempt.Failures();
            // LoggedIn and GiveUp both end the script; the tries after them are not made.
            if (outcomes.back() != LoginAttempt::Outcome::Retry)
                break;
        }
    }};
};

// Four records for the different cases: the Administrator with a password, Ana without one, a
// deleted user, and Bojan with a password. No right is given to two of them, so a granted right
// tells whose record it came from.
class Login : public UsersFixture {
protected:
    void SetUp() override {
        UsersFixture::SetUp();
        WriteUsers({{u"Administrator", u"admin", {1, 2}},
                    {u"Ana", u"", {3}},
                    {u"Obrisan", u"", {}, true},
                    {u"Bojan", u"Lozinka", {4}}});
    }
    // Answers any setting name with the transformed master password. A test that wants another
    // value installs its own reader over this one.
    ScopedSettingReader master{[](const std::u16string&) { return HexOf(kMaster); }};
};

TEST_F(Login, Outcomes) {
    using O = LoginAttempt::Outcome;
    struct Case {
        std::vector<Try> tries;
        std::optional<std::u16string> masterSetting;  // none: the test's own
        int32_t want;
        std::vector<O> outcomes;
        const char* why;
    } cases[] = {
        {{{2, u""}}, {}, 2, {O::LoggedIn}, "no password and empty input"},
        {{{4, u"Lozinka"}}, {}, 4, {O::LoggedIn}, "the right password"},
        {{{4, u"x"}}, {}, 0, {O::Retry}, "a wrong password, then Cancel"},
        {{{4, u"x"}, {4, u"Lozinka"}}, {}, 4, {O::Retry, O::LoggedIn}, "the second try"},
        {{{4, u"x"}, {4, u"y"}, {4, u"z"}, {4, u"Lozinka"}}, {}, 0, {O::Retry, O::Retry, O::GiveUp}, "three failures close"},
        {{{2, u"x"}}, {}, 0, {O::Retry}, "a password where none is set"},
        {{{1, kMaster}}, {}, 1, {O::LoggedIn}, "master password with record 1"},
        {{{4, kMaster}}, {}, 0, {O::Retry}, "master password with another user"},
        {{{1, kMaster}}, u"", 0, {O::Retry}, "master password switched off"},
        {{}, {}, 0, {}, "Cancel"},
        {{{0, u""}}, {}, 0, {O::Retry}, "nothing selected"},
        {{{3, u""}}, {}, 0, {O::Retry}, "a deleted record, deleted after the list was shown"},
    };
    for (const auto& c : cases) {
        CUser fresh;
        std::optional<ScopedSettingReader> off;
        // No value in the case leaves the fixture's master password in force, while an empty text
        // is installed as the setting and switches it off. The reader refers to c, so it must not
        // outlive this round.
        if (c.masterSetting) off.emplace([&](const std::u16string&) { return c.masterSetting; });
        ScriptedLogin script(c.tries);
        EXPECT_EQ(fresh.Login(), c.want) << c.why;
        // In the case with three failures the script holds four tries but only three outcomes:
        // GiveUp comes before the right password gets its turn.
        EXPECT_EQ(script.outcomes, c.outcomes) << c.why;
        EXPECT_FALSE(fresh.IsFileOpen()) << c.why;
        // A failed login may leave nothing behind. The attempts dealt with records that carry
        // rights, yet all of the rights must still read as not granted.
        if (c.want == 0) {
            for (int b = 0; b < kRightCount; ++b)
                ASSERT_FALSE(fresh.HasRight(b)) << c.why << ": right " << b;
            EXPECT_EQ(fresh.GetLoggedInName(), u"") << c.why;
        }
    }
}

TEST_F(Login, ListsActiveUsersInRecordOrder) {
    ScriptedLogin script({});
    user.Login();
    // Record 3 is deleted and left out, so Bojan stands at position 2 with record number 4: a
    // position in the list is not a record number.
    ASSERT_EQ(script.shown.size(), 3u);
    EXPECT_EQ(script.shown[0].record, 1);
    EXPECT_EQ(script.shown[1].name, u"Ana");
    EXPECT_EQ(script.shown[2].record, 4);
}

TEST_F(Login, FailedLoginFromTheCommandKeepsThePreviousUser) {
    {
        // The inner block ends the first script's runner before the second one is installed.
        ScriptedLogin first({{4, u"Lozinka"}});
        ASSERT_EQ(user.Login(), 4);
    }
    // Three failures on record 2 bring in Ana's record, which has right 3. The number, name and
    // rights of the logged-in user must be kept apart from the working record, or Bojan would come
    // out with hers.
    ScriptedLogin again({{2, u"x"}, {2, u"x"}, {2, u"x"}});
    EXPECT_EQ(user.Login(), 4);
    EXPECT_EQ(again.failures, 3);
    EXPECT_EQ(user.GetLoggedInName(), u"Bojan");
    EXPECT_TRUE(user.HasRight(4));
    EXPECT_FALSE(user.HasRight(3)) << "not the rights of the record read last";
}

TEST_F(Login, EmptyFileShowsAnEmptyList) {
    // Removes the file that SetUp wrote. Login then has nobody to offer, and the try on record 0
    // counts as a plain failure.
    std::remove(UsersPath().c_str());
    ScriptedLogin script({{0, u""}});
    EXPECT_EQ(user.Login(), 0);
    EXPECT_TRUE(script.shown.empty());
}

using ChangePassword = Login;

TEST_F(ChangePassword, WhenTheOldPasswordIsAsked) {
    struct Case { int32_t loggedIn; std::initializer_list<int> rights; int32_t record; bool asks; const char* why; } cases[] = {
        {4, {}, 2, false, "the record has no password"},
        {4, {}, 1, true, "another's password, no right 318"},
        {2, {CUser::kRightChangeOthersPassword}, 4, false, "right 318 on another user"},
        {4, {CUser::kRightChangeOthersPassword}, 4, true, "right 318, own record"},
        {2, {CUser::kRightChangeOthersPassword}, 1, true, "right 318, the Administrator"},
    };
    for (const auto& c : cases) {
        // The rights under test go to both Ana and Bojan, so whichever of them logs in holds them.
        // X only keeps Bojan at number 4.
        WriteUsers({{u"Administrator", u"admin"}, {u"Ana", u"", c.rights}, {u"X"}, {u"Bojan", u"Lozinka", c.rights}});
        user.OpenFile();
        user.SetLoggedInUser(c.loggedIn, true);
        // Built after the login, because the answer depends on who is logged in as well as on the
        // record. Right 318 spares the old password only for another user's record, and not for
        // record 1.
        PasswordChange change(user, c.record);
        EXPECT_EQ(change.AsksOldPassword(), c.asks) << c.why;
        user.CloseFile();
    }
}

TEST_F(ChangePassword, Outcomes) {
    using O = PasswordChange::Outcome;
    struct Case {
        int32_t loggedIn, record;
        const char16_t *oldPw, *newPw, *confirm;
        O want;
        const char* why;
    } cases[] = {
        {4, 4, u"Lozinka", u"Nova", u"Nova", O::Changed, "the own password"},
        {4, 4, u"x", u"Nova", u"Nova", O::WrongOldPassword, "a wrong old password"},
        {1, 4, kMaster, u"Nova", u"Nova", O::Changed, "master as old while record 1 is logged in"},
        {4, 4, kMaster, u"Nova", u"Nova", O::WrongOldPassword, "master while another is logged in"},
        {4, 4, u"Lozinka", u"Nova", u"nova", O::Mismatch, "confirmation differs in case"},
        {4, 4, u"Lozinka", u"", u"", O::Changed, "an empty new password"},
        {4, 4, u"Lozinka", u"abcdefghijklmno", u"abcdefghijklmno", O::TooLong, "15 characters"},
    };
    for (const auto& c : cases) {
        // Writes the file anew, since a Changed case would otherwise leave its new password to the
        // next one.
        SetUp();
        user.OpenFile();
        user.SetLoggedInUser(c.loggedIn, true);
        const auto before = FileBytes();
        PasswordChange change(user, c.record);
        EXPECT_EQ(change.Title(), u"Promena lozinke - Bojan");
        // Whether the master password passes as the old one hangs on who is logged in, not on
        // whose password changes: the same text works for user 1 and fails for user 4. A new
        // password may have 14 characters at most, as the field of 15 bytes also holds the
        // terminator.
        EXPECT_EQ(change.Submit(c.oldPw, c.newPw, c.confirm), c.want) << c.why;
        user.CloseFile();
        const auto after = FileBytes();
        if (c.want != O::Changed) {
            EXPECT_EQ(before, after) << c.why << ": nothing written";
            continue;
        }
        // Only the password field (+25, 15 bytes) of the record changed.
        const size_t at = RecordAt(c.record) + 25;
        for (size_t i = 0; i < after.size(); ++i) {
            if (i < at || i >= at + 15) {
                ASSERT_EQ(before[i], after[i]) << c.why << " byte " << i;
            }
        }
        const std::string want = *UserPasswordTransform(c.newPw);
        // One byte more than the text, so the terminator is compared too. For an empty password
        // that single byte is the whole check, and HasPassword must turn false.
        EXPECT_EQ(0, std::memcmp(after.data() + at, want.c_str(), want.size() + 1)) << c.why;
        user.OpenFile();
        user.ReadRecord(c.record);
        EXPECT_EQ(HasPassword(user.Record()), !want.empty()) << c.why;
        user.CloseFile();
    }
}

}  // namespace

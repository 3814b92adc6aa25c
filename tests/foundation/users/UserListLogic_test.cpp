/*
 * Tests the user list and the rights tree as logic without windows. UserListLogic works on an open
 * CUser: its step methods say whether to go on, ask, refuse or do nothing, while AddNew, Rename
 * and Delete change the file. RightsLogic turns the host's flat rights table into a tree for one
 * record; checking a node changes the working record, and the file follows only on Save. Both go
 * through the working record of the same CUser, so the tests look for results there or compare the
 * file's bytes from before and after.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include "foundation/mlib/Cp1250.h"
#include "foundation/users/RightsLogic.h"
#include "foundation/users/UserListLogic.h"
#include "tests/foundation/users/UsersFixture.h"

using namespace users;
using testing_support::UsersFixture;
using Kind = UserListLogic::Step::Kind;

namespace {

// An entry is a level, a right and a cp1250 caption; the tests use the position in the table as
// the node index. Captions are split after a hex escape because the escape takes in every hex
// digit that follows: \x9A directly before "avanja" would be read as \x9Aa.
const UserRightsEntry kTable[] = {
    {0, 10, "Prodaja"},        // 0
    {1, 11, "Ra\xE8" "uni"},         // 1
    {2, 12, "Storno"},         // 2
    {1, 13, "Izve\x9A" "taji"},      // 3
    {0, 20, "Pode\x9A" "avanja"},    // 4
    {2, 21, "Kasni"},          // 5: under the latest level-1 entry, node 3
    {0, 400, "Bez prava"},     // 6: outside 0..319
    {1, 22, "Pod bez prava"},  // 7
    {5, 23, "Preskok"},        // 8: level 4 never seen
};

// Positions where two equally long files differ.
std::vector<size_t> ChangedBytes(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    // A difference in length fails the test without stopping it, so the loop below keeps to the
    // shorter of the two.
    EXPECT_EQ(a.size(), b.size());
    std::vector<size_t> out;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}

// Serves as the extra button's callback. The limit of 21 counts the terminator, so at most 20
// characters of text reach the field.
void Stamp(char* extra, const char* name) {
    std::snprintf(extra, 21, "x:%s", name);
}

class UserListLogicTest : public UsersFixture {
protected:
    void SetUp() override {
        UsersFixture::SetUp();
        // Records 3 and 5 are deleted, which leaves three users to list and two places for AddNew
        // to reuse. The file stays open for the tests, since the logic classes work through it.
        WriteUsers({{u"Administrator", u"admin", {317, 318, 319}},
                    {u"Ana", u"", {317}},
                    {u"Obrisan", u"", {}, true},
                    {u"Bojan", u"Lozinka", {5}},
                    {u"Obrisan2", u"", {}, true}});
        user.OpenFile();
    }
    void LogIn(int32_t n) { user.SetLoggedInUser(n, true); }
};

TEST_F(UserListLogicTest, ButtonStates) {
    struct Case {
        int32_t loggedIn;
        bool table, extra;
        bool rightsShown, passwordEnabled, rightsEnabled, extraShown;
    } cases[] = {
        {1, false, false, false, true, true, false},
        {1, true, true, true, true, true, true},
        {2, true, false, true, false, false, false},
        {4, false, true, false, false, false, true},
    };
    for (const auto& c : cases) {
        LogIn(c.loggedIn);
        user.SetRightsTable(c.table ? kTable : nullptr, c.table ? 9 : 0);
        user.SetExtraButton(c.extra ? Stamp : nullptr, c.extra ? "Kartica \x8A" : nullptr);
        // In these cases the table alone decides whether the rights button is shown, and the
        // callback whether the extra one is. What is enabled follows the user: record 1 holds
        // rights 317 to 319, Ana only 317 and Bojan none of them, so only record 1 gets both
        // buttons enabled.
        const auto b = UserListLogic(user).ButtonStates();
        const auto why = ::testing::Message() << "logged in " << c.loggedIn << " table " << c.table << " extra " << c.extra;
        EXPECT_EQ(b.rightsShown, c.rightsShown) << why;
        EXPECT_EQ(b.passwordEnabled, c.passwordEnabled) << why;
        EXPECT_EQ(b.rightsEnabled, c.rightsEnabled) << why;
        EXPECT_EQ(b.extraShown, c.extraShown) << why;
        EXPECT_EQ(b.extraCaption, c.extra ? u"Kartica Š" : u"") << why;
    }
}

TEST_F(UserListLogicTest, ListsActiveUsersAndNewTakesTheFirstDeletedRecord) {
    UserListLogic list(user);
    ASSERT_EQ(list.Items().size(), 3u);
    EXPECT_EQ(list.Items()[1].record, 2);
    EXPECT_EQ(list.Items()[2].name, u"Bojan");

    // AddNew returns the position of the new item, which goes to the end whatever its record
    // number: record 3 lands at position 3, behind Bojan's record 4.
    EXPECT_EQ(list.AddNew(), 3u);
    EXPECT_EQ(list.Items()[3].record, 3);
    EXPECT_EQ(list.Items()[3].name, u"Novi");
    EXPECT_EQ(list.AddNew(), 4u);
    EXPECT_EQ(list.Items()[4].record, 5);
    EXPECT_EQ(list.AddNew(), 5u);
    EXPECT_EQ(list.Items()[5].record, 6) << "appended once no record is deleted";

    user.ReadRecord(3);
    EXPECT_EQ(user.Record().deleted, 0);
    EXPECT_EQ(NameOf(user.Record()), u"Novi");
    EXPECT_FALSE(HasPassword(user.Record()));
    for (int b = 0; b < kRightCount; ++b)
        ASSERT_FALSE(user.RecordHasRight(b)) << b;
    // Fill builds the list again and must find the same six: 1, 2 and 4 from the start, then 3, 5
    // and 6.
    list.Fill();
    EXPECT_EQ(list.Items().size(), 6u);
}

TEST_F(UserListLogicTest, Rename) {
    struct Case {
        int32_t record;
        const char16_t* text;
        std::optional<std::u16string> shown;  // none: the item keeps its text
        const char16_t* stored;
    } cases[] = {
        {1, u"Šef", std::nullopt, u"Administrator"},
        {0, u"Niko", std::nullopt, nullptr},
        {2, u"", std::nullopt, u"Ana"},
        {2, u"Đorđe Čučković", u"Đorđe Čučković", u"Đorđe Čučković"},
        {4, u"ABCDEFGHIJKLMNOPQRSTUVWXY", u"ABCDEFGHIJKLMNOPQRST", u"ABCDEFGHIJKLMNOPQRST"},
        {4, u"Kratko", u"Kratko", u"Kratko"},  // no tail of the longer name
    };
    // One list serves all rows, so their order matters: the last row shortens the 20-letter name
    // that the row before it stored.
    UserListLogic list(user);
    for (const auto& c : cases) {
        const auto why = ::testing::Message() << c.record << " " << MLib::Utf16ToCp1250(c.text);
        // No value means the rename was refused, as for record 1, for no selection and for an
        // empty name. A text of 25 letters is cut to 20, and the cut form is returned so that the
        // list shows what the file holds.
        EXPECT_EQ(list.Rename(c.record, c.text), c.shown) << why;
        // Record 0 has nothing to read back.
        if (!c.stored)
            continue;
        user.ReadRecord(c.record);
        EXPECT_EQ(NameOf(user.Record()), c.stored) << why;
        EXPECT_EQ(user.Record().name[20], 0) << why;
    }
    EXPECT_EQ(list.Items()[1].name, u"Đorđe Čučković");
    EXPECT_EQ(list.Items()[2].name, u"Kratko");
    user.ReadRecord(4);
    EXPECT_TRUE(PasswordFieldMatches(user.Record().password, *UserPasswordTransform(u"Lozinka")))
        << "a rename keeps the password";
    EXPECT_TRUE(user.RecordHasRight(5));
}

TEST_F(UserListLogicTest, Delete) {
    UserListLogic list(user);
    const auto before = FileBytes();
    struct Case { int32_t record; Kind kind; const char16_t* text; } cases[] = {
        {0, Kind::Nothing, u""},
        {1, Kind::Refuse, u"Administrator ne može biti obrisan"},
        {4, Kind::Ask, u"Brisanje - Bojan"},
    };
    for (const auto& c : cases) {
        // DeleteStep only decides and Delete does the writing. Delete checks for 0 and 1 again by
        // itself, so the Administrator stays even when a caller passes over the step.
        const auto step = list.DeleteStep(c.record);
        EXPECT_EQ(step.kind, c.kind) << c.record;
        EXPECT_EQ(step.text, c.text) << c.record;
    }
    list.Delete(0);
    list.Delete(1);
    EXPECT_EQ(FileBytes(), before) << "asking, refusing and Cancel write nothing";

    list.Delete(4);
    ASSERT_EQ(list.Items().size(), 2u) << "the list is filled again";
    EXPECT_EQ(list.Items()[1].name, u"Ana");
    const auto after = FileBytes();
    // Only the deleted mark at the start of the record changes, at byte 12 + 3 * 101 = 315. Name,
    // password and rights stay behind it.
    EXPECT_EQ(ChangedBytes(before, after), std::vector<size_t>{RecordAt(4)});
    EXPECT_EQ(after[RecordAt(4)], 1);
}

TEST_F(UserListLogicTest, RightsAndExtraSteps) {
    UserListLogic list(user);
    EXPECT_EQ(list.RightsStep(0).kind, Kind::Nothing);
    const auto admin = list.RightsStep(1);
    EXPECT_EQ(admin.kind, Kind::Refuse);
    EXPECT_EQ(admin.text, u"Administrator ima sva prava");
    // Besides answering Go, the step leaves the chosen user in the working record.
    EXPECT_EQ(list.RightsStep(4).kind, Kind::Go);
    EXPECT_EQ(NameOf(user.Record()), u"Bojan");

    const auto before = FileBytes();
    list.Extra(4);
    EXPECT_EQ(FileBytes(), before) << "no callback, nothing written";

    user.SetExtraButton(Stamp, "Extra");
    list.Extra(0);
    EXPECT_EQ(FileBytes(), before);
    // With both a callback and a record, Extra lets the callback fill the field and then writes
    // the record. The file holds the scrambled 'x', and ReadRecord brings back the clear text.
    list.Extra(4);
    const auto b = FileBytes();
    EXPECT_EQ(b[RecordAt(4) + 80], uint8_t('x' - kScrambleOffset)) << "stored scrambled";
    user.ReadRecord(4);
    EXPECT_EQ(FieldText(user.Record().extra), "x:Bojan");
}

class RightsLogicTest : public UserListLogicTest {
protected:
    void SetUp() override {
        UserListLogicTest::SetUp();
        user.SetRightsTable(kTable, static_cast<int32_t>(std::size(kTable)));
    }
};

TEST_F(RightsLogicTest, TreeFromTheTable) {
    user.ReadRecord(4);
    user.SetRight(12);
    user.SetRight(20);
    // The rights are written before the tree is built for this record, since its check marks come
    // from them.
    user.WriteRecord(4);
    RightsLogic rights(user, 4);
    EXPECT_EQ(rights.Title(), u"Prava - Bojan");
    // A parent is the latest entry one level up, even when a top entry came in between: Kasni at
    // level 2 goes under node 3, not node 4. Preskok at level 5 finds no level 4 and becomes a
    // root with parent -1. Right 400 is out of range, so its node gets right -1 and can't be
    // checked.
    struct Want { int32_t right; int parent; bool checked; const char16_t* caption; } want[] = {
        {10, -1, false, u"Prodaja"}, {11, 0, false, u"Računi"},  {12, 1, true, u"Storno"},
        {13, 0, false, u"Izveštaji"}, {20, -1, true, u"Podešavanja"}, {21, 3, false, u"Kasni"},
        {-1, -1, false, u"Bez prava"}, {22, 6, false, u"Pod bez prava"}, {23, -1, false, u"Preskok"},
    };
    ASSERT_EQ(rights.Nodes().size(), std::size(want));
    for (size_t i = 0; i < std::size(want); ++i) {
        const auto& n = rights.Nodes()[i];
        EXPECT_EQ(n.right, want[i].right) << i;
        EXPECT_EQ(n.parent, want[i].parent) << i;
        EXPECT_EQ(n.checked, want[i].checked) << i;
        EXPECT_EQ(n.caption, want[i].caption) << i;
    }
    // Only direct children are listed; Storno hangs below node 1.
    EXPECT_EQ(rights.Nodes()[0].children, (std::vector<int>{1, 3}));
}

TEST_F(RightsLogicTest, Cascade) {
    struct Case {
        std::vector<int> granted;  // before
        int node;
        bool checked;              // the node's new state
        std::vector<int> want;     // rights of the table granted after
        const char* why;
    } cases[] = {
        {{}, 2, true, {10, 11, 12}, "three deep grants its ancestors"},
        {{10, 11, 12, 13}, 0, false, {}, "unchecking a top node clears its branch"},
        {{10, 11, 12, 13, 20}, 1, false, {10, 13, 20}, "unchecking a child leaves the parent"},
        {{10}, 5, true, {10, 13, 21}, "the parent is the latest entry of the level above"},
        {{}, 7, true, {22}, "a parent without a check box is passed over"},
    };
    const int tableRights[] = {10, 11, 12, 13, 20, 21, 22, 23};
    for (const auto& c : cases) {
        user.ReadRecord(4);
        // The file is shared by all cases, so each one first clears the table's rights and sets
        // its own. Right 5 is not in the table and must come through untouched.
        for (int r : tableRights)
            user.ClearRight(r);
        for (int r : c.granted)
            user.SetRight(r);
        user.WriteRecord(4);
        RightsLogic rights(user, 4);
        // Checking works upwards and unchecking downwards. Node 5 grants 21, then 13 from its
        // parent and 10 above that; unchecking node 1 takes away 11 and 12 and leaves 10, 13 and
        // 20.
        rights.SetChecked(c.node, c.checked);
        std::vector<int> got;
        for (int r : tableRights)
            if (user.RecordHasRight(r))
                got.push_back(r);
        EXPECT_EQ(got, c.want) << c.why;
        // The check marks and the rights bits hold the same state twice and must agree after a
        // cascade. The node with right -1 has no bit and has to stay unchecked.
        for (const auto& n : rights.Nodes())
            EXPECT_EQ(n.checked, n.right >= 0 && user.RecordHasRight(n.right)) << c.why << ": node of right " << n.right;
        EXPECT_TRUE(user.RecordHasRight(5)) << c.why << ": rights outside the table stay";
    }
}

TEST_F(RightsLogicTest, SaveChangesOnlyTheRightsAndNothingWithoutIt) {
    const auto before = FileBytes();
    {
        RightsLogic rights(user, 4);
        // Without Save the change stays in memory, even though the file is open.
        rights.SetChecked(2, true);
    }
    EXPECT_EQ(FileBytes(), before) << "closed without saving";

    RightsLogic rights(user, 4);
    rights.SetChecked(2, true);
    rights.Save();
    const auto after = FileBytes();
    // Rights 10 to 12 share byte 40 + 10 / 8 = 41, as bits 2 to 4, so that byte goes from 0 to 4 +
    // 8 + 16 = 28. Bojan's right 5 is in byte 40, which must not change.
    EXPECT_EQ(ChangedBytes(before, after), (std::vector<size_t>{RecordAt(4) + 41})) << "rights are bytes 40..79";
    EXPECT_EQ(after[RecordAt(4) + 40 + 1], uint8_t(1 << 2 | 1 << 3 | 1 << 4)) << "rights 10, 11, 12";
}

}  // namespace

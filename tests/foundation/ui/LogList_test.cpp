/*
 * Works the user list and the rights tree with real keys and clicks over a users file, then reads
 * the records back to see what was stored. SetUp writes four records, opens the file, logs in the
 * first user and supplies a rights table; each test then builds a CLogList on that state or lets
 * ShowUserList do so. Record numbers count from 1 and record 2 is deleted, so list row 2 is record
 * 4. Answers to boxes and callbacks for modal dialogs must be set up before the click that opens
 * them, because that click returns only when the dialog has closed.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

#include "foundation/ui/CLogList.h"
#include "foundation/ui/CLoginDlg.h"
#include "foundation/ui/CRights.h"
#include "foundation/users/CUser.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "tests/foundation/users/UsersFixture.h"
#include "foundation/mlib/MFileException.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

// The first number is the depth in the tree: 0, 1, 2 nest three rights, and the next 0 starts a
// new branch. The names are single-byte text. A literal is split after its hex escape because a
// following letter such as "a" would otherwise be read as another hex digit.
const users::UserRightsEntry kTable[] = {
    {0, 10, "Prodaja"},
    {1, 11, "Ra\xE8" "uni"},
    {2, 12, "Storno"},
    {0, 20, "Pode\x9A" "avanja"},
};

// Writes at most 20 characters and the terminating zero; a longer name is cut.
void Stamp(char* extra, const char* name) { std::snprintf(extra, 21, "x:%s", name); }

class UserListDialog : public UsersFixture {
protected:
    void SetUp() override {
        UsersFixture::SetUp();
        // The numbers are the rights each user holds, and the last flag marks a deleted record.
        // Ana has 317 but not 318, which the tests on disabled buttons depend on.
        WriteUsers({{u"Administrator", u"admin", {317, 318, 319}},
                    {u"Obrisan", u"", {}, true},
                    {u"Ana", u"", {317}},
                    {u"Bojan", u"Lozinka", {5}}});
        user.OpenFile();
        user.SetLoggedInUser(1, true);
        // The count has to match the entries in kTable.
        user.SetRightsTable(kTable, 4);
    }
    void TearDown() override {
        // Removes the table and the button callback from the user object before the base fixture
        // takes down the rest.
        user.SetRightsTable(nullptr, 0);
        user.SetExtraButton(nullptr, nullptr);
        UsersFixture::TearDown();
    }
    template <class T>
    T* control(QWidget* dialog, int id) {
        T* c = plat::findControlAs<T>(dialog, id);
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    QListWidget* list(CLogList& d) { return control<QListWidget>(&d, CLogList::kListId); }
    QPushButton* button(CLogList& d, int id) { return control<QPushButton>(&d, id); }
    // Pairs each label with the record number kept in the item's user data, so a test can tell
    // that a row still leads to the right record.
    std::vector<std::pair<QString, int>> items(CLogList& d) {
        std::vector<std::pair<QString, int>> out;
        for (int i = 0; i < list(d)->count(); ++i)
            out.emplace_back(list(d)->item(i)->text(), list(d)->item(i)->data(Qt::UserRole).toInt());
        return out;
    }
    void select(CLogList& d, int row) {
        list(d)->setCurrentRow(row);
        // Keys typed next go to the focused widget, so selecting a row alone would not be enough.
        list(d)->setFocus();
    }
    std::u16string storedName(int32_t n) {
        // Reads from the file and not from the list. The record stays current afterwards, so a
        // test may look at user.Record() right after this call.
        user.ReadRecord(n);
        return users::NameOf(user.Record());
    }
    ScriptedPresenter boxes;
    // What InstallUserDialogs puts in is taken out again at the end.
    users::ScopedLoginRunner loginRunner;
    users::ScopedChangePasswordRunner passwordRunner;
    users::ScopedUserListRunner listRunner;
};

using Items = std::vector<std::pair<QString, int>>;

TEST_F(UserListDialog, OpensWithTheUsersAndTheButtonsTheRightsAllow) {
    // The first user holds every right needed and has a table and an extra button. The third lacks
    // the rights and has neither, so the rights button is hidden as well as disabled.
    struct Case { int32_t loggedIn; bool table, extra; bool rightsShown, passwordEnabled, rightsEnabled; } cases[] = {
        {1, true, true, true, true, true},
        {3, false, false, false, false, false},
    };
    for (const auto& c : cases) {
        user.SetLoggedInUser(c.loggedIn, true);
        user.SetRightsTable(c.table ? kTable : nullptr, c.table ? 4 : 0);
        user.SetExtraButton(c.extra ? Stamp : nullptr, c.extra ? "Kartica" : nullptr);
        CLogList dialog(user);
        showActive(&dialog);
        EXPECT_EQ(dialog.windowTitle(), "Lozinke");
        EXPECT_EQ(items(dialog), (Items{{"Administrator", 1}, {"Ana", 3}, {"Bojan", 4}}));
        EXPECT_EQ(list(dialog)->currentRow(), 0);
        EXPECT_TRUE(list(dialog)->item(0)->isSelected());
        EXPECT_TRUE(list(dialog)->hasFocus());
        EXPECT_EQ(button(dialog, CLogList::kRightsId)->isVisible(), c.rightsShown) << c.loggedIn;
        EXPECT_EQ(button(dialog, CLogList::kPasswordId)->isEnabled(), c.passwordEnabled) << c.loggedIn;
        EXPECT_EQ(button(dialog, CLogList::kRightsId)->isEnabled(), c.rightsEnabled) << c.loggedIn;
        EXPECT_EQ(button(dialog, CLogList::kExtraId)->isVisible(), c.extra) << c.loggedIn;
        // Without a caption the hidden button keeps its own default text.
        EXPECT_EQ(button(dialog, CLogList::kExtraId)->text(), c.extra ? "Kartica" : "Extra");
        EXPECT_EQ(button(dialog, IDOK)->text(), "Zatvori");
    }
}

TEST_F(UserListDialog, NewStartsAnEditThatEnterEndsWithoutClosing) {
    CLogList dialog(user);
    showActive(&dialog);
    button(dialog, CLogList::kNewId)->click();
    // The new user takes over record 2, yet its row is added at the end: row order need not follow
    // record order.
    EXPECT_EQ(items(dialog).back(), (std::pair<QString, int>{"Novi", 2})) << "the first deleted record";
    auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
    ASSERT_NE(editor, nullptr) << "the label edit has started";
    editor->selectAll();
    typeText("Marko");
    typeKey(Qt::Key_Return);
    // Lets the label editor finish closing, so the next Enter reaches the list.
    QApplication::processEvents();
    EXPECT_TRUE(dialog.isVisible()) << "Enter only ended the edit";
    EXPECT_EQ(items(dialog).back().first, "Marko");
    EXPECT_EQ(storedName(2), u"Marko");
    EXPECT_EQ(user.Record().deleted, 0);

    typeKey(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible()) << "Enter on the list presses \"Zatvori\"";
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST_F(UserListDialog, RenameByF2) {
    // The 25 typed letters are cut to 20, both on screen and in the file. Escape, an empty name
    // and any new name for the Administrator all leave the old one. The cases share one dialog, so
    // the second rename of row 2 starts from the result of the first.
    struct Case { int row; QString typed; Qt::Key end; QString shown; int32_t record; const char16_t* stored; } cases[] = {
        {2, "ABCDEFGHIJKLMNOPQRSTUVWXY", Qt::Key_Return, "ABCDEFGHIJKLMNOPQRST", 4, u"ABCDEFGHIJKLMNOPQRST"},
        {2, "Đorđe", Qt::Key_Return, "Đorđe", 4, u"Đorđe"},
        {1, "Nije", Qt::Key_Escape, "Ana", 3, u"Ana"},
        {1, "", Qt::Key_Return, "Ana", 3, u"Ana"},
        {0, "Šef", Qt::Key_Return, "Administrator", 1, u"Administrator"},
    };
    CLogList dialog(user);
    showActive(&dialog);
    for (const auto& c : cases) {
        select(dialog, c.row);
        typeKey(Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(QApplication::focusWidget());
        ASSERT_NE(editor, nullptr) << c.typed.toStdString();
        editor->setText(c.typed);
        typeKey(c.end);
        QApplication::processEvents();
        EXPECT_TRUE(dialog.isVisible()) << c.typed.toStdString();
        EXPECT_EQ(list(dialog)->item(c.row)->text(), c.shown) << c.typed.toStdString();
        // Compared with the file as well, since a label could change without being stored.
        EXPECT_EQ(storedName(c.record), c.stored) << c.typed.toStdString();
    }
}

TEST_F(UserListDialog, Delete) {
    CLogList dialog(user);
    showActive(&dialog);
    // A byte copy of the file shows that neither the refusal nor the cancelled question wrote
    // anything.
    const auto before = FileBytes();
    boxes.answerBox(IDOK);
    button(dialog, CLogList::kDeleteId)->click();  // the Administrator is selected
    select(dialog, 2);
    boxes.answerBox(IDCANCEL);
    button(dialog, CLogList::kDeleteId)->click();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].text, u"Administrator ne može biti obrisan");
    EXPECT_EQ(boxes.boxes[0].kind, sys::BoxKind::Standard);
    EXPECT_EQ(boxes.boxes[1].text, u"Brisanje - Bojan");
    // The low four bits of a box type choose its set of buttons; the rest hold icon and options.
    EXPECT_EQ(boxes.boxes[1].type & 0xF, unsigned(MB_OKCANCEL));
    EXPECT_EQ(FileBytes(), before);
    EXPECT_EQ(items(dialog).size(), 3u);

    boxes.answerBox(IDOK);
    button(dialog, CLogList::kDeleteId)->click();
    EXPECT_EQ(items(dialog), (Items{{"Administrator", 1}, {"Ana", 3}}));
    user.ReadRecord(4);
    // The record is only marked as deleted and stays in the file, so the numbers of other users do
    // not move.
    EXPECT_EQ(user.Record().deleted, 1);

    // Clears the selection to show that the four buttons go by it. Three boxes remain from before:
    // the refusal, the cancelled question and the confirmed one.
    list(dialog)->clearSelection();
    const auto later = FileBytes();
    for (int id : {CLogList::kDeleteId, CLogList::kRightsId, CLogList::kPasswordId, CLogList::kExtraId})
        button(dialog, id)->click();
    EXPECT_EQ(boxes.boxes.size(), 3u) << "with nothing selected the buttons do nothing";
    EXPECT_EQ(FileBytes(), later);
}

TEST_F(UserListDialog, PasswordByButtonAndByDoubleClickWithoutTheRight) {
    std::vector<int32_t> changed;
    const users::ScopedChangePasswordRunner password([&](users::CUser& u, int32_t n) {
        // The runner works on the same open file as the list, so the file must not have been
        // closed for it.
        EXPECT_TRUE(u.IsFileOpen());
        changed.push_back(n);
    });
    {
        CLogList dialog(user);
        showActive(&dialog);
        // The block ends this dialog before the user changes, so the second one is built with Ana
        // logged in.
        select(dialog, 2);
        button(dialog, CLogList::kPasswordId)->click();
    }
    user.SetLoggedInUser(3, true);  // Ana lacks right 318
    CLogList dialog(user);
    showActive(&dialog);
    EXPECT_FALSE(button(dialog, CLogList::kPasswordId)->isEnabled());
    QListWidgetItem* bojan = list(dialog)->item(2);
    const QPoint at = list(dialog)->visualItemRect(bojan).center();
    QTest::mouseClick(list(dialog)->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list(dialog)->viewport(), Qt::LeftButton, {}, at);
    // Record 4 comes once from the button and once from the double click, which works although the
    // button is disabled.
    EXPECT_EQ(changed, (std::vector<int32_t>{4, 4}));
    EXPECT_FALSE(qobject_cast<QLineEdit*>(QApplication::focusWidget())) << "a double click starts no edit";
}

TEST_F(UserListDialog, ExtraChangesTheExtraText) {
    user.SetExtraButton(Stamp, "Extra");
    CLogList dialog(user);
    showActive(&dialog);
    select(dialog, 1);
    button(dialog, CLogList::kExtraId)->click();
    user.ReadRecord(3);
    EXPECT_EQ(users::FieldText(user.Record().extra), "x:Ana");
    // The callback wrote plain text, but on disk the field is scrambled: its first byte, at offset
    // 80 of the record, is 'x' less the fixed offset.
    EXPECT_EQ(FileBytes()[RecordAt(3) + 80], uint8_t('x' - users::kScrambleOffset));
}

TEST_F(UserListDialog, RightsOfTheAdministratorAreRefused) {
    CLogList dialog(user);
    showActive(&dialog);
    boxes.answerBox(IDOK);
    button(dialog, CLogList::kRightsId)->click();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Administrator ima sva prava");
}

TEST_F(UserListDialog, RightsByKeys) {
    // Each case starts from the rights the previous one saved. Starting with none, the third
    // checks right 12 and with it 11 and 10, then goes up and unchecks 11, which also drops 12 and
    // leaves 10. The fourth checks 20 but escapes, so 10 alone remains.
    struct Case { std::vector<Qt::Key> keys; Qt::Key end; std::vector<int> want; const char* why; } cases[] = {
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, Qt::Key_Return, {10, 11, 12}, "Space on a node three deep"},
        {{Qt::Key_Space}, Qt::Key_Return, {}, "unchecking the top node clears its branch"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Space, Qt::Key_Up, Qt::Key_Space}, Qt::Key_Return, {10},
         "unchecking a child leaves its parent and clears its own child"},
        {{Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Space}, Qt::Key_Escape, {10}, "Escape saves nothing"},
    };
    CLogList dialog(user);
    showActive(&dialog);
    select(dialog, 2);
    for (const auto& c : cases) {
        std::vector<int> got;
        onNextModal<CRights>([&](CRights* rights) {
            EXPECT_EQ(rights->windowTitle(), "Prava - Bojan");
            auto* tree = plat::findControlAs<QTreeWidget>(rights, CRights::kTreeId);
            EXPECT_EQ(rights->focusWidget(), tree);
            for (Qt::Key k : c.keys)
                typeKey(k);
            typeKey(c.end);
        });
        button(dialog, CLogList::kRightsId)->click();
        user.ReadRecord(4);
        // Asked in ascending order, to match the order of the wanted lists.
        for (int r : {10, 11, 12, 20})
            if (user.RecordHasRight(r))
                got.push_back(r);
        EXPECT_EQ(got, c.want) << c.why;
        // Right 5 is not in the table, so the tree never shows it; saving must keep it.
        EXPECT_TRUE(user.RecordHasRight(5)) << c.why;
    }
}

TEST_F(UserListDialog, ShowUserListRunsTheInstalledList) {
    // Closed first, so that ShowUserList has to open the file itself and close it again.
    user.CloseFile();
    InstallUserDialogs();
    bool shown = false;
    onNextModal<CLogList>([&](CLogList* d) {
        shown = true;
        EXPECT_EQ(d->windowTitle(), "Lozinke");
        typeKey(Qt::Key_Return);
    });
    // Blocks until the callback's Enter closes the list.
    user.ShowUserList();
    EXPECT_TRUE(shown);
    EXPECT_FALSE(user.IsFileOpen());
}

TEST_F(UserListDialog, AFileErrorEndsTheListAndReachesItsCaller) {
    user.CloseFile();
    InstallUserDialogs();
    ScopedRetryAnswer no(RetryAnswer::No);
    ScopedSleeper fast;
    // Empty until the callback fills it, so the list can open and read normally before writing
    // starts to fail.
    std::optional<ScopedFileFaults> full;
    onNextModal<CLogList>([&](CLogList* d) {
        select(*d, 2);
        boxes.answerBox(IDOK);
        // From the first write on, each one fails as if the disk were full, so a repeated attempt
        // cannot succeed.
        full.emplace(FileCall::Write, 1, ENOSPC, FaultRepeat::FromThenOn);
        button(*d, CLogList::kDeleteId)->click();
    });
    // The error is raised in a click handler inside the modal loop, yet it has to arrive here with
    // the dialog gone and the file closed.
    EXPECT_THROW(user.ShowUserList(), MLib::MFileException);
    // Ends the faults before the fixture's own cleanup touches the file.
    full.reset();
    EXPECT_FALSE(user.IsFileOpen());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

}  // namespace

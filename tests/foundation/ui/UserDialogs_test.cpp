/*
 * Drives the login and password dialogs by keys against a users file written for each test, and
 * checks what they show, whom they log in and what reaches the file. Message boxes go to a
 * scripted presenter, so an answer has to be queued before the key that brings the box. Tests that
 * run a dialog modally register a callback with onNextModal first, because the call returns only
 * when the dialog has ended. The master password tests point the settings at a temporary folder
 * and go through TryLogin, which opens the settings store anew for each attempt.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "foundation/ui/CChngLog.h"
#include "foundation/ui/CLoginDlg.h"
#include "foundation/ui/MsgBox.h"
#include "foundation/users/CUser.h"
#include "foundation/users/MasterPassword.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/settings_store.h"
#include "platform/sys/utf.h"
#include "tests/foundation/ui/ScopedUserInterface.h"
#include "tests/foundation/users/UsersFixture.h"
#include "foundation/mlib/MFileException.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/TempDir.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class UserDialogs : public UsersFixture {
protected:
    void SetUp() override {
        UsersFixture::SetUp();
        // Records are numbered from 1 in this order, and the second is marked deleted. The login
        // list therefore has rows 0, 1 and 2 for users 1, 3 and 4. Ana is given no password.
        WriteUsers({{u"Administrator", u"admin"}, {u"Obrisan", u"", {}, true}, {u"Ana"}, {u"Bojan", u"Lozinka"}});
        user.OpenFile();
    }
    // Finds a control by its id and type. A missing one is reported with its id, but the test goes
    // on and the caller gets null.
    template <class T>
    T* control(QWidget* dialog, int id) {
        T* c = plat::findControlAs<T>(dialog, id);
        EXPECT_NE(c, nullptr) << id;
        return c;
    }
    // One login dialog, the password typed for the user of the given row;
    // the number logged in, 0 when refused with its message. The master
    // password is read from the settings file as the register reads it.
    int32_t TryLogin(int row, const std::u16string& password) {
        // Clears what an earlier attempt left, so that a 0 at the end means this one was refused
        // and a box in the list belongs to it.
        user.SetLoggedInNo(0);
        boxes.boxes.clear();
        boxes.answerBox(IDOK);
        sys::SettingsStore store(sys::SettingsScope::User, u"Lumvar", u"Trob", u"Settings");
        // Declared after the store, so the reader is taken out before the store it reads from is
        // destroyed.
        users::ScopedSettingReader reader(users::ReaderOverValues(store));
        CLoginDlg dialog(user);
        showActive(&dialog);
        control<QComboBox>(&dialog, CLoginDlg::kUserListId)->setCurrentIndex(row);
        control<QLineEdit>(&dialog, CLoginDlg::kPasswordId)->setFocus();
        typeText(QString::fromStdU16String(password));
        // Makes sure the field took the text as typed; otherwise a refusal could come from a lost
        // character and not from the password.
        EXPECT_EQ(control<QLineEdit>(&dialog, CLoginDlg::kPasswordId)->text().toStdU16String(), password);
        typeKey(Qt::Key_Return);
        if (user.GetLoggedInNo() == 0) {
            EXPECT_EQ(boxes.boxes.size(), 1u) << "refused with its message";
        }
        return user.GetLoggedInNo();
    }

    ScriptedPresenter boxes;
    // What InstallUserDialogs puts in is taken out again at the end.
    users::ScopedLoginRunner loginRunner;
    users::ScopedChangePasswordRunner passwordRunner;
    users::ScopedUserListRunner listRunner;
};

TEST_F(UserDialogs, LoginListsActiveUsersWithTheirNumbers) {
    CLoginDlg dialog(user);
    auto* list = control<QComboBox>(&dialog, CLoginDlg::kUserListId);
    ASSERT_EQ(list->count(), 3);
    EXPECT_FALSE(list->isEditable());
    const std::pair<QString, int> want[] = {{"Administrator", 1}, {"Ana", 3}, {"Bojan", 4}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list->itemText(i), want[i].first);
        // The row's data carries the record number. It cannot be worked out from the row, since
        // the deleted record 2 leaves a gap: row 1 is user 3.
        EXPECT_EQ(list->itemData(i).toInt(), want[i].second);
    }
    EXPECT_EQ(list->currentIndex(), 0);
    EXPECT_EQ(dialog.windowTitle(), "Login");
}

TEST_F(UserDialogs, LoginByKeys) {
    CLoginDlg dialog(user);
    showActive(&dialog);
    auto* list = control<QComboBox>(&dialog, CLoginDlg::kUserListId);
    auto* password = control<QLineEdit>(&dialog, CLoginDlg::kPasswordId);
    EXPECT_TRUE(list->hasFocus()) << "the focus starts on the list";
    // Two steps down from Administrator pass Ana and reach Bojan; the deleted user takes no step.
    typeKey(Qt::Key_Down);
    typeKey(Qt::Key_Down);
    EXPECT_EQ(list->currentText(), "Bojan");
    typeKey(Qt::Key_Return);
    EXPECT_TRUE(password->hasFocus()) << "Enter on the list moves to the password";
    // Enter on the list has not tried a login, so no failure is counted yet.
    EXPECT_EQ(dialog.failures(), 0);
    EXPECT_TRUE(dialog.isVisible());

    boxes.answerBox(IDOK);
    typeText("kriva");
    typeKey(Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, sys::BoxKind::Standard);
    EXPECT_EQ(boxes.boxes[0].text, u"Neispravna lozinka");
    EXPECT_EQ(boxes.boxes[0].type, unsigned(MB_OK));
    EXPECT_EQ(dialog.failures(), 1);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(password->text(), "kriva") << "the typed password stays";

    // Emptied first because the refused text is still in the field.
    password->clear();
    typeText("Lozinka");
    typeKey(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(user.GetLoggedInNo(), 4);
}

// The box a wrong password brings, shown by the register's own presenter
// while the application carries the program file's name, as at a start.
TEST_F(UserDialogs, TheWrongPasswordBoxIsTitledAsEveryOtherBox) {
    // Takes the place of the fixture's scripted presenter for this test, so a real MsgBoxDialog
    // opens.
    const ScopedUserInterface ui;
    const QString name = QCoreApplication::applicationName();
    // The application name is shared by the whole process, so the old one is put back before the
    // checks. The title expected below differs from the name set here, which shows that the box
    // does not take its title from it.
    QCoreApplication::setApplicationName(QStringLiteral("trob"));
    CLoginDlg dialog(user);
    showActive(&dialog);
    control<QComboBox>(&dialog, CLoginDlg::kUserListId)->setCurrentIndex(2);  // Bojan
    control<QLineEdit>(&dialog, CLoginDlg::kPasswordId)->setFocus();
    typeText("kriva");
    QString title, text;
    // Registered before Return is typed, because the box then blocks until it is answered. Title
    // and text are copied inside the callback, while the box still exists.
    onNextModal<MsgBoxDialog>([&](MsgBoxDialog* box) {
        title = box->windowTitle();
        text = box->clipboardText();
        typeKey(Qt::Key_Return);
    });
    typeKey(Qt::Key_Return);
    QCoreApplication::setApplicationName(name);
    EXPECT_TRUE(text.contains("Neispravna lozinka")) << text.toStdString();
    EXPECT_EQ(title, QStringLiteral("Vesbo"));
    EXPECT_EQ(dialog.failures(), 1);
    EXPECT_TRUE(dialog.isVisible());
}

TEST_F(UserDialogs, PasswordEditRefusesAFifteenthCharacter) {
    CLoginDlg dialog(user);
    showActive(&dialog);
    auto* password = control<QLineEdit>(&dialog, CLoginDlg::kPasswordId);
    password->setFocus();
    // Sixteen letters are typed and the first fourteen, a to n, are kept.
    typeText("abcdefghijklmnop");
    EXPECT_EQ(password->text(), "abcdefghijklmn");
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
}

TEST_F(UserDialogs, EscapeCancelsWithoutLoggingIn) {
    CLoginDlg dialog(user);
    showActive(&dialog);
    typeKey(Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(user.GetLoggedInNo(), 0);
}

TEST_F(UserDialogs, LoginRunsModallyThroughTheInstalledRunner) {
    // Login has to work from a closed file here, unlike the tests that build the dialog on the
    // file opened in SetUp.
    user.CloseFile();
    InstallUserDialogs();
    onNextModal<CLoginDlg>([](CLoginDlg*) {
        // Down selects Ana, the first Return moves to the password and the second submits it
        // empty.
        typeKey(Qt::Key_Down);
        typeKey(Qt::Key_Return);
        typeKey(Qt::Key_Return);  // Ana has no password
    });
    EXPECT_EQ(user.Login(), 3);
    EXPECT_EQ(user.GetLoggedInName(), u"Ana");
}

TEST_F(UserDialogs, ChangePasswordTitleAndOldPasswordState) {
    struct Case { int32_t loggedIn; int32_t record; bool asks; } cases[] = {
        {4, 4, true}, {4, 3, false},
    };
    // The old password is asked for when users change their own record (4 and 4), not when user 4
    // changes the record of user 3. The focus starts on the first field that can be filled in.
    for (const auto& c : cases) {
        user.SetLoggedInUser(c.loggedIn, true);
        CChngLog dialog(user, c.record);
        showActive(&dialog);
        EXPECT_EQ(dialog.windowTitle(), QString("Promena lozinke - ") + (c.record == 4 ? "Bojan" : "Ana"));
        EXPECT_EQ(control<QLineEdit>(&dialog, CChngLog::kOldPasswordId)->isEnabled(), c.asks);
        EXPECT_EQ(control<QLabel>(&dialog, CChngLog::kOldLabelId)->isEnabled(), c.asks);
        QWidget* first = control<QLineEdit>(&dialog, c.asks ? CChngLog::kOldPasswordId : CChngLog::kNewPasswordId);
        EXPECT_TRUE(first->hasFocus());
    }
}

TEST_F(UserDialogs, ChangePasswordByKeys) {
    user.SetLoggedInUser(4, true);
    CChngLog dialog(user, 4);
    showActive(&dialog);
    // Two answers for the two refusals that follow: a wrong old password, then two new ones that
    // differ.
    boxes.answerBox(IDOK);
    boxes.answerBox(IDOK);
    // Goes into the old password, which has the focus when the dialog opens.
    typeText("kriva");
    control<QLineEdit>(&dialog, CChngLog::kNewPasswordId)->setText("Nova");
    control<QLineEdit>(&dialog, CChngLog::kConfirmationId)->setText("Nova");
    typeKey(Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Pogrešna stara lozinka");
    EXPECT_TRUE(dialog.isVisible());

    control<QLineEdit>(&dialog, CChngLog::kOldPasswordId)->setText("Lozinka");
    // The confirmation differs in case alone, so the comparison must be case sensitive.
    control<QLineEdit>(&dialog, CChngLog::kConfirmationId)->setText("NOVA");
    typeKey(Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].text, u"Unete lozinke su različite");
    EXPECT_TRUE(dialog.isVisible());

    control<QLineEdit>(&dialog, CChngLog::kConfirmationId)->setText("Nova");
    typeKey(Qt::Key_Return);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Reads the record again, so the check is on what was stored and not on what the dialog held.
    // The password is kept transformed, hence the comparison of transforms.
    user.ReadRecord(4);
    EXPECT_TRUE(users::PasswordFieldMatches(user.Record().password, *users::UserPasswordTransform(u"Nova")));
}

TEST_F(UserDialogs, ThePasswordChangeRefusesACharacterOutsideTheCodePage) {
    user.SetLoggedInUser(4, true);
    const auto before = FileBytes();
    CChngLog dialog(user, 4);
    showActive(&dialog);
    boxes.answerBox(IDOK);
    typeText("Lozinka");
    // The old password is right and both new ones are equal, so the characters are the one reason
    // left to refuse. Focus must then return to the new password.
    for (const int id : {CChngLog::kNewPasswordId, CChngLog::kConfirmationId}) {
        control<QLineEdit>(&dialog, id)->setFocus();
        typeText(QStringLiteral("Жаба1"));
    }
    typeKey(Qt::Key_Return);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, users::kPasswordCharactersText);
    EXPECT_TRUE(dialog.isVisible());
    // The user can retype at once, without looking for the field at fault.
    EXPECT_TRUE(control<QLineEdit>(&dialog, CChngLog::kNewPasswordId)->hasFocus());
    EXPECT_EQ(FileBytes(), before) << "nothing written";
    user.ReadRecord(4);
    EXPECT_TRUE(users::PasswordFieldMatches(user.Record().password, *users::UserPasswordTransform(u"Lozinka")));
}

// Printable texts whose password transform is the given one, found from the
// last byte back (the last character pairs with the terminator).
std::vector<std::u16string> PrintablePreimages(const std::string& transform, size_t want) {
    std::vector<std::u16string> found;
    std::u16string text(transform.size(), u' ');
    // Works backwards because a transformed byte depends on its own character and the one after
    // it, so text[i + 1] must be settled before text[i] is tried. Each character that fits is
    // followed down to index 0, where the whole text is kept; then the loop goes on with the next
    // candidate. The search stops when want texts are found and may end with fewer.
    std::function<void(int)> fill = [&](int i) {
        if (i < 0) {
            found.push_back(text);
            return;
        }
        for (char16_t c = u'!'; c <= u'~' && found.size() < want; ++c) {
            std::u16string pair(1, c);
            if (size_t(i) + 1 < text.size())
                pair += text[i + 1];
            // The first byte of the transformed pair stands for position i. For the last character
            // the pair has one character, so the terminator takes the second place.
            if (users::UserPasswordTransform(pair)->at(0) == transform[i]) {
                text[i] = c;
                fill(i - 1);
            }
        }
    };
    fill(int(transform.size()) - 1);
    return found;
}

// The master password as the register meets it: read from the settings file
// of its key, typed into the login dialog.
TEST_F(UserDialogs, TheMasterPasswordComesFromTheSettingsFileOnly) {
    // The transform that served as master password when no setting was made.
    const std::string oldBuiltIn = "\xB2\xF8\xA0\xE7\xEF\xD0\xB3\xBE";
    const std::vector<std::u16string> oldPasswords = PrintablePreimages(oldBuiltIn, 3);
    // The search may find nothing, and the loops below would then pass without trying a single
    // password.
    ASSERT_FALSE(oldPasswords.empty());
    for (const auto& p : oldPasswords)
        ASSERT_EQ(users::UserPasswordTransform(p), oldBuiltIn);

    TempDir settingsDir;
    // Sends the settings to an empty folder, so the first attempts run without a settings file and
    // the machine's own settings play no part.
    ScopedSettingsFolder folder(settingsDir.path());
    for (const auto& p : oldPasswords)
        EXPECT_EQ(TryLogin(0, p), 0) << "no settings file: " << sys::toUtf8(p);
    EXPECT_EQ(TryLogin(0, u"admin"), 1) << "the Administrator's own password";

    {
        sys::SettingsStore store(sys::SettingsScope::User, u"Lumvar", u"Trob", u"Settings");
        ASSERT_TRUE(users::StoreAdminMasterPassword(store, u"Glavna12"));
        // A refused value must not disturb the stored one: the login with the first master
        // password still succeeds below.
        EXPECT_FALSE(users::StoreAdminMasterPassword(store, u"Predugacka-lozinka")) << "longer than the field";
    }
    const std::string ini = fileBytes(folder.user() / "Lumvar" / "Trob.ini");
    EXPECT_NE(ini.find("AdminMasterPassword="), std::string::npos) << ini;
    EXPECT_EQ(ini.find("Glavna12"), std::string::npos) << "never the clear text";

    EXPECT_EQ(TryLogin(0, u"Glavna12"), 1) << "the set master password";
    // Row 2 is Bojan, so this shows that the master password is tied to the user and does not open
    // every account.
    EXPECT_EQ(TryLogin(2, u"Glavna12"), 0) << "for the Administrator only";
    for (const auto& p : oldPasswords)
        EXPECT_EQ(TryLogin(0, p), 0) << "beside a set one: " << sys::toUtf8(p);

    {
        sys::SettingsStore store(sys::SettingsScope::User, u"Lumvar", u"Trob", u"Settings");
        ASSERT_TRUE(users::StoreAdminMasterPassword(store, u""));
    }
    EXPECT_EQ(TryLogin(0, u"Glavna12"), 0) << "removed again";
}

// A password is what was typed: a character the stored form (code page
// 1250) lacks would be kept as '?' and match every '?' in its place.
TEST_F(UserDialogs, APasswordWithACharacterOutsideTheCodePageNeverMatches) {
    // The file is closed while it is written anew. Ceca becomes user 2 on row 1, with a password
    // made of the very characters that a lossy conversion would produce.
    user.CloseFile();
    WriteUsers({{u"Administrator", u"admin"}, {u"Ceca", u"????"}});
    user.OpenFile();
    TempDir settingsDir;
    ScopedSettingsFolder folder(settingsDir.path());
    // Opens its own store for each call, as TryLogin does, so the value has to pass through the
    // settings file to be seen.
    const auto setMaster = [](const char16_t* password) {
        sys::SettingsStore store(sys::SettingsScope::User, u"Lumvar", u"Trob", u"Settings");
        return users::StoreAdminMasterPassword(store, password);
    };
    struct Case { int row; const char16_t* typed; int32_t want; const char* why; };
    const auto tryAll = [&](std::initializer_list<Case> cases) {
        for (const Case& c : cases)
            EXPECT_EQ(TryLogin(c.row, c.typed), c.want) << c.why;
    };

    // Has to be refused outright: kept as question marks, it would let in anyone who types four of
    // them.
    EXPECT_FALSE(setMaster(u"ЖЖЖЖ")) << "a master password that cannot be stored as typed";
    const auto ini = folder.user() / "Lumvar" / "Trob.ini";
    EXPECT_TRUE(!std::filesystem::exists(ini) || fileBytes(ini).find("AdminMasterPassword") == std::string::npos)
        << "nothing stored";
    // With no master password stored, neither form opens the Administrator. Ceca's real password
    // still works, so the refusals are not a ban on question marks.
    tryAll({
        {0, u"????", 0, "no master password was set"},
        {0, u"ЖЖЖЖ", 0, "nor as typed"},
        {1, u"ЖЖЖЖ", 0, "not Ceca's \"????\""},
        {1, u"????", 2, "Ceca's own"},
    });

    // The other way round: now the question marks are the real master password, and the Cyrillic
    // text must still not match them.
    ASSERT_TRUE(setMaster(u"????"));
    tryAll({
        {0, u"ЖЖЖЖ", 0, "not the master password \"????\""},
        {0, u"????", 1, "the master password"},
    });
}

// A users-file error in a dialog's command ends the dialog and reaches the
// code that ran it, rather than crossing Qt's event loop.
TEST_F(UserDialogs, AFileErrorEndsTheDialogAndReachesItsCaller) {
    struct Case { const char* why; FileCall call; std::function<void(users::CUser&)> run; } cases[] = {
        {"login reads the record", FileCall::Read, [](users::CUser& u) { u.Login(); }},
        {"a password change writes it", FileCall::Write, [](users::CUser& u) { u.ChangePassword(3); }},
    };
    // Login and ChangePassword are called on a closed file, and IsFileOpen below checks that the
    // error leaves it closed again.
    user.CloseFile();
    InstallUserDialogs();
    // Declines to retry the failed file call, so the error is passed on instead of the call being
    // repeated.
    ScopedRetryAnswer no(RetryAnswer::No);
    ScopedSleeper fast;
    for (const auto& c : cases) {
        std::optional<ScopedFileFaults> faults;
        // The fault is set once the dialog is up, so opening the file and filling the dialog
        // succeed and the first matching call after accept() fails, as do those that follow.
        onNextModal<QDialog>([&](QDialog* d) {
            faults.emplace(c.call, 1, EIO, FaultRepeat::FromThenOn);
            d->accept();
        });
        EXPECT_THROW(c.run(user), MLib::MFileException) << c.why;
        // File calls work again from here, before the checks and the next case.
        faults.reset();
        EXPECT_FALSE(user.IsFileOpen()) << c.why;
        // No dialog may be left modal, or the one in the next case would open on top of it.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << c.why;
    }
}

}  // namespace

/*
 * Collects a user and a password, has LoginAttempt judge them, and closes when it reports a login
 * or gives up. accept runs submit under guard_, so a users-file error leaves through exec.
 * InstallUserDialogs registers this dialog and its two siblings as callbacks through which the
 * users code opens them.
 */
#include "foundation/ui/CLoginDlg.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/ui/CChngLog.h"
#include "foundation/ui/CLogList.h"
#include "foundation/ui/UserDialogsCommon.h"
#include "foundation/users/CUser.h"
#include "platform/qt/ControlId.h"

using users::LoginAttempt;

CLoginDlg::CLoginDlg(users::CUser& user, QWidget* parent) : QDialog(parent), attempt_(user) {
    setWindowTitle(QStringLiteral("Login"));
    plat::setControlId(this, kTemplateId);

    users_ = new QComboBox(this);
    users_->setEditable(false);
    plat::setControlId(users_, kUserListId);
    for (const users::UserChoice& c : users::ActiveUsers(user))
        users_->addItem(QString::fromStdU16String(c.name), c.record);
    // With no active users the index is -1, and submit then tries record 0.
    users_->setCurrentIndex(users_->count() > 0 ? 0 : -1);

    password_ = user_dialogs::PasswordEdit(this, kPasswordId);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Ime"), users_);
    form->addRow(QStringLiteral("Lozinka"), password_);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(user_dialogs::OkCancelRow(this));
    setTabOrder(users_, password_);
    users_->setFocus();
}

void CLoginDlg::accept() {
    guard_.Run([this] { submit(); });
}

void CLoginDlg::submit() {
    // The list has the focus at the start, so a first Enter lands here and returns before Try,
    // without using up an attempt.
    if (users_->hasFocus()) {
        password_->setFocus();
        return;
    }
    const int32_t record = users_->currentIndex() >= 0 ? users_->currentData().toInt() : 0;
    switch (attempt_.Try(record, user_dialogs::TextOf(password_))) {
        case LoginAttempt::Outcome::LoggedIn:
            QDialog::accept();
            return;
        case LoginAttempt::Outcome::Retry:
            user_dialogs::ShowError(LoginAttempt::kWrongPassword);
            password_->setFocus();
            return;
        case LoginAttempt::Outcome::GiveUp:
            user_dialogs::ShowError(LoginAttempt::kWrongPassword);
            // Giving up closes with the same result as a login, so exec's result does not tell
            // them apart; the login runner below ignores it.
            QDialog::accept();
            return;
    }
}

void InstallUserDialogs() {
    users::setLoginRunner([](users::CUser& user) {
        // A new dialog for each run means a new LoginAttempt too. An error thrown by exec passes
        // on through the runner.
        CLoginDlg dialog(user);
        dialog.exec();
    });
    users::setChangePasswordRunner([](users::CUser& user, int32_t record) {
        CChngLog dialog(user, record);
        dialog.exec();
    });
    users::setUserListRunner([](users::CUser& user) {
        CLogList dialog(user);
        dialog.exec();
    });
}

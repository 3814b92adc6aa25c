/*
 * Shows the password form and turns each outcome of PasswordChange::Submit into either a closed
 * dialog or the cursor back in the field to retype. accept runs submit under guard_, which is how
 * a users-file error gets from the slot to exec. change_ lives as long as the dialog, so each
 * retry is judged by the same object.
 */
#include "foundation/ui/CChngLog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "foundation/ui/UserDialogsCommon.h"
#include "foundation/users/UserRecord.h"
#include "platform/qt/ControlId.h"

using users::PasswordChange;

CChngLog::CChngLog(users::CUser& user, int32_t record, QWidget* parent)
    : QDialog(parent), change_(user, record) {
    setWindowTitle(QString::fromStdU16String(change_.Title()));
    plat::setControlId(this, kTemplateId);

    old_ = user_dialogs::PasswordEdit(this, kOldPasswordId);
    new_ = user_dialogs::PasswordEdit(this, kNewPasswordId);
    confirm_ = user_dialogs::PasswordEdit(this, kConfirmationId);
    oldLabel_ = new QLabel(QStringLiteral("Stara lozinka"), this);
    plat::setControlId(oldLabel_, kOldLabelId);

    auto* grid = new QGridLayout;
    grid->addWidget(oldLabel_, 0, 0);
    grid->addWidget(old_, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Nova lozinka"), this), 1, 0);
    grid->addWidget(new_, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Potvrda lozinke"), this), 2, 0);
    grid->addWidget(confirm_, 2, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(user_dialogs::OkCancelRow(this));

    // When the old password is not asked for, its label and edit stay in place but disabled, and
    // typing starts in the new password. submit still passes the old edit's text in that case.
    const bool asks = change_.AsksOldPassword();
    old_->setEnabled(asks);
    oldLabel_->setEnabled(asks);
    (asks ? old_ : new_)->setFocus();
}

void CChngLog::accept() {
    guard_.Run([this] { submit(); });
}

// Each outcome must either return or set focus: the two lines after the switch use the pointer
// without a null test.
void CChngLog::submit() {
    QLineEdit* focus = nullptr;
    switch (change_.Submit(user_dialogs::TextOf(old_), user_dialogs::TextOf(new_), user_dialogs::TextOf(confirm_))) {
        case PasswordChange::Outcome::Changed:
            // The base version closes the dialog; the override would enter submit again.
            QDialog::accept();
            return;
        case PasswordChange::Outcome::WrongOldPassword:
            user_dialogs::ShowError(PasswordChange::kWrongOldPassword);
            focus = old_;
            break;
        case PasswordChange::Outcome::Mismatch:
            user_dialogs::ShowError(PasswordChange::kMismatch);
            focus = new_;
            break;
        case PasswordChange::Outcome::TooLong:  // the edits refuse a 15th character
            focus = new_;
            break;
        case PasswordChange::Outcome::NotAllowed:
            user_dialogs::ShowError(users::kPasswordCharactersText);
            focus = new_;
            break;
    }
    // With the rejected text selected, the next key typed replaces it.
    focus->setFocus();
    focus->selectAll();
}

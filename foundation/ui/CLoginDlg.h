#pragma once
// Login (dialog 26130): a user from the list and the password. The decisions
// are LoginAttempt's; this window gathers the input and shows the verdict in
// the standard box.
#include <QDialog>

#include "foundation/ui/DialogGuard.h"
#include "foundation/users/LoginLogic.h"

class QComboBox;
class QLineEdit;

namespace users { class CUser; }

class CLoginDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 26130;
    static constexpr int kUserListId = 27000;
    static constexpr int kPasswordId = 27002;

    // The users file must be open.
    explicit CLoginDlg(users::CUser& user, QWidget* parent = nullptr);

    int failures() const { return attempt_.Failures(); }

    // A users-file error ends the dialog and is thrown from here.
    int exec() override { return guard_.Exec(); }

public slots:
    // Enter on the list only moves on to the password: a list that cannot be
    // edited hands Enter to the default button.
    void accept() override;

private:
    void submit();

    users::LoginAttempt attempt_;
    QComboBox* users_;
    QLineEdit* password_;
    DialogGuard guard_{*this};
};

// The login, change-password and user-list dialogs as the users' runners.
void InstallUserDialogs();

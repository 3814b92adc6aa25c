#pragma once
// Change of one user's password (dialog 26132): old password, new password
// and its confirmation, decided by PasswordChange.
#include <QDialog>

#include "foundation/ui/DialogGuard.h"
#include "foundation/users/LoginLogic.h"

class QLabel;
class QLineEdit;

class CChngLog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 26132;
    static constexpr int kOldPasswordId = 27008;
    static constexpr int kNewPasswordId = 27009;
    static constexpr int kConfirmationId = 27011;
    static constexpr int kOldLabelId = 27012;

    // The users file must be open; reads the record.
    CChngLog(users::CUser& user, int32_t record, QWidget* parent = nullptr);

    // A users-file error ends the dialog and is thrown from here.
    int exec() override { return guard_.Exec(); }

public slots:
    void accept() override;

private:
    void submit();

    users::PasswordChange change_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
    QLabel* oldLabel_;
    DialogGuard guard_{*this};
};

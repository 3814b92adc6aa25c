#pragma once
// The user list (dialog 26131): add, rename, delete users, change their
// passwords and open their rights. UserListLogic decides; this window holds
// the list and the buttons and asks in the standard box.
#include <QDialog>

#include "foundation/ui/DialogGuard.h"
#include "foundation/users/UserListLogic.h"

class QListWidget;
class QListWidgetItem;
class QPushButton;

class CLogList : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 26131;
    static constexpr int kListId = 27003;
    static constexpr int kNewId = 27004;
    static constexpr int kDeleteId = 27005;
    static constexpr int kPasswordId = 27006;
    static constexpr int kRightsId = 27007;
    static constexpr int kExtraId = 27010;

    // The users file must be open.
    explicit CLogList(users::CUser& user, QWidget* parent = nullptr);

    // A file error of a command ends the list and is thrown from here.
    int exec() override { return guard_.Exec(); }

private:
    void fill();
    // The record of the selected item, 0 when none is selected.
    int32_t selectedRecord() const;
    void onNew();
    void onLabelEdited(QListWidgetItem* item);
    void onDelete();
    void onPasswordOfSelected();
    void onPasswordOf(QListWidgetItem* item);
    void onRights();
    void onExtra();

    users::CUser& user_;
    users::UserListLogic logic_;
    DialogGuard guard_{*this};
    QListWidget* list_;
};

#pragma once
// The rights of one user (dialog 26133): the host's rights table as a tree
// of check boxes. RightsLogic runs the cascade; "Sačuvaj" writes the record,
// "Otkaži" drops every change.
#include <QDialog>

#include "foundation/ui/DialogGuard.h"
#include "foundation/users/RightsLogic.h"

class QTreeWidget;
class QTreeWidgetItem;

class CRights : public QDialog {
    Q_OBJECT
public:
    static constexpr int kTemplateId = 26133;
    static constexpr int kTreeId = 27001;
    // The item data roles: the right bit and the node's index in the logic.
    static constexpr int kRightRole = Qt::UserRole;
    static constexpr int kNodeRole = Qt::UserRole + 1;

    // The users file must be open; reads the record.
    CRights(users::CUser& user, int32_t record, QWidget* parent = nullptr);

    // A file error of "Sačuvaj" ends the dialog and is thrown from here.
    int exec() override { return guard_.Exec(); }

public slots:
    void accept() override;

private:
    // Qt reports a check change once it is made, so the cascade follows the
    // new state.
    void onItemChanged(QTreeWidgetItem* item, int column);
    void showChecks();

    users::RightsLogic logic_;
    DialogGuard guard_{*this};
    QTreeWidget* tree_;
    std::vector<QTreeWidgetItem*> items_;  // by node index
};

/*
 * Shows the nodes of RightsLogic as a tree of check boxes and passes each change by the user back
 * to it. The constructor fills the tree first and connects itemChanged last, so filling it
 * triggers no cascade. From then on a change goes through onItemChanged into the logic, and
 * showChecks copies the resulting states back. items_ and the logic's node list share one index,
 * which ties an item to its node.
 */
#include "foundation/ui/CRights.h"

#include <QSignalBlocker>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"

CRights::CRights(users::CUser& user, int32_t record, QWidget* parent) : QDialog(parent), logic_(user, record) {
    setWindowTitle(QString::fromStdU16String(logic_.Title()));
    plat::setControlId(this, kTemplateId);

    tree_ = new QTreeWidget(this);
    plat::setControlId(tree_, kTreeId);
    tree_->setHeaderHidden(true);
    tree_->setColumnCount(1);
    tree_->setRootIsDecorated(true);
    tree_->setSelectionMode(QAbstractItemView::SingleSelection);
    tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);

    const auto& nodes = logic_.Nodes();
    items_.reserve(nodes.size());
    for (size_t i = 0; i < nodes.size(); ++i) {
        const users::RightsLogic::Node& n = nodes[i];
        // A parent has to come before its children in the node list, because items_ holds only the
        // items made so far; a negative parent makes a root.
        auto* item = n.parent < 0 ? new QTreeWidgetItem(tree_) : new QTreeWidgetItem(items_[n.parent]);
        item->setText(0, QString::fromStdU16String(n.caption));
        item->setData(0, kNodeRole, static_cast<int>(i));
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        if (n.right >= 0) {
            flags |= Qt::ItemIsUserCheckable;
            item->setData(0, kRightRole, n.right);
            item->setCheckState(0, n.checked ? Qt::Checked : Qt::Unchecked);
        }
        item->setFlags(flags);
        items_.push_back(item);
    }
    tree_->expandAll();
    if (!items_.empty())
        tree_->setCurrentItem(items_.front());

    connect(tree_, &QTreeWidget::itemChanged, this, &CRights::onItemChanged);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tree_);
    layout->addLayout(user_dialogs::OkCancelRow(this, QStringLiteral("Sačuvaj")));
    tree_->setFocus();
}

void CRights::accept() {
    guard_.Run([this] {
        // Closing comes after the save, so when Save throws the guard ends the dialog as rejected.
        logic_.Save();
        QDialog::accept();
    });
}

void CRights::onItemChanged(QTreeWidgetItem* item, int column) {
    if (column != 0 || !(item->flags() & Qt::ItemIsUserCheckable))
        return;
    logic_.SetChecked(item->data(0, kNodeRole).toInt(), item->checkState(0) == Qt::Checked);
    showChecks();
}

void CRights::showChecks() {
    // Without the blocker each setCheckState that changes an item would emit itemChanged and
    // re-enter onItemChanged.
    const QSignalBlocker quiet(tree_);
    const auto& nodes = logic_.Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].right >= 0)
            items_[i]->setCheckState(0, nodes[i].checked ? Qt::Checked : Qt::Unchecked);
}

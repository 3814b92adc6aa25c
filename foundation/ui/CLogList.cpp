/*
 * Shows the users in a list and routes buttons, finished edits and double clicks to UserListLogic
 * or CUser. Each item carries its record number in Qt::UserRole, and its row is also used as the
 * index into logic_.Items(), so the two orders must agree. Delete and rights first fetch a Step
 * from the logic and go on only if Ask says yes. Code that adds or changes items blocks the list's
 * signals, because itemChanged is taken for a rename by the user.
 */
#include "foundation/ui/CLogList.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "foundation/ui/MsgBox.h"
#include "foundation/ui/CRights.h"
#include "foundation/users/CUser.h"
#include "platform/qt/ControlId.h"

using users::UserListLogic;

namespace {

QPushButton* Button(QWidget* parent, const char* text, int id) {
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    plat::setControlId(b, id);
    // Push buttons in a dialog are auto-default, so the focused one would take over Enter.
    // Switched off here, Enter stays with the close button.
    b->setAutoDefault(false);
    return b;
}

// Giving the list to the constructor appends the item at once, so the setData and setFlags calls
// after it emit itemChanged. Callers hold a QSignalBlocker around this function for that reason.
QListWidgetItem* AddItem(QListWidget* list, const users::UserChoice& c) {
    auto* item = new QListWidgetItem(QString::fromStdU16String(c.name), list);
    item->setData(Qt::UserRole, c.record);
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    return item;
}

// The framework's box answers nothing the list needs beyond OK.
bool Ask(const UserListLogic::Step& step) {
    // Only Go and a confirmed Ask let the command proceed. Refuse shows its text and stops,
    // Nothing stops without a box.
    switch (step.kind) {
        case UserListLogic::Step::Kind::Nothing:
            return false;
        case UserListLogic::Step::Kind::Refuse:
            StandardMessageBox(step.text, MB_OK);
            return false;
        case UserListLogic::Step::Kind::Ask:
            return StandardMessageBox(step.text, MB_OKCANCEL) == IDOK;
        case UserListLogic::Step::Kind::Go:
            return true;
    }
    return false;
}

}  // namespace

CLogList::CLogList(users::CUser& user, QWidget* parent) : QDialog(parent), user_(user), logic_(user) {
    setWindowTitle(QStringLiteral("Lozinke"));
    plat::setControlId(this, kTemplateId);

    list_ = new QListWidget(this);
    plat::setControlId(list_, kListId);
    list_->setViewMode(QListView::ListMode);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    // A double click changes the password, so it never starts an edit.
    list_->setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);

    auto* newButton = Button(this, "Novi", kNewId);
    auto* deleteButton = Button(this, "Obriši", kDeleteId);
    auto* passwordButton = Button(this, "Lozinka", kPasswordId);
    auto* rightsButton = Button(this, "Prava", kRightsId);
    auto* extraButton = Button(this, "Extra", kExtraId);
    auto* close = new QPushButton(QStringLiteral("Zatvori"), this);
    plat::setControlId(close, IDOK);
    close->setDefault(true);

    // The states are read once, while the window is built; they do not follow the selection.
    const UserListLogic::Buttons states = logic_.ButtonStates();
    rightsButton->setVisible(states.rightsShown);
    passwordButton->setEnabled(states.passwordEnabled);
    rightsButton->setEnabled(states.rightsEnabled);
    extraButton->setVisible(states.extraShown);
    if (states.extraShown)
        extraButton->setText(QString::fromStdU16String(states.extraCaption));

    auto* buttons = new QVBoxLayout;
    for (QPushButton* b : {newButton, deleteButton, passwordButton, rightsButton, extraButton})
        buttons->addWidget(b);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_, 1);
    layout->addLayout(buttons);

    // A command's slot, run under the guard.
    auto guarded = [this]<class... A>(void (CLogList::*command)(A...)) {
        // The lambda takes just the command's own parameters. The bool of clicked is therefore
        // dropped for the commands without parameters, while the two item signals hand their item
        // through.
        return [this, command](A... args) { guard_.Run([&] { (this->*command)(args...); }); };
    };
    connect(newButton, &QPushButton::clicked, this, guarded(&CLogList::onNew));
    connect(deleteButton, &QPushButton::clicked, this, guarded(&CLogList::onDelete));
    connect(passwordButton, &QPushButton::clicked, this, guarded(&CLogList::onPasswordOfSelected));
    connect(rightsButton, &QPushButton::clicked, this, guarded(&CLogList::onRights));
    connect(extraButton, &QPushButton::clicked, this, guarded(&CLogList::onExtra));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(list_, &QListWidget::itemChanged, this, guarded(&CLogList::onLabelEdited));
    connect(list_, &QListWidget::itemDoubleClicked, this, guarded(&CLogList::onPasswordOf));

    fill();
    list_->setFocus();
}

// Rebuilds the rows from logic_.Items(), at the start and after a delete. The selection goes to
// the first row each time, and an empty list is left without one.
void CLogList::fill() {
    const QSignalBlocker quiet(list_);
    list_->clear();
    for (const users::UserChoice& c : logic_.Items())
        AddItem(list_, c);
    if (list_->count() > 0)
        list_->setCurrentRow(0);
}

// Record 0 means no selection. The password command does nothing on it; delete, rights and Extra
// pass it on for the logic to judge.
int32_t CLogList::selectedRecord() const {
    const QList<QListWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? 0 : selected.first()->data(Qt::UserRole).toInt();
}

void CLogList::onNew() {
    // The user exists in the logic before it has a row. The item goes to the end of the list, so
    // its row equals this index as long as AddNew appends too.
    const size_t index = logic_.AddNew();
    QListWidgetItem* item;
    {
        const QSignalBlocker quiet(list_);
        item = AddItem(list_, logic_.Items()[index]);
    }
    list_->setCurrentItem(item);
    list_->setFocus();
    // The blocker's scope has ended by now, so a name typed in this edit arrives as itemChanged
    // and is stored by onLabelEdited.
    list_->editItem(item);
}

void CLogList::onLabelEdited(QListWidgetItem* item) {
    const int row = list_->row(item);
    if (row < 0 || static_cast<size_t>(row) >= logic_.Items().size())
        return;
    // Rename finds the user by record, while the name is read back by row below.
    logic_.Rename(item->data(Qt::UserRole).toInt(), item->text().toStdU16String());
    // The stored name, or the old one when nothing was stored.
    const QSignalBlocker quiet(list_);
    // Without the blocker this setText would emit itemChanged and start another rename.
    item->setText(QString::fromStdU16String(logic_.Items()[row].name));
}

void CLogList::onDelete() {
    const int32_t record = selectedRecord();
    if (!Ask(logic_.DeleteStep(record)))
        return;
    logic_.Delete(record);
    fill();
}

void CLogList::onPasswordOfSelected() {
    if (const int32_t record = selectedRecord())
        user_.ChangePassword(record);
}

// Uses the item that was double-clicked, whatever the selection is.
void CLogList::onPasswordOf(QListWidgetItem* item) {
    if (const int32_t record = item->data(Qt::UserRole).toInt())
        user_.ChangePassword(record);
}

void CLogList::onRights() {
    const int32_t record = selectedRecord();
    if (!Ask(logic_.RightsStep(record)))
        return;
    CRights rights(user_, record, this);
    rights.exec();
}

void CLogList::onExtra() { logic_.Extra(selectedRecord()); }

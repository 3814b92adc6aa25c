/*
 * Shows a doc::FinancialStatus owned by the caller, which must outlive the dialog, and lets the
 * buttons act on it. The dialog keeps no rows of its own: the model's callback reads them from
 * status_, and Refresh gives the model just their number. The first summing and the button actions
 * all go through Run, so count and buttons are brought up to date after a success and after a file
 * error alike.
 */
#include "register_app/dialogs/receipt/CFisPrnFinDlg.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "foundation/mlib/MFileException.h"
#include "platform/qt/ControlId.h"
#include "register_app/dialogs/receipt/CDepozitDlg.h"
#include "register_app/dialogs/receipt/DialogLists.h"
#include "register_app/document/FinancialStatus.h"
#include "register_app/files/Depozit.h"

CFisPrnFinDlg::CFisPrnFinDlg(doc::FinancialStatus& status, QWidget* parent) : QDialog(parent), status_(status) {
    plat::setControlId(this, kDialogId);
    setWindowTitle(QStringLiteral("Finansijski status"));
    model_ = new RowsModel({{QString(), -250, Qt::AlignLeft}, {QString(), -100, Qt::AlignRight}},
                           [this](int row, int column) {
                               const doc::StatusRow& r = status_.Rows()[static_cast<size_t>(row)];
                               return QString::fromStdU16String(column == 0 ? r.caption : r.AmountText());
                           },
                           this);
    list_ = MakeDialogList(this, kListId, model_, false);
    // The list is for reading only; without focus it leaves the keys to the buttons.
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    auto button = [this](const QString& text, int id) {
        auto* b = new QPushButton(text, this);
        plat::setControlId(b, id);
        b->setAutoDefault(true);  // Enter presses the button with the focus
        return b;
    };
    auto* deposit = button(QStringLiteral("Depozit"), kDepositId);
    x_ = button(QStringLiteral("Štampanje (X)"), kXId);
    z_ = button(QStringLiteral("Štampanje sa poništavanjem (Z)"), kZId);
    reset_ = button(QStringLiteral("Poništavanje bez štampanja (Z)"), kResetId);
    connect(deposit, &QPushButton::clicked, this, [this] { EnterDeposit(); });
    connect(x_, &QPushButton::clicked, this, [this] { Run([this] { status_.PrintX(); }); });
    connect(z_, &QPushButton::clicked, this, [this] { Run([this] { status_.PrintZ(); }); });
    connect(reset_, &QPushButton::clicked, this, [this] { Run([this] { status_.Reset(); }); });
    auto* buttons = new QVBoxLayout;
    for (auto* b : {deposit, x_, z_, reset_})
        buttons->addWidget(b);
    buttons->addStretch();
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(buttons);
    // Must come after the model and buttons are built, because Run ends in Refresh, which uses
    // them.
    Run([this] { status_.Refresh(); });
    deposit->setFocus();
}

// Only file errors stop here; another exception type passes on to the caller and skips the
// Refresh.
template <class Action>
void CFisPrnFinDlg::Run(Action action) {
    try {
        action();
    } catch (const MLib::MFileException&) {
        // Reported where it happened; the list shows what was summed last.
    }
    Refresh();
}

void CFisPrnFinDlg::Refresh() {
    model_->SetRowCount(static_cast<int>(status_.Rows().size()));
    // Without rows the two reports and the reset are off, while the deposit button stays on.
    const bool rows = status_.HasRows();
    for (auto* b : {x_, z_, reset_})
        b->setEnabled(rows);
}

void CFisPrnFinDlg::EnterDeposit() {
    CDepozitDlg dlg(status_.DepositAmount(), this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    // A cancelled entry has returned before this. Run calls the action at once, so capturing the
    // local dialog by reference holds.
    Run([&] { status_.EnterDeposit(dlg.Amount(), dlg.Print()); });
}

/*
 * Shows buyer-code entries in a two-column table and keeps the code of the row marked when the
 * dialog is accepted. The constructor copies the entries of the requested kind first, then builds
 * a model that reads that copy, the view and the buttons. The caller runs the dialog and
 * afterwards reads the result through GetCode. An empty result covers both a cancelled dialog and
 * an OK without a marked row.
 */
#include "register_app/dialogs/receipt/KupSifrDlg.h"

#include <QAbstractTableModel>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include "foundation/ui/UserDialogsCommon.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"

// The list's rows are asked for as they are drawn, from the copy of the
// entries the dialog holds.
class KupSifrDlg::Model : public QAbstractTableModel {
public:
    // Only a reference is kept, so the dialog's entries_ must be filled before the model is made.
    // It must not change afterwards either, because the model sends no change or reset signals to
    // the view.
    Model(const std::vector<CKupSifr::Entry>& entries, QObject* parent)
        : QAbstractTableModel(parent), entries_(entries) {}

    int rowCount(const QModelIndex& parent) const override {
        return parent.isValid() ? 0 : static_cast<int>(entries_.size());
    }
    int columnCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : 2; }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount({}))
            return {};
        if (role == Qt::DisplayRole) {
            const CKupSifr::Entry& e = entries_[static_cast<size_t>(index.row())];
            return QString::fromStdU16String(index.column() == 0 ? e.code : e.text);
        }
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | (index.column() == 0 ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (orientation != Qt::Horizontal)
            return {};
        if (role == Qt::DisplayRole)
            return section == 0 ? QStringLiteral("Šifra") : QStringLiteral("Opis");
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(Qt::AlignVCenter | (section == 0 ? Qt::AlignRight : Qt::AlignLeft));
        return {};
    }

private:
    const std::vector<CKupSifr::Entry>& entries_;
};

KupSifrDlg::KupSifrDlg(const CKupSifr& kinds, bool idKinds, QWidget* parent)
    : QDialog(parent), entries_(kinds.GetEntries(idKinds)) {
    setWindowTitle(idKinds ? QStringLiteral("Šifre ID-a kupaca") : QStringLiteral("Šifre opcionih podataka kupca"));
    model_ = new Model(entries_, this);
    list_ = new QTableView(this);
    plat::setControlId(list_, kListId);
    list_->setModel(model_);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setSortingEnabled(false);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setTabKeyNavigation(false);
    list_->verticalHeader()->hide();
    const int x = list_->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    list_->setColumnWidth(0, 8 * x);
    list_->setColumnWidth(1, 58 * x);
    // The 66 is the sum of the two column widths above, 8 and 58, so a change to either column has
    // to be carried over here.
    list_->setMinimumWidth(66 * x + 4 * list_->frameWidth() + 24);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(list_);
    layout->addLayout(user_dialogs::OkCancelRow(this));
    // QDialog clicks its default button on Enter, which lets the user accept while the focus stays
    // in the list.
    if (auto* ok = plat::findControlAs<QPushButton>(this, IDOK))
        ok->setDefault(true);

    if (!entries_.empty()) {
        // Marking the first row at the start means that Enter pressed at once takes the first
        // entry, because accept reads the selection and not the current index. An empty list has
        // no index to mark.
        const QModelIndex first = model_->index(0, 0);
        list_->setCurrentIndex(first);
        list_->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    list_->setFocus();
}

KupSifrDlg::~KupSifrDlg() = default;

void KupSifrDlg::accept() {
    const QModelIndexList marked = list_->selectionModel()->selectedRows();
    // The row number indexes entries_ directly, which holds because the view shows the model
    // unsorted and without a proxy. The code is stored before the base accept ends the dialog.
    if (!marked.isEmpty())
        code_ = entries_[static_cast<size_t>(marked.front().row())].code;
    QDialog::accept();
}

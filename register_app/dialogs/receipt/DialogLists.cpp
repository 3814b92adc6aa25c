/*
 * Supplies the table model and the helper functions that a search dialog puts together into its
 * result list. RowsModel stores column descriptions and a row count but no cell text, which it
 * fetches through the caller's function. A dialog creates the model, passes it to MakeDialogList
 * and routes Enter to itself with AttachEnterCommand. Its event handler then calls
 * HandleSearchEnter, which runs either the search or the choice, and ShowFoundRows publishes the
 * number of matches.
 */
#include "register_app/dialogs/receipt/DialogLists.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

#include "platform/qt/Accelerators.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"

RowsModel::RowsModel(std::vector<ListColumn> columns, Cell cell, QObject* parent)
    : QAbstractTableModel(parent), columns_(std::move(columns)), cell_(std::move(cell)) {}

void RowsModel::SetRowCount(int rows) {
    // The full reset makes the view ask for the cells again even when the count stays the same,
    // since a new search can put other rows behind it. A reset also clears the selection, so it
    // has to be set again afterwards.
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

int RowsModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int RowsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant RowsModel::data(const QModelIndex& index, int role) const {
    // The row check keeps the caller's cell function from being asked for a row beyond the last
    // published count.
    if (!index.isValid() || index.row() >= rows_)
        return {};
    if (role == Qt::DisplayRole)
        return cell_(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | columns_[static_cast<size_t>(index.column())].align);
    return {};
}

QVariant RowsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount({}))
        return {};
    const ListColumn& c = columns_[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole)
        return c.heading;
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(Qt::AlignVCenter | c.align);
    return {};
}

QTableView* MakeDialogList(QWidget* parent, int id, RowsModel* model, bool header) {
    auto* list = new QTableView(parent);
    plat::setControlId(list, id);
    list->setModel(model);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setSelectionBehavior(QAbstractItemView::SelectRows);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setTabKeyNavigation(false);
    list->verticalHeader()->hide();
    if (!header)
        list->horizontalHeader()->hide();
    const int x = list->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    int total = 0;
    for (int i = 0; i < model->columnCount({}); ++i) {
        const int w = model->Columns()[static_cast<size_t>(i)].widthX;
        // With an "X" 8 pixels wide, a widthX of 10 gives 80 pixels, while -120 gives 120 pixels
        // whatever the font.
        const int px = w < 0 ? -w : w * x;
        list->setColumnWidth(i, px);
        total += px;
    }
    // Columns of 10 and 30 at 8 pixels per "X" make 320, and with a frame of 1 the minimum is 320
    // + 4 + 24 = 348.
    list->setMinimumWidth(total + 4 * list->frameWidth() + 24);
    return list;
}

bool SelectFirstRow(QTableView* list) {
    if (list->model()->rowCount({}) == 0)
        return false;
    const QModelIndex first = list->model()->index(0, 0);
    list->setCurrentIndex(first);
    list->selectionModel()->select(first, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->setFocus();
    return true;
}

int SelectedRow(const QTableView* list) {
    // selectedRows reports a row only when it is selected in full, which the SelectRows behaviour
    // set in MakeDialogList provides.
    const QModelIndexList rows = list->selectionModel()->selectedRows();
    return rows.isEmpty() ? -1 : rows.front().row();
}

void AttachEnterCommand(QWidget* dialog) {
    plat::AcceleratorScope scope;
    scope.tables = {plat::acceleratorTable(plat::accel::kOkTable)};
    scope.target = dialog;
    plat::attachAccelerators(dialog, std::move(scope));
}

bool HandleSearchEnter(QEvent* e, QWidget* dialog, const QTableView* list, const std::function<void()>& search,
                       const std::function<void()>& choose) {
    auto* command = plat::commandEvent(e);
    if (!command || command->id() != plat::accel::kOk)
        return false;
    // The focus alone decides, so Enter on a focused but empty list still calls choose.
    if (dialog->focusWidget() == list)
        choose();
    else
        search();
    e->accept();
    return true;
}

void ShowFoundRows(RowsModel* model, QTableView* list, QWidget* text, int rows) {
    model->SetRowCount(rows);
    if (!SelectFirstRow(list))
        text->setFocus();
}

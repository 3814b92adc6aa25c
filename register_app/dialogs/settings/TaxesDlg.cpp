/*
 * Shows the tax-rate table in a read-only grid. TaxRateModel answers the view's questions straight
 * from the table's rows, and kColumns supplies the captions, alignments and relative widths to
 * both the model and the page. Adding or moving a column means changing kColumns and the switch in
 * data together.
 */
#include "register_app/dialogs/settings/TaxesDlg.h"

#include <QHeaderView>
#include <QTableView>
#include <QVBoxLayout>

#include "fiscal_client/processor/CTaxRateTable.h"
#include "platform/qt/ControlId.h"

namespace {

struct Column {
    const char* caption;
    // Counted in widths of the letter X in the view's font: 12 with an X of 9 pixels gives 108
    // pixels.
    int widthX;
    Qt::Alignment alignment;
};
constexpr Column kColumns[] = {
    {"Oznaka", 8, Qt::AlignRight},
    {"Naziv", 12, Qt::AlignLeft},
    {"Tip", 16, Qt::AlignLeft},
    {"Stopa/Iznos", 14, Qt::AlignRight},
};

}  // namespace

int TaxRateModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children in a flat table, so Qt must get 0 for
    // it; columnCount follows the same rule.
    return parent.isValid() ? 0 : static_cast<int>(table_.rows.size());
}

int TaxRateModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(std::size(kColumns));
}

QVariant TaxRateModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[index.column()].alignment | Qt::AlignVCenter);
    if (role != Qt::DisplayRole)
        return {};
    const TaxRateRow& row = table_.rows[static_cast<size_t>(index.row())];
    switch (index.column()) {
    case 0: return QString::fromStdU16String(row.label);
    case 1: return QString::fromStdU16String(row.categoryName);
    case 2: return QString::fromStdU16String(row.categoryType);
    // A rate of 20 is shown as 20,00. QString::number ignores the locale and groups no thousands,
    // so the only point to replace is the decimal one.
    default: return QString::number(row.rate, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
    }
}

QVariant TaxRateModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromUtf8(kColumns[section].caption);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue(kColumns[section].alignment | Qt::AlignVCenter);
    return {};
}

TaxesDlg::TaxesDlg(const CTaxRateTable& table, QWidget* parent) : SettingsPage(194, parent) {
    view_ = new QTableView(this);
    plat::setControlId(view_, 1549);
    // setModel does not take ownership; making the view the parent is what deletes the model with
    // it.
    view_->setModel(new TaxRateModel(table, view_));
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSortingEnabled(false);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    const int x = view_->fontMetrics().horizontalAdvance(QLatin1Char('X'));
    for (int c = 0; c < static_cast<int>(std::size(kColumns)); ++c)
        view_->setColumnWidth(c, kColumns[c].widthX * x);
    // With no rates loaded there is no cell 0, 0 to make current.
    if (view_->model()->rowCount() > 0)
        view_->setCurrentIndex(view_->model()->index(0, 0));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(view_);
}

#pragma once
// The read-only lists of the receipt window's dialogs: columns with widths
// in multiples of "X", rows asked for as they are drawn, full-row selection.
#include <QAbstractTableModel>
#include <QString>
#include <functional>
#include <vector>

class QTableView;
class QWidget;

struct ListColumn {
    QString heading;
    int widthX = 10;  // times the width of "X"; negative: pixels
    Qt::Alignment align = Qt::AlignLeft;
};

class RowsModel : public QAbstractTableModel {
public:
    using Cell = std::function<QString(int row, int column)>;
    RowsModel(std::vector<ListColumn> columns, Cell cell, QObject* parent);

    void SetRowCount(int rows);
    int rowCount(const QModelIndex& parent) const override;
    int columnCount(const QModelIndex& parent) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    const std::vector<ListColumn>& Columns() const { return columns_; }

private:
    std::vector<ListColumn> columns_;
    Cell cell_;
    int rows_ = 0;
};

// A list over the model, with its control id and column widths.
QTableView* MakeDialogList(QWidget* parent, int id, RowsModel* model, bool header = true);
// Selects row 0 (when there is one) and gives the list the focus; false when
// the list is empty.
bool SelectFirstRow(QTableView* list);
// The selected row, or -1.
int SelectedRow(const QTableView* list);
// Enter (table 136) as command 1 to the dialog, which handles it itself:
// the search dialogs keep Up and Down for their lists.
void AttachEnterCommand(QWidget* dialog);
// The search dialogs' Enter: in the list it chooses, elsewhere it searches.
// True when e was that command.
bool HandleSearchEnter(QEvent* e, QWidget* dialog, const QTableView* list, const std::function<void()>& search,
                       const std::function<void()>& choose);
// Shows that many rows; with rows the first is selected and the list has the
// focus, without the focus goes back to the text.
void ShowFoundRows(RowsModel* model, QTableView* list, QWidget* text, int rows);

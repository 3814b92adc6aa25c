/*
 * Lets a Qt item view be used as a flat list addressed by row number. Item turns a row into an
 * index in column 0 under the view's root, so only the children of that root are counted, added or
 * removed. No state is kept here: the model, current index and selection are read from the view at
 * each call.
 */
#include "foundation/ui/ItemViewList.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>

QModelIndex ItemViewList::Item(int item) const {
    QAbstractItemModel* model = view_.model();
    return model ? model->index(item, 0, view_.rootIndex()) : QModelIndex();
}

int ItemViewList::GetItemCount() const {
    QAbstractItemModel* model = view_.model();
    return model ? model->rowCount(view_.rootIndex()) : 0;
}

void ItemViewList::SetItemCount(int count) {
    QAbstractItemModel* model = view_.model();
    if (!model || count < 0)
        return;
    // Rows are added or removed at the end: going from 5 to 8 inserts 3 at row 5, going from 5 to
    // 2 removes 3 from row 2. The model must support this, or the count stays.
    const int now = model->rowCount(view_.rootIndex());
    if (count > now)
        model->insertRows(now, count - now, view_.rootIndex());
    else if (count < now)
        model->removeRows(count, now - count, view_.rootIndex());
}

void ItemViewList::RedrawItems(int first, int last) {
    const QRect from = view_.visualRect(Item(first));
    const QRect to = view_.visualRect(Item(last));
    view_.viewport()->update(from.united(to));
}

int ItemViewList::GetTopIndex() const {
    const QModelIndex top = view_.indexAt(QPoint(1, 1));
    return top.isValid() ? top.row() : 0;
}

int ItemViewList::GetCountPerPage() const {
    // Row 0 stands for all rows: a viewport of 205 with a height of 20 gives 10, leaving out the
    // partial row. An empty list gives 0.
    const int height = view_.sizeHintForRow(0);
    return height > 0 ? view_.viewport()->height() / height : 0;
}

void ItemViewList::EnsureVisible(int item) {
    const QModelIndex index = Item(item);
    if (index.isValid())
        view_.scrollTo(index, QAbstractItemView::EnsureVisible);
}

int ItemViewList::GetSelectionMark() const {
    const QModelIndex current = view_.currentIndex();
    return current.isValid() ? current.row() : -1;
}

void ItemViewList::SetSelectionMark(int item) {
    const QModelIndex index = Item(item);
    // NoUpdate moves the current index and leaves the selection alone.
    if (index.isValid() && view_.selectionModel())
        view_.selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
}

void ItemViewList::SetItemSelectedFocused(int item, bool on) {
    QItemSelectionModel* selection = view_.selectionModel();
    const QModelIndex index = Item(item);
    if (!selection || !index.isValid())
        return;
    if (on) {
        selection->select(index, QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
        return;
    }
    selection->select(index, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    // The current index is cleared only if it is this item, so deselecting one row does not take
    // the focus from another.
    if (selection->currentIndex() == index)
        selection->clearCurrentIndex();
}

void ItemViewList::ClearSelection() {
    if (QItemSelectionModel* selection = view_.selectionModel()) {
        selection->clearSelection();
        selection->clearCurrentIndex();
    }
}

void ItemViewList::SetFocus() { view_.setFocus(); }

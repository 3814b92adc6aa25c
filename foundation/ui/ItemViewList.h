#pragma once
// A Qt item view as the list control a document's refresh drives. Items are
// the rows of column 0 under the root; the item count is set by inserting or
// removing rows at the end, so the model must allow that (a string-list or
// standard item model does).
#include "foundation/recset/CListUpdate.h"

class QAbstractItemView;
class QModelIndex;

class ItemViewList : public ListControl {
public:
    explicit ItemViewList(QAbstractItemView& view) : view_(view) {}

    int GetItemCount() const override;
    void SetItemCount(int count) override;
    void RedrawItems(int first, int last) override;
    int GetTopIndex() const override;
    int GetCountPerPage() const override;
    void EnsureVisible(int item) override;
    int GetSelectionMark() const override;
    void SetSelectionMark(int item) override;
    void SetItemSelectedFocused(int item, bool on) override;
    void ClearSelection() override;
    void SetFocus() override;

private:
    QModelIndex Item(int item) const;

    QAbstractItemView& view_;
};

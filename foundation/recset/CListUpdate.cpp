/*
 * Carries a collected refresh out on a list control in a fixed order and then clears it, so each
 * request takes effect once. The count goes first because the redraw range is cut to it, and
 * scrolling and selecting refer to the new items.
 */
#include "foundation/recset/CListUpdate.h"

#include <algorithm>

void CListUpdate::Reset() {
    tags = {};
    itemCount = kLeaveCount;
    firstRedraw = lastRedraw = visiblePage = setCount = 0;
    selectAlone = addSelection = scrollTo = focus = 0;
}

void CListUpdate::Apply(ListControl& list) {
    if (itemCount != kLeaveCount && (setCount || list.GetItemCount() != itemCount))
        list.SetItemCount(itemCount);

    int first = firstRedraw;
    int last = lastRedraw == 0 ? first : lastRedraw;
    // With top index 10 and 20 items per page this gives 11 to 31, drawn as 10 to 30: one row more
    // than fits whole, for a row cut off at the bottom.
    if (visiblePage) {
        first = list.GetTopIndex() + 1;
        last = first + list.GetCountPerPage();
    }
    if (last == kToPageEnd)
        last = first + list.GetCountPerPage() + 1;
    if (first != 0) {
        // A range past the items (a page end beyond the last, a count that
        // shrank) is drawn only where there are items.
        const int from = std::max(first - 1, 0);
        const int to = std::min(last - 1, list.GetItemCount() - 1);
        if (from <= to)
            list.RedrawItems(from, to);
    }

    if (scrollTo != 0)
        list.EnsureVisible(scrollTo - 1);

    if (selectAlone != 0) {
        const int mark = list.GetSelectionMark();
        if (mark < 0)
            list.ClearSelection();
        else
            list.SetItemSelectedFocused(mark, false);
        list.SetItemSelectedFocused(selectAlone - 1, true);
        // The next refresh finds its item to deselect through this mark.
        list.SetSelectionMark(selectAlone - 1);
    }
    if (addSelection != 0) {
        list.SetItemSelectedFocused(addSelection - 1, true);
        list.SetSelectionMark(addSelection - 1);
    }

    if (focus == kFocusList)
        list.SetFocus();
    Reset();
}

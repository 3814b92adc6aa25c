#pragma once
// One pending refresh of a report-style list that a document keeps for its
// list views: what to recount, redraw, scroll to, select and focus the next
// time a view applies it. Items are 1-based here (0 = none); the control
// counts from 0.
#include <array>
#include <cstdint>

// What a refresh needs of a list control; the Qt item views have an adapter
// in foundation/ui.
class ListControl {
public:
    virtual ~ListControl() = default;
    virtual int GetItemCount() const = 0;
    virtual void SetItemCount(int count) = 0;
    // Items first..last (0-based, both inside the list) are drawn again.
    virtual void RedrawItems(int first, int last) = 0;
    virtual int GetTopIndex() const = 0;
    // Items that fit in the view whole.
    virtual int GetCountPerPage() const = 0;
    // Scrolls until the item is wholly in view.
    virtual void EnsureVisible(int item) = 0;
    // The item a selection starts from, -1 when none.
    virtual int GetSelectionMark() const = 0;
    virtual void SetSelectionMark(int item) = 0;
    // Selected and focused, or neither.
    virtual void SetItemSelectedFocused(int item, bool on) = 0;
    virtual void ClearSelection() = 0;
    virtual void SetFocus() = 0;
};

class CListUpdate {
public:
    static constexpr int32_t kLeaveCount = -1;
    static constexpr int32_t kToPageEnd = -1;
    static constexpr int32_t kFocusList = 3;

    CListUpdate() { Reset(); }
    virtual ~CListUpdate() = default;

    // Everything 0, the item count left as it is.
    void Reset();
    // Carries the refresh out on the list, then resets.
    void Apply(ListControl& list);

    // Kept for the views that file their own values here; the refresh
    // reads none of them.
    std::array<int32_t, 4> tags;
    int32_t itemCount;    // kLeaveCount: leave it
    int32_t firstRedraw;  // 0: none
    int32_t lastRedraw;   // 0: the first only; kToPageEnd: to the end of the page
    int32_t visiblePage;  // redraw the visible page
    int32_t setCount;     // set the count even when it is unchanged
    int32_t selectAlone;  // the only selected item
    int32_t addSelection;
    int32_t scrollTo;
    int32_t focus;        // kFocusList: give the list the keyboard focus
};

/*
 * Checks how a CListUpdate collects changes for a list control and carries them out in one Apply.
 * Items are numbered from 1 in the update and from 0 in the control, so item 9 in a case appears
 * as 8 in the calls. FakeList keeps those calls as text, which lets a case compare their order as
 * well as their arguments.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/recset/CListUpdate.h"

namespace {

// A list of count items, a page of 10 from item top, that writes down every
// call the refresh makes.
class FakeList : public ListControl {
public:
    // The getters leave no trace in calls, so the expected lists hold only what changes the list.
    int GetItemCount() const override { return count; }
    void SetItemCount(int n) override {
        calls.push_back("count " + std::to_string(n));
        // Kept because the redraw that follows in the same Apply is cut to the new count: with 3
        // items, a range of 2 to 9 becomes 1..2.
        count = n;
    }
    void RedrawItems(int first, int last) override {
        calls.push_back("redraw " + std::to_string(first) + ".." + std::to_string(last));
    }
    int GetTopIndex() const override { return top; }
    int GetCountPerPage() const override { return 10; }
    void EnsureVisible(int item) override { calls.push_back("visible " + std::to_string(item)); }
    int GetSelectionMark() const override { return mark; }
    void SetSelectionMark(int item) override {
        calls.push_back("mark " + std::to_string(item));
        // Also kept, since a later step or Apply may ask for the mark to know which item to
        // deselect.
        mark = item;
    }
    void SetItemSelectedFocused(int item, bool on) override {
        calls.push_back((on ? "select " : "deselect ") + std::to_string(item));
    }
    void ClearSelection() override { calls.push_back("deselect all"); }
    void SetFocus() override { calls.push_back("focus"); }

    // The expected calls rest on these three values, for example "redraw 20..30" on top 20 and
    // "deselect 4" on mark 4.
    int count = 50;
    int top = 20;
    int mark = 4;
    std::vector<std::string> calls;
};

TEST(CListUpdate, ApplyDrivesTheList) {
    using U = CListUpdate;
    // Redraw ranges are cut to the last item: 45 to 70 of 50 items gives 44..49, and 60 to 70
    // gives no call. With kToPageEnd the end is the first item plus the page, 5 + 10 = 15.
    // setCount repeats a count that has not changed, but does nothing when no itemCount is
    // pending.
    struct Case {
        const char* why;
        void (*set)(U&);
        std::vector<std::string> want;
    } cases[] = {
        {"nothing pending", [](U&) {}, {}},
        {"a new count", [](U& u) { u.itemCount = 60; }, {"count 60"}},
        {"the same count", [](U& u) { u.itemCount = 50; }, {}},
        {"the same count, forced", [](U& u) { u.itemCount = 50; u.setCount = 1; }, {"count 50"}},
        {"forced, but left", [](U& u) { u.setCount = 1; }, {}},
        {"last 0 is the first only", [](U& u) { u.firstRedraw = 7; }, {"redraw 6..6"}},
        {"a range", [](U& u) { u.firstRedraw = 3; u.lastRedraw = 5; }, {"redraw 2..4"}},
        {"the visible page", [](U& u) { u.visiblePage = 1; u.firstRedraw = 2; }, {"redraw 20..30"}},
        {"last -1 runs past the page", [](U& u) { u.firstRedraw = 5; u.lastRedraw = U::kToPageEnd; }, {"redraw 4..15"}},
        {"a range past the count", [](U& u) { u.firstRedraw = 45; u.lastRedraw = 70; }, {"redraw 44..49"}},
        {"a range wholly past the count", [](U& u) { u.firstRedraw = 60; u.lastRedraw = 70; }, {}},
        {"a count that shrank first", [](U& u) { u.itemCount = 3; u.firstRedraw = 2; u.lastRedraw = 9; },
         {"count 3", "redraw 1..2"}},
        {"select alone", [](U& u) { u.selectAlone = 9; }, {"deselect 4", "select 8", "mark 8"}},
        {"add", [](U& u) { u.addSelection = 9; }, {"select 8", "mark 8"}},
        {"scroll into view", [](U& u) { u.scrollTo = 33; }, {"visible 32"}},
        {"focus 3", [](U& u) { u.focus = U::kFocusList; }, {"focus"}},
        {"other focus values", [](U& u) { u.focus = 1; }, {}},
        {"all in order", [](U& u) { u.itemCount = 40; u.firstRedraw = 1; u.scrollTo = 2; u.selectAlone = 2; u.addSelection = 3; u.focus = 3; },
         {"count 40", "redraw 0..0", "visible 1", "deselect 4", "select 1", "mark 1", "select 2", "mark 2", "focus"}},
    };
    for (const auto& c : cases) {
        // Apply changes both the list and the update, so each case starts with new ones.
        FakeList list;
        U update;
        c.set(update);
        update.Apply(list);
        EXPECT_EQ(list.calls, c.want) << c.why;
    }
}

TEST(CListUpdate, SelectAloneWithoutAMarkClearsTheSelection) {
    FakeList list;
    // Without a mark there is no single item to deselect, so the whole selection is cleared before
    // item 0 is selected.
    list.mark = -1;
    CListUpdate update;
    update.selectAlone = 1;
    update.Apply(list);
    EXPECT_EQ(list.calls, (std::vector<std::string>{"deselect all", "select 0", "mark 0"}));
}

TEST(CListUpdate, ApplyAndResetLeaveNothingPending) {
    CListUpdate update;
    update.tags = {1, 2, 3, 4};
    update.itemCount = 9;
    // Every kind of change is made pending, so one that Apply failed to reset would show up as a
    // call in the second round.
    update.firstRedraw = update.lastRedraw = update.visiblePage = update.setCount = 1;
    update.selectAlone = update.addSelection = update.scrollTo = 1;
    update.focus = CListUpdate::kFocusList;
    FakeList list;
    update.Apply(list);
    // Drops the calls of the first Apply, leaving only those of the second to be checked.
    list.calls.clear();
    update.Apply(list);
    EXPECT_TRUE(list.calls.empty());
    // The idle value is -1 here, whereas the tags go back to 0.
    EXPECT_EQ(update.itemCount, -1);
    EXPECT_EQ(update.tags, (std::array<int32_t, 4>{}));
}

}  // namespace

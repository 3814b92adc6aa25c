/*
 * Applies CListUpdate requests to a QListView through ItemViewList and reads the outcome back from
 * the view and its model. Row numbers in a request count from 1, while Qt and the list's own
 * getters count from 0, so a request for 150 is checked at row 149.
 */
#include <gtest/gtest.h>

#include <QListView>
#include <QStringListModel>

#include "foundation/recset/CListUpdate.h"
#include "foundation/ui/ItemViewList.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

class ItemViewListTest : public ::testing::Test {
protected:
    void SetUp() override {
        QStringList rows;
        // Far more rows than a view 120 pixels high can show, so scrolling has something to do.
        for (int i = 1; i <= 200; ++i)
            rows << QString("Stavka %1").arg(i);
        model.setStringList(rows);
        view.setModel(&model);
        view.resize(200, 120);
        testing_support::showActive(&view);
    }
    bool WhollyVisible(int row) {
        // A row cut by the edge of the viewport does not count.
        return view.viewport()->rect().contains(view.visualRect(model.index(row)));
    }
    QStringListModel model;
    QListView view;
    // Declared after view, since members are built in this order and it refers to view.
    ItemViewList list{view};
};

TEST_F(ItemViewListTest, ScrollsSelectsAndFocuses) {
    view.setCurrentIndex(model.index(4));
    view.clearFocus();
    ASSERT_FALSE(WhollyVisible(149));
    const int perPage = list.GetCountPerPage();
    EXPECT_GT(perPage, 0);
    EXPECT_LT(perPage, 200);

    CListUpdate update;
    update.scrollTo = 150;
    update.selectAlone = 150;
    update.focus = CListUpdate::kFocusList;
    update.Apply(list);
    EXPECT_TRUE(WhollyVisible(149));
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(149)});
    EXPECT_EQ(view.currentIndex(), model.index(149));
    EXPECT_EQ(list.GetSelectionMark(), 149);
    EXPECT_TRUE(view.hasFocus());
    // Only a range is checked, as the exact top row depends on the row height.
    EXPECT_GT(list.GetTopIndex(), 100);
    EXPECT_LE(list.GetTopIndex(), 149);

    // The earlier fields stay set, so row 150 is selected alone again before 151 joins it.
    update.addSelection = 151;
    update.Apply(list);
    EXPECT_EQ(view.selectionModel()->selectedRows().size(), 2);
    EXPECT_EQ(list.GetSelectionMark(), 150);
}

TEST_F(ItemViewListTest, SelectAloneWithoutACurrentItemClearsTheSelection) {
    view.selectionModel()->select(model.index(3), QItemSelectionModel::Select);
    // Leaves row 3 selected with no current item.
    view.selectionModel()->clearCurrentIndex();
    CListUpdate update;
    update.selectAlone = 1;
    update.Apply(list);
    EXPECT_EQ(view.selectionModel()->selectedRows(), QModelIndexList{model.index(0)});
}

TEST_F(ItemViewListTest, SetsTheItemCount) {
    CListUpdate update;
    update.itemCount = 20;
    update.firstRedraw = 15;
    // The redraw range reaches past the 20 remaining items.
    update.lastRedraw = 40;
    update.Apply(list);
    EXPECT_EQ(model.rowCount(), 20);
    update.itemCount = 25;
    update.Apply(list);
    EXPECT_EQ(model.rowCount(), 25);
    EXPECT_EQ(model.index(0).data().toString(), "Stavka 1");
}

}  // namespace

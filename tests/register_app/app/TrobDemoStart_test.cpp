#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <set>

#include "platform/qt/Cursor.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/files/CTrobKup.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tools/demo_seed/DemoAccounting.h"

using app_test::DemoStartTest;

namespace {

// The cashier logs in and the receipt window opens.
TEST_F(DemoStartTest, ReachesTheReceiptWindowOnTheSeedersData) {
    const int cursorBefore = plat::CursorCounter::count();
    ASSERT_NO_FATAL_FAILURE(Start());

    CMainFrame& frame = app->MainFrame();
    EXPECT_EQ(frame.windowTitle(), "Trob");
    EXPECT_EQ(frame.StatusBar().PaneText(CMainFrame::kUserPane), "Kasir");
    EXPECT_EQ(frame.LinkTimerId(), CMainFrame::kLinkTimerId);
    ASSERT_NE(app->ChildFrame(), nullptr);
    EXPECT_EQ(frame.centralWidget(), app->ChildFrame());
    EXPECT_EQ(plat::CursorCounter::count(), cursorBefore - 1);
    EXPECT_TRUE(std::filesystem::exists(data / "TrRb.dat")) << "the link copied the goods";
    CTrobKup customers(sys::fromUtf8(data.string()));
    for (const demo_seed::DemoCustomer& c : demo_seed::DemoCustomers()) {
        EXPECT_TRUE(customers.FindById(sys::fromUtf8(c.card))) << "the link copied card " << c.card;
        EXPECT_EQ(customers.Rec().GetCardLimit(), c.limit);
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // For a person to look at.
    const QImage shot = frame.grab().toImage();
    EXPECT_EQ(shot.size(), frame.size());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "a blank window";
    std::filesystem::create_directories(TROB_SMOKE_DIR);
    shot.save(QString::fromUtf8(TROB_SMOKE_DIR "/main-window.png"));
    plat::CursorCounter::show(true);
}

}  // namespace

/*
 * Starts the whole register in-process on freshly seeded demo data and checks the state it comes
 * up in. Both tests go through the fixture's Start(), which seeds, runs the start-up with the
 * login runner in force and leaves the application up until the fixture is destroyed. The first
 * test logs in through the fixture's runner, with no dialog; the second installs a runner that
 * shows the real one. Each ends by raising the cursor count that the start-up lowered.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QPixmap>
#include <filesystem>
#include <set>

#include "foundation/ui/CLoginDlg.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/files/CTrobKup.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/support/qt/QtTestKit.h"
#include "tools/demo_seed/DemoAccounting.h"

using app_test::DemoStartTest;

namespace {

// The cashier logs in and the receipt window opens.
TEST_F(DemoStartTest, ReachesTheReceiptWindowOnTheSeedersData) {
    // Taken before Start(), because the check below is relative: the start-up must leave the count
    // exactly one lower.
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
    // Opens the customer table from the data folder by itself, apart from the one the running
    // document uses.
    CTrobKup customers(sys::fromUtf8(data.string()));
    for (const demo_seed::DemoCustomer& c : demo_seed::DemoCustomers()) {
        EXPECT_TRUE(customers.FindById(sys::fromUtf8(c.card))) << "the link copied card " << c.card;
        // Rec() is read right after FindById, which has just moved to that card's record.
        EXPECT_EQ(customers.Rec().GetCardLimit(), c.limit);
    }
    EXPECT_TRUE(boxes.boxes.empty());

    // For a person to look at.
    const QImage shot = frame.grab().toImage();
    EXPECT_EQ(shot.size(), frame.size());
    std::set<QRgb> colours;
    // Every seventh pixel each way is enough: a 700 by 700 window gives 100 by 100 samples. At
    // least three different colours must turn up, so a plain or two-coloured window fails.
    for (int y = 0; y < shot.height(); y += 7)
        for (int x = 0; x < shot.width(); x += 7)
            colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 2u) << "a blank window";
    std::filesystem::create_directories(TROB_SMOKE_DIR);
    shot.save(QString::fromUtf8(TROB_SMOKE_DIR "/main-window.png"));
    plat::CursorCounter::show(true);
}

// The README's cashier logs in through the real login dialog on the
// seeded data: an empty password is refused, "1234" is taken, and the
// cashier holds the seeded rights.
TEST_F(DemoStartTest, TheReadmesCashierLogsInThroughTheLoginDialog) {
    // Takes over from the fixture's runner for this test; exec() holds the start-up until the
    // dialog closes.
    users::ScopedLoginRunner dialogs{[](users::CUser& u) {
        CLoginDlg dialog(u);
        dialog.exec();
    }};
    bool shown = false;
    // Set up before Start(), since the dialog runs its own loop inside it and nothing after that
    // call could type into it.
    testing_support::onNextModal<CLoginDlg>([&](CLoginDlg* dialog) {
        shown = true;
        testing_support::showActive(dialog);
        auto* list = plat::findControlAs<QComboBox>(dialog, CLoginDlg::kUserListId);
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->currentText(), "Kasir");
        // Queued before the keys, as the refusal's box comes up while the second Enter is being
        // handled.
        boxes.answerBox(IDOK);
        testing_support::typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // to the password
        testing_support::typeKey(Qt::Key_Return, Qt::NoModifier, dialog);  // an empty one
        EXPECT_TRUE(dialog->isVisible()) << "an empty password was taken";
        testing_support::typeText("1234", dialog);
        testing_support::typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
        if (dialog->isVisible())
            dialog->reject();  // refused: the start-up ends instead of waiting
    });
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(shown);
    // One box in all: the refusal raised it and the accepted password added none.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, u"Neispravna lozinka");
    // The fixture passes this same user object to InitInstance, so the login's result can be read
    // from it.
    EXPECT_EQ(user.GetLoggedInNo(), 1);
    EXPECT_EQ(app->MainFrame().StatusBar().PaneText(CMainFrame::kUserPane), "Kasir");
    EXPECT_TRUE(user.HasRight(users::CUser::kRightUserList));
    EXPECT_TRUE(user.HasRight(users::CUser::kRightChangeOthersPassword));
    plat::CursorCounter::show(true);
}

}  // namespace

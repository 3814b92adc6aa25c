// A full accounting disk on the running register: the sale is signed and
// kept, the link pane in the status bar turns to the error and one box says
// why; the timer's polls show no second box; once there is room the next
// poll sends the receipt and the pane is well again.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/dialogs/receipt/CTrobPlati.h"
#include "register_app/document/CTrobDoc.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/link/LinkFiles.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/support/ScopedFullFolder.h"
#include "tests/support/StoredReceipts.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;
using app_test::DemoStartTest;
using app_test::Settle;

namespace {

TEST_F(DemoStartTest, AFullAccountingDiskShowsInTheLinkPaneAndOnceInABoxUntilTheUploadGetsThrough) {
    ASSERT_NO_FATAL_FAILURE(Start());
    CMainFrame& frame = app->MainFrame();
    const MyStatusBar& bar = frame.StatusBar();
    CTrobDoc* doc = app->GetActiveDocument();
    ASSERT_NE(doc, nullptr);
    QWidget* window = &frame;
    const std::u16string data = sys::fromUtf8(this->data.string());
    EXPECT_EQ(bar.PaneText(CMainFrame::kLinkPane), "VESBO");

    {
        ScopedFullFolder full(demo.root / "vesbo");
        typeText("2", window);
        Settle();
        typeKey(Qt::Key_Return, Qt::NoModifier, window);
        Settle();
        onNextModal<CTrobPlati>([&](CTrobPlati* dialog) {
            typeText("100", dialog);
            typeKey(Qt::Key_Down, Qt::NoModifier, dialog);
            typeKey(Qt::Key_Return, Qt::NoModifier, dialog);
        });
        boxes.answerBox(IDOK);  // the stall's one box, from the poll after the signed receipt
        typeKey(Qt::Key_F9, Qt::NoModifier, window);
        Settle();
        ASSERT_TRUE(doc->Finished());
        EXPECT_EQ(testing_support::StoredReceipts(doc->Conf().DataFolder(), doc->Conf().rec.registerNo).Counter(), 1);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_NE(boxes.boxes[0].text.find(u"Disk prepunjen."), std::u16string::npos)
            << sys::toUtf8(boxes.boxes[0].text);
        for (int poll = 0; poll < 8; ++poll) {
            frame.OnTimer(CMainFrame::kLinkTimerId);
            Settle();
            EXPECT_EQ(bar.PaneText(CMainFrame::kLinkPane), QString::fromUtf8("VESBO GREŠKA")) << poll;
            EXPECT_EQ(bar.PaneColour(CMainFrame::kLinkPane), QColor(255, 0, 0)) << poll;
        }
        EXPECT_EQ(boxes.boxes.size(), 1u) << "no second box for the same stall";
        EXPECT_EQ(repl::ReadCounter(data, repl::kRepToFile), 0);
    }

    frame.OnTimer(CMainFrame::kLinkTimerId);
    Settle();
    EXPECT_EQ(repl::ReadCounter(data, repl::kRepToFile), 1) << "sent once there is room";
    EXPECT_EQ(bar.PaneText(CMainFrame::kLinkPane), "VESBO");
    EXPECT_EQ(bar.PaneColour(CMainFrame::kLinkPane), QColor(0, 0, 0));
    EXPECT_EQ(boxes.boxes.size(), 1u);
}

}  // namespace

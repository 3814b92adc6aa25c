/*
 * Opens the message box with a given text and checks that the text reaches its label, that Return
 * leaves the box open and that Escape closes it.
 */
#include "register_app/dialogs/receipt/CTrobMsgDlg.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QTest>

#include "platform/qt/ControlId.h"

namespace {

TEST(CTrobMsgDlg, EnterLeavesItOpenAndEscCloses) {
    CTrobMsgDlg box(QString::fromUtf8("Roba nema cenu."));
    box.open();
    // Stops the test if the window never shows, since the visibility checks below would then prove
    // nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_EQ(qobject_cast<QLabel*>(plat::findControl(&box, CTrobMsgDlg::kTextId))->text(),
              QString::fromUtf8("Roba nema cenu."));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_TRUE(box.isVisible());
    QTest::keyClick(&box, Qt::Key_Escape);
    EXPECT_FALSE(box.isVisible());
}

}  // namespace

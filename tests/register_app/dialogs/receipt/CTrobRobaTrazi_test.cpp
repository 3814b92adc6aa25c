/*
 * Drives the goods search dialog by keys over three articles saved in a temporary folder. Return
 * in the text field fills the list with the articles whose names match and moves the focus there.
 * Return in the list writes the chosen article's code into the string given to the constructor and
 * accepts the dialog. With no match the focus, the string and the dialog stay as they were.
 */
#include "register_app/dialogs/receipt/CTrobRobaTrazi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTableView>

#include "platform/qt/ControlId.h"
#include "register_app/files/CTrobRb.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class CTrobRobaTraziTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Local to SetUp(), so this file object is gone before a test opens the dialog on the same
        // folder.
        CTrobRb file(dir.folder());
        struct G { int32_t no; const char16_t *code, *name; double price; } goods[] = {
            {1, u"101", u"Mleko 1l", 120}, {2, u"102", u"Jogurt", 80}, {3, u"103", u"Mleko 0,5l", 70.5},
        };
        for (const auto& g : goods) {
            file.Clear();
            file.Rec().SetAccountingNo(g.no);
            file.Rec().SetCode(g.code);
            file.Rec().SetName(g.name);
            file.Rec().SetUnit(u"kom");
            file.Rec().SetPrice(g.price);
            file.Save();
        }
    }
    TempDir dir;
};

TEST_F(CTrobRobaTraziTest, EnterListsTheMatchesAndEnterInTheListTakesTheCode) {
    MLib::MString<15> code("0");
    CTrobRobaTrazi dlg(dir.folder(), code);
    // Registered before exec(), which does not return until the dialog closes.
    onNextModal<CTrobRobaTrazi>([](CTrobRobaTrazi* d) {
        showActive(d);
        auto* list = plat::findControlAs<QTableView>(d, CTrobRobaTrazi::kListId);
        typeText("mleko", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
        // The small-letter "mleko" finds "Mleko 1l" and "Mleko 0,5l" but not "Jogurt". Row 1 is
        // the second match, and its price of 70.5 shows as 70,50.
        ASSERT_EQ(list->model()->rowCount(), 2);
        EXPECT_EQ(d->focusWidget(), list);
        EXPECT_EQ(list->model()->index(1, 2).data().toString(), "Mleko 0,5l");
        EXPECT_EQ(list->model()->index(1, 4).data().toString(), "70,50");
        // Moves from the first match, code 101, to the second, code 103.
        typeKey(Qt::Key_Down, Qt::NoModifier, d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    ASSERT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(code.view(), "103");
}

TEST_F(CTrobRobaTraziTest, NoMatchKeepsTheFocusInTheTextAndClosesNothing) {
    MLib::MString<15> code("0");
    CTrobRobaTrazi dlg(dir.folder(), code);
    showActive(&dlg);
    auto* text = plat::findControlAs<QLineEdit>(&dlg, CTrobRobaTrazi::kTextId);
    typeText("sir", &dlg);
    typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
    EXPECT_EQ(plat::findControlAs<QTableView>(&dlg, CTrobRobaTrazi::kListId)->model()->rowCount(), 0);
    EXPECT_EQ(dlg.focusWidget(), text);
    // A second Return, with the list still empty, must not accept the dialog or touch the code.
    typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(code.view(), "0");
}

}  // namespace

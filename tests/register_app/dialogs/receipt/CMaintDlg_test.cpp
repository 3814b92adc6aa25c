/*
 * Checks the maintenance dialog with counters in place of the real commands and a scripted
 * presenter in place of message boxes. A click on a copy button leads to a yes/no question, and
 * the command runs only after Yes. The new year button runs its command straight away, without a
 * question from the dialog. The commands are handed in at construction, so the dialog can be
 * tested without any database.
 */
#include "register_app/dialogs/receipt/CMaintDlg.h"

#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/qt/ControlId.h"
#include "platform/sys/msgbox.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

struct Counts {
    int goods = 0, customers = 0, newYear = 0;
};

// The commands keep a reference to c, so the Counts must outlive the dialog; the tests declare it
// first for that reason. The order is goods, customers, new year.
CMaintDlg::Commands CountInto(Counts& c) {
    return {[&c] { ++c.goods; }, [&c] { ++c.customers; }, [&c] { ++c.newYear; }};
}

QPushButton* ButtonOf(QWidget* dialog, int id) {
    auto* b = plat::findControlAs<QPushButton>(dialog, id);
    EXPECT_NE(b, nullptr) << id;
    return b;
}

TEST(CMaintDlg, ThreeButtonsByTheirIds) {
    Counts counts;
    CMaintDlg dlg(CountInto(counts));
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Održavanje"));
    EXPECT_EQ(plat::controlId(&dlg), CMaintDlg::kTemplateId);
    EXPECT_EQ(ButtonOf(&dlg, CMaintDlg::kCopyGoodsId)->text(), "Kopiranje robe");
    EXPECT_EQ(ButtonOf(&dlg, CMaintDlg::kCopyCustomersId)->text(), "Kopiranje kupaca");
    EXPECT_EQ(ButtonOf(&dlg, CMaintDlg::kNewYearId)->text(), "Prenos u novu godinu");
}

TEST(CMaintDlg, TheCopiesRunOnlyAfterYesAndTheDialogStaysOpen) {
    // A null question skips the text comparison, as the Yes row for the same button has already
    // checked the wording.
    struct Case { int id; int answer; const char16_t* question; int goods, customers; } cases[] = {
        {CMaintDlg::kCopyGoodsId, IDYES,
         u"Ovim će biti kompletno obnovljena baza artikala na kasi kopiranjem iz baze Vesboa.\n\nKopirati robu?", 1, 0},
        {CMaintDlg::kCopyGoodsId, IDNO, nullptr, 0, 0},
        {CMaintDlg::kCopyCustomersId, IDYES,
         u"Ovim će biti kompletno obnovljena baza kupaca na kasi kopiranjem iz baze Vesboa.\n\nKopirati kupce?", 0, 1},
        {CMaintDlg::kCopyCustomersId, IDNO, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        ScriptedPresenter boxes;
        // The answer has to be queued before the click, because the question is asked and answered
        // while click() is still running.
        boxes.answerBox(c.answer);
        Counts counts;
        CMaintDlg dlg(CountInto(counts));
        showActive(&dlg);
        ButtonOf(&dlg, c.id)->click();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        if (c.question) {
            EXPECT_EQ(boxes.boxes[0].text, c.question);
        }
        // Exact equality also rules out additional flags, such as a different default button.
        EXPECT_EQ(boxes.boxes[0].type, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(counts.goods, c.goods) << c.id;
        EXPECT_EQ(counts.customers, c.customers) << c.id;
        EXPECT_EQ(counts.newYear, 0);
        EXPECT_TRUE(dlg.isVisible());
    }
}

TEST(CMaintDlg, TheNewYearAsksItsOwnQuestions) {
    ScriptedPresenter boxes;
    Counts counts;
    CMaintDlg dlg(CountInto(counts));
    showActive(&dlg);
    ButtonOf(&dlg, CMaintDlg::kNewYearId)->click();
    EXPECT_EQ(counts.newYear, 1);
    EXPECT_TRUE(boxes.boxes.empty());
}

TEST(CMaintDlg, EscClosesAndEnterPressesNothing) {
    ScriptedPresenter boxes;
    Counts counts;
    CMaintDlg dlg(CountInto(counts));
    showActive(&dlg);
    typeKey(Qt::Key_Return, Qt::NoModifier, &dlg);
    EXPECT_TRUE(boxes.boxes.empty());
    // The counters can only go up, so a sum of zero means that none of the three commands ran.
    EXPECT_EQ(counts.goods + counts.customers + counts.newYear, 0);
    EXPECT_TRUE(dlg.isVisible());
    typeKey(Qt::Key_Escape, Qt::NoModifier, &dlg);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
}

}  // namespace

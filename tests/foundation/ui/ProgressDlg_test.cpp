/*
 * Checks the progress window through the scope that opens and closes it, and the log list that
 * shows its errors. ProgressDlgScope gets its window from the factory installed by the fixture and
 * leaves it in a slot; a clean scope closes it and empties the slot, while a reported error keeps
 * it open until the user closes it. The list tests work without the window and use a scripted
 * presenter for the clipboard and for the file name to save under.
 */
#include "foundation/ui/ProgressDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>

#include "foundation/ui/CLogListBox.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

class ProgressDlgTest : public testing::Test {
protected:
    // Closes a window that a failed test left open. Qt carries out deleteLater() from an event
    // loop, and none runs here, so the pending deletions are sent by hand.
    void TearDown() override {
        if (slot) slot->Close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    CModelessDlg* dialog() { return dynamic_cast<CModelessDlg*>(slot); }

    ScopedProgressWindowFactory dialogs{[](ProgressWindow** s, bool show) { return new CModelessDlg(s, show); }};
    ProgressWindow* slot = nullptr;
};

TEST_F(ProgressDlgTest, ShowsSmallAndClosesAtTheEndOfACleanScope) {
    QPointer<CModelessDlg> window;
    {
        ProgressDlgScope scope(&slot, true);
        window = dialog();
        ASSERT_TRUE(window);
        scope->SetTitle(u"Reindeksiranje");
        scope->SetText(u"Roba.dat", false, false);
        scope->SetRange(50);
        scope->Step();
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(window->windowTitle(), QStringLiteral("Reindeksiranje"));
        EXPECT_EQ(window->status()->text(), QStringLiteral("Roba.dat"));
        // One step of 50 is 2 percent.
        EXPECT_EQ(window->bar()->value(), 2);
        EXPECT_FALSE(window->list()->isVisible());
        EXPECT_FALSE(window->windowFlags() & Qt::WindowCloseButtonHint);
    }
    EXPECT_EQ(slot, nullptr);
    // The QPointer turns null once the window is deleted, so this accepts a window that is gone as
    // well as one that is merely hidden.
    EXPECT_FALSE(window && window->isVisible());
}

TEST_F(ProgressDlgTest, AnErrorKeepsItOpenAndLargeUntilZatvoriOrEscape) {
    for (bool viaEscape : {false, true}) {
        {
            // Opened with show = false, so it is the error that makes the window visible. The
            // inner braces end the scope before the checks, and the slot must still hold the
            // window then.
            ProgressDlgScope scope(&slot, false);
            scope->ReportError("Neispravan slog %d", 12);
        }
        CModelessDlg* window = dialog();
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->isVisible());
        EXPECT_TRUE(window->list()->isVisible());
        EXPECT_EQ(window->saveButton()->text(), QStringLiteral("Sačuvaj"));
        EXPECT_EQ(window->closeButton()->text(), QStringLiteral("Zatvori"));
        EXPECT_EQ(window->bar()->value(), 100);
        EXPECT_EQ(window->list()->item(0)->text(), QStringLiteral("Neispravan slog 12"));
        if (viaEscape)
            QTest::keyClick(window, Qt::Key_Escape);
        else
            window->closeButton()->click();
        EXPECT_EQ(slot, nullptr);
        // The pointer is still read after closing, so the deletion has to wait for the event loop;
        // TearDown sends it.
        EXPECT_FALSE(window->isVisible());
    }
}

TEST(CLogListBox, CopiesSelectedLinesWithLineFeedsAndBlanks) {
    testing_support::ScriptedPresenter presenter;
    CLogListBox list;
    for (const char* line : {"a", "", "c", "x\ty"}) list.AddLine(QString::fromUtf8(line));
    // Row 1 is selected last but is copied between rows 0 and 2: the text follows the list's
    // order, not the order of selection. An empty line keeps its line feed, and a tab becomes a
    // blank.
    list.item(0)->setSelected(true);
    list.item(2)->setSelected(true);
    list.item(1)->setSelected(true);
    list.OnEditCopy();
    EXPECT_EQ(presenter.clipboard, u"a\n\nc\n");
    list.clearSelection();
    list.item(3)->setSelected(true);
    QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(presenter.clipboard, u"x y\n");
    QTest::keyClick(&list, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(list.selectedItems().size(), 4);
}

TEST(CLogListBox, DropsTheOldestLinesWhenFull) {
    struct Case { int cap; int added; QString first; int count; } cases[] = {
        {5, 6, QStringLiteral("5"), 2},    // fewer than 20: all but one go
        {25, 26, QStringLiteral("21"), 6}, // 20 go
        {1, 2, QStringLiteral("1"), 1},    // no room at all
    };
    for (const auto& c : cases) {
        CLogListBox list;
        list.setLineCap(c.cap);
        int last = 0;
        for (int i = 1; i <= c.added; ++i) last = list.AddLine(QString::number(i));
        EXPECT_EQ(list.count(), c.count) << c.cap;
        EXPECT_EQ(list.item(0)->text(), c.first) << c.cap;
        // AddLine returns the row of the new line, or -1 when it was not taken.
        EXPECT_EQ(last, c.cap == 1 ? -1 : c.count - 1) << c.cap;
    }
}

TEST(CLogListBox, SavesExactBytesOrNothing) {
    testing_support::ScriptedPresenter presenter;
    testing_support::TempDir dir;
    CLogListBox list;
    for (const char* line : {"Greška: čćž  ", "", "kraj\t"}) list.AddLine(QString::fromUtf8(line));
    std::u16string path = dir.file("ErrorLog.txt");
    presenter.answerSave(path);
    ASSERT_TRUE(list.SaveAsText());
    ASSERT_EQ(presenter.saves.size(), 1u);
    EXPECT_EQ(presenter.saves[0].proposedName, u"ErrorLog.txt");
    QFile f(QString::fromStdU16String(path));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A UTF-8 byte order mark comes first and each line ends in CR LF. Blanks and tabs at the end
    // of a line are dropped, but the empty line is kept.
    const QByteArray saved("\xEF\xBB\xBFGre\xC5\xA1ka: \xC4\x8D\xC4\x87\xC5\xBE\r\n\r\nkraj\r\n");
    EXPECT_EQ(f.readAll(), saved);
    // QFile refuses to open twice, so it is closed here for the second reading, which shows that a
    // cancelled or failed save left the file alone.
    f.close();
    presenter.answerSave(std::nullopt);  // cancelled
    EXPECT_FALSE(list.SaveAsText());
    presenter.answerSave(dir.folder());  // a folder cannot be written
    EXPECT_FALSE(list.SaveAsText());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), saved);
}

TEST(CLogListBox, TheMenuHasItsThreeCommandsOnlyWithAMenuId) {
    CLogListBox list;
    EXPECT_EQ(list.CreateContextMenu(&list), nullptr);
    list.setMenuId(CModelessDlg::kMenuId);
    // Made without a parent, so the unique_ptr is the menu's sole owner.
    std::unique_ptr<QMenu> menu(list.CreateContextMenu(nullptr));
    ASSERT_TRUE(menu);
    QStringList captions;
    for (QAction* a : menu->actions()) captions << a->text();
    EXPECT_EQ(captions, (QStringList{"Kopiraj", "Obriši sve", "Izaberi sve"}));
    list.AddLine(QStringLiteral("x"));
    menu->actions()[1]->trigger();
    EXPECT_EQ(list.count(), 0);
}

}  // namespace

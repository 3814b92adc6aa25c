/*
 * Checks the dialog that lists buyer codes, over two small code files written for each test. A
 * flag given to the constructor chooses the list: the buyer id codes or the optional data codes.
 * The first test looks at the dialog as built, before it is shown; the second runs it modally and
 * types keys into it. In both, GetCode() stays empty until a row is taken with Enter.
 */
#include "register_app/dialogs/receipt/KupSifrDlg.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>
#include <functional>

#include "platform/qt/ControlId.h"
#include "tests/register_app/files/CsvFixture.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

class KupSifrDlgTest : public ::testing::Test {
protected:
    csv_test::CsvFixture files;
    // Held by pointer because it can only be built in SetUp(), after the files it loads have been
    // written.
    std::unique_ptr<CKupSifr> kinds;

    void SetUp() override {
        files.Write("SifIdKupca.dat", "\xEF\xBB\xBF" "Šifra;Opis\n10;JMBG\n11;Pasoš\n20;PIB\n");
        files.Write("SifOptKup.dat", "\xEF\xBB\xBF" "Šifra;Opis\n30;Broj ugovora\n31;Broj narudžbenice\n");
        kinds = std::make_unique<CKupSifr>(files.dir.folder(), files.messages);
        // A fatal failure here keeps the test body from running, so the tests can rely on loaded
        // codes.
        ASSERT_TRUE(kinds->IsLoaded());
    }
};

TEST_F(KupSifrDlgTest, ShowsTheChosenListWithItsFirstItemMarked) {
    struct Case { bool idKinds; QString title; QStringList codes; QStringList texts; } cases[] = {
        {true, "Šifre ID-a kupaca", {"10", "11", "20"}, {"JMBG", "Pasoš", "PIB"}},
        {false, "Šifre opcionih podataka kupca", {"30", "31"}, {"Broj ugovora", "Broj narudžbenice"}},
    };
    for (const auto& c : cases) {
        KupSifrDlg dlg(*kinds, c.idKinds);
        EXPECT_EQ(dlg.windowTitle(), c.title);
        auto* list = plat::findControlAs<QTableView>(&dlg, KupSifrDlg::kListId);
        ASSERT_NE(list, nullptr);
        const QAbstractItemModel* model = list->model();
        ASSERT_EQ(model->rowCount(), c.codes.size());
        for (int r = 0; r < model->rowCount(); ++r) {
            EXPECT_EQ(model->index(r, 0).data().toString(), c.codes[r]);
            EXPECT_EQ(model->index(r, 1).data().toString(), c.texts[r]);
        }
        EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Šifra");
        EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Opis");
        EXPECT_TRUE(model->index(0, 0).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight);
        EXPECT_TRUE(model->index(0, 1).data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignLeft);
        // The column widths are set in characters, so the check measures the list's own font. With
        // an X of 9 pixels they would be 72 and 522.
        const int x = list->fontMetrics().horizontalAdvance(QLatin1Char('X'));
        EXPECT_EQ(list->columnWidth(0), 8 * x);
        EXPECT_EQ(list->columnWidth(1), 58 * x);
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
        EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
        EXPECT_FALSE(list->isSortingEnabled());
        // For a window not yet shown, focusWidget() gives the child that is to receive the focus.
        EXPECT_EQ(dlg.focusWidget(), list);  // takes the focus when the dialog shows
        EXPECT_EQ(list->currentIndex().row(), 0);
        const QModelIndexList marked = list->selectionModel()->selectedRows();
        ASSERT_EQ(marked.size(), 1);
        EXPECT_EQ(marked.front().row(), 0);
        // The first row is marked but not yet taken, so there is no code.
        EXPECT_EQ(dlg.GetCode(), u"");
    }
}

TEST_F(KupSifrDlgTest, EnterTakesTheMarkedCodeAndEscapeNone) {
    // The third case goes Down twice in a list of two rows: from 30 to 31, then it stays on 31. It
    // also ends with the keypad's Enter instead of Return. The last case moves to 11 and cancels,
    // so the marked row must not leak out as a code.
    struct Case {
        const char* what;
        bool idKinds;
        std::function<void()> keys;
        int result;
        std::u16string code;
    } cases[] = {
        {"Enter", true, [] { typeKey(Qt::Key_Return); }, QDialog::Accepted, u"10"},
        {"Down and Enter", true, [] { typeKey(Qt::Key_Down); typeKey(Qt::Key_Return); }, QDialog::Accepted, u"11"},
        {"Down twice on the optional list", false,
         [] { typeKey(Qt::Key_Down); typeKey(Qt::Key_Down); typeKey(Qt::Key_Enter); }, QDialog::Accepted, u"31"},
        {"Down and Escape", true, [] { typeKey(Qt::Key_Down); typeKey(Qt::Key_Escape); }, QDialog::Rejected, u""},
    };
    for (const auto& c : cases) {
        KupSifrDlg dlg(*kinds, c.idKinds);
        // Shows that the keys were really typed, which the result of exec() alone would not prove.
        bool ran = false;
        onNextModal<KupSifrDlg>([&](KupSifrDlg*) {
            ran = true;
            c.keys();
        });
        EXPECT_EQ(dlg.exec(), c.result) << c.what;
        EXPECT_TRUE(ran) << c.what;
        EXPECT_EQ(dlg.GetCode(), c.code) << c.what;
    }
}

}  // namespace

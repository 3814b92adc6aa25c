/*
 * Tests the receipt search dialog over the files of two years. The first Enter runs the search
 * and, when there are rows, moves the focus to the list; a second Enter there picks the row, loads
 * its receipt and accepts the dialog. A receipt from the previous year also reports its record
 * number in that year's files. Runner wraps the whole exchange in a function that returns the
 * picked receipt, or nothing when the dialog is cancelled.
 */
#include "register_app/dialogs/receipt/CRacunTrazi.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QTableView>

#include "accounting_db/CTrobHdrSet.h"
#include "platform/qt/ControlId.h"
#include "platform/sys/clock.h"
#include "tests/register_app/document/RacFixture.h"
#include "tests/support/ByValue.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

// 15.03.2026 10:20:30 in Belgrade.
constexpr int64_t kNow = 1773566430;
constexpr int64_t kDay = 86400;

class CRacunTraziTest : public ::testing::Test, public rac_test::RacFolders {
protected:
    // NEW-1 is written before NEW-2 but is two days older, so a list with NEW-2 on top shows
    // sorting by time. OLD-1 is dated 2 January 2025 and goes into the previous year's files.
    void SetUp() override {
        CTrobRacFiles now(thisYear), before(lastYear);
        rac_test::AddReceipt(before, 1, doc::YearStart(2025) + kDay, u"OLD-1", 0, 0, 77);
        rac_test::AddReceipt(now, 2, kNow - 3 * kDay, u"NEW-1", 1, 1, 33);
        rac_test::AddReceipt(now, 1, kNow - kDay, u"NEW-2", 0, 0, 44);
    }
    // The dialog takes ownership of the search object, which works on the 2026 folder.
    std::unique_ptr<CRacunTrazi> Open() {
        return std::make_unique<CRacunTrazi>(std::make_unique<doc::ReceiptSearch>(thisYear, 2026, CRacFilter(true)));
    }
    static QTableView* List(QWidget* d) { return plat::findControlAs<QTableView>(d, CRacunTrazi::kListId); }

    sys::ScopedClock clock{[] { return kNow; }};
    DataLocation thisYear = Year(2026);
    DataLocation lastYear = Year(2025);
};

TEST_F(CRacunTraziTest, DefaultsListTheLastFifteenDaysNewestFirst) {
    auto dlg = Open();
    auto* date = plat::findControlAs<QDateTimeEdit>(dlg.get(), CRacunTrazi::kDateId);
    // Fifteen days before 15.03.2026 is 28.02.2026, as February has 28 days that year. The field
    // displays the day alone, but its value keeps the time of day, 10:20:30.
    EXPECT_EQ(date->text(), "28.02.2026");
    EXPECT_EQ(date->dateTime().toSecsSinceEpoch(), kNow - doc::kSearchDays) << "the full value is kept";
    showActive(dlg.get());
    typeKey(Qt::Key_Return, Qt::NoModifier, dlg.get());
    QTableView* list = List(dlg.get());
    ASSERT_EQ(list->model()->rowCount(), 2);
    EXPECT_EQ(dlg->focusWidget(), list);
    // Two rows are expected because OLD-1 is far older than the starting date. Predr. ref. marks
    // NEW-1 alone.
    const QStringList first = {"14.03.2026 10:20:30", "", "NEW-2", "1", "44,00"};
    const QStringList second = {"12.03.2026 10:20:30", "Predr. ref.", "NEW-1", "1", "33,00"};
    for (int c = 0; c < 5; ++c) {
        EXPECT_EQ(list->model()->index(0, c).data().toString(), first[c]) << c;
        EXPECT_EQ(list->model()->index(1, c).data().toString(), second[c]) << c;
    }
    EXPECT_EQ(list->model()->headerData(3, Qt::Horizontal).toString(), "Br. redova");
}

TEST_F(CRacunTraziTest, APreviousYearRowFoundByTextLoadsThatYearsReceipt) {
    auto dlg = Open();
    onNextModal<CRacunTrazi>([](CRacunTrazi* d) {
        showActive(d);
        // Part of the number is enough, and OLD-1 is found although it lies well before the date
        // left in the date field.
        typeText("OLD", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
        ASSERT_EQ(List(d)->model()->rowCount(), 1);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    ASSERT_EQ(dlg->exec(), QDialog::Accepted);
    ASSERT_NE(dlg->Chosen(), nullptr);
    EXPECT_EQ(dlg->Chosen()->Header().GetInvoiceNo(), u"OLD-1");
    EXPECT_EQ(ByValue(dlg->Chosen()->Lines().Lines().at(0).price), 77);
    // OLD-1 is the one receipt in last year's files, and its record there is 1.
    EXPECT_EQ(dlg->PreviousYearRecord(), 1);
}

TEST_F(CRacunTraziTest, EnterWithNoRowsKeepsTheFocusInTheText) {
    auto dlg = Open();
    showActive(dlg.get());
    typeText("new", dlg.get());  // case-sensitive: nothing
    typeKey(Qt::Key_Return, Qt::NoModifier, dlg.get());
    EXPECT_EQ(List(dlg.get())->model()->rowCount(), 0);
    // The focus moves to the list only when there is something to pick; here the cashier can
    // correct the text at once.
    EXPECT_EQ(plat::controlId(dlg->focusWidget()), CRacunTrazi::kTextId);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->Chosen(), nullptr);
}

TEST_F(CRacunTraziTest, TheRunnerHandsTheChosenReceiptToTheDocument) {
    // The folder and year come from a callback, so the runner can be created without fixing them
    // in advance.
    auto run = CRacunTrazi::Runner([this] { return CRacunTrazi::Where{thisYear, 2026}; });
    onNextModal<CRacunTrazi>([](CRacunTrazi* d) {
        showActive(d);
        typeText("OLD", d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
        typeKey(Qt::Key_Return, Qt::NoModifier, d);
    });
    const auto picked = run(CRacFilter(true));
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(picked->header.GetInvoiceNo(), u"OLD-1");
    ASSERT_EQ(picked->lines.size(), 1u);
    EXPECT_EQ(ByValue(picked->lines[0].price), 77);
    EXPECT_EQ(picked->previousYearRecord, 1);
    // Each run opens a dialog of its own and so needs its own script. Rejecting it must give an
    // empty optional and not the receipt picked before.
    onNextModal<CRacunTrazi>([](CRacunTrazi* d) { d->reject(); });
    EXPECT_FALSE(run(CRacFilter(true)).has_value()) << "Esc chooses nothing";
}

}  // namespace

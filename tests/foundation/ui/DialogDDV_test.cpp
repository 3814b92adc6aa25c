/*
 * Puts a small dialog page inside a settings container and runs its data exchange with checks
 * supplied by each test. UpdateDataChecked enters Page::DoDataExchange, which names the edit under
 * check, runs the test's function and then exchanges a second edit. A failed check cuts that path
 * short and leaves an error balloon, which run() turns into a message string and closes. Balloons
 * live in one list shared by the whole process, so the fixture empties it before and after each
 * test.
 */
#include "foundation/ui/DialogDDV.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <functional>
#include <limits>

#include "foundation/ui/Balloon.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/WindowMessage.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

constexpr int kEdit = 100;
constexpr int kLater = 101;

// A settings container that records 0x524 and what was up when it came.
class Container : public QWidget {
public:
    std::vector<QObject*> pages;
    // Starts at -1 so that a recorded 0 proves the container was asked while no balloon was up,
    // and not that it was never asked.
    int balloonsWhenAsked = -1;
    QWidget* focusWhenAsked = nullptr;
    // Runs synchronously inside the exchange, so the balloon count and focus it stores are those
    // of that very moment. Returning true marks the request as handled; other events must still
    // reach QWidget or the container would not lay out and paint.
    bool event(QEvent* e) override {
        if (auto* m = plat::windowMessage(e, plat::msg::kShowOwnerPage)) {
            pages.push_back(m->object());
            balloonsWhenAsked = static_cast<int>(CBalloonMsgWnd::openBalloons().size());
            focusWhenAsked = QApplication::focusWidget();
            return true;
        }
        return QWidget::event(e);
    }
};

// A page with an edit whose check is the test's, and a later edit that the
// exchange must not reach after a failure.
class Page : public CMyDialogEx {
public:
    explicit Page(QWidget* parent) : CMyDialogEx(parent) {
        auto* layout = new QVBoxLayout(this);
        edit = new QLineEdit(this);
        later = new QLineEdit(this);
        // The exchange functions find their controls by number, so both edits need an id before
        // the first UpdateData call.
        plat::setControlId(edit, kEdit);
        plat::setControlId(later, kLater);
        layout->addWidget(edit);
        layout->addWidget(later);
    }
    // Replaced by each test. It receives the page because the Check functions are members of it,
    // and an empty function is skipped.
    std::function<void(DataExchange&, Page&)> exchange;
    QString laterValue = QStringLiteral("untouched");
    QLineEdit* edit;
    QLineEdit* later;

protected:
    // CheckText and the range checks take no control id, so PrepareCtrl has to come first: it
    // tells them which edit to point the balloon at and to focus. The later edit comes last, which
    // makes laterValue show whether the exchange went on after the check.
    void DoDataExchange(DataExchange& dx) override {
        dx.PrepareCtrl(kEdit);
        if (exchange) exchange(dx, *this);
        DDX_Text(dx, kLater, laterValue);
    }
};

class DialogDDVTest : public testing::Test {
protected:
    void SetUp() override {
        // A balloon left by an earlier test would make run() report a failure that did not happen
        // here.
        for (auto* b : CBalloonMsgWnd::openBalloons()) b->close();
        container.setLayout(new QVBoxLayout);
        page = new Page(&container);
        // Makes the page an embedded child and not a window of its own, so it is laid out and
        // shown with the container. The container is its parent and deletes it.
        page->setWindowFlags(Qt::Widget);
        container.layout()->addWidget(page);
        testing_support::showActive(&container);
        // Focus begins away from the edit under check, so a later move to that edit can be
        // noticed.
        page->later->setFocus();
    }
    void TearDown() override {
        for (auto* b : CBalloonMsgWnd::openBalloons()) b->close();
    }
    // The message of the balloon that the exchange left up ("" = passed).
    QString run(bool validate, bool save) {
        bool ok = page->UpdateDataChecked(validate, save);
        auto balloons = CBalloonMsgWnd::openBalloons();
        // The two signs of failure must agree: false comes with an open balloon, true with none.
        EXPECT_EQ(ok, balloons.isEmpty());
        QString message = balloons.isEmpty() ? QString() : balloons.back()->text();
        // Closed here so that the next case in a table starts with no balloon.
        for (auto* b : balloons) b->close();
        return message;
    }

    Container container;
    Page* page = nullptr;
};

TEST_F(DialogDDVTest, ChecksAndTheirMessages) {
    using Check = std::function<void(DataExchange&, Page&)>;
    // The widest 64-bit limits show that bounds are printed digit by digit, with no narrowing and
    // no exponent.
    const auto i64min = std::numeric_limits<std::int64_t>::min();
    const auto u64max = std::numeric_limits<std::uint64_t>::max();
    // An empty message means the check must pass. For example, "abc" has 3 characters against a
    // limit of 2 and fails, while a limit of -1 lets "abcdef" through. Double bounds are printed
    // with six significant digits and a decimal comma, so 999999999.99 reads 1e+09 and 0.5 reads
    // 0,5. With save false, 0 outside 1 to 9 passes the integer check but still fails the double
    // one.
    struct Case {
        const char* what;
        Check check;
        bool enabled, validate, save;
        QString message;
    } cases[] = {
        {"disabled empty required", [](auto& dx, Page& p) { p.CheckText(dx, {}, -1, true); }, false, true, true, {}},
        {"too long", [](auto& dx, Page& p) { p.CheckText(dx, "abc", 2, false); }, true, true, true,
         "Uneto je više od 2 znakova."},
        {"no limit", [](auto& dx, Page& p) { p.CheckText(dx, "abcdef", -1, false); }, true, true, true, {}},
        {"required empty", [](auto& dx, Page& p) { p.CheckText(dx, {}, -1, true); }, true, true, true,
         "Polje nije uneto"},
        {"short below", [](auto& dx, Page& p) { p.CheckRangeShort(dx, 0, 1, 99); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 1 do 99"},
        {"short low bound", [](auto& dx, Page& p) { p.CheckRangeShort(dx, 1, 1, 99); }, true, true, true, {}},
        {"short high bound", [](auto& dx, Page& p) { p.CheckRangeShort(dx, 99, 1, 99); }, true, true, true, {}},
        {"double %g", [](auto& dx, Page& p) { p.CheckRangeDouble(dx, 1000000000, 0, 999999999.99); }, true, true,
         true, "Potrebno je uneti broj u opsegu od 0 do 1e+09"},
        {"double comma", [](auto& dx, Page& p) { p.CheckRangeDouble(dx, -0.5, 0.5, 99.5); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 0,5 do 99,5"},
        {"uint64 in full", [=](auto& dx, Page& p) { p.CheckRangeUInt64(dx, 0, 1, u64max); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 1 do 18446744073709551615"},
        {"int64 in full", [=](auto& dx, Page& p) { p.CheckRangeInt64(dx, 5, i64min, 4); }, true, true, true,
         "Potrebno je uneti broj u opsegu od -9223372036854775808 do 4"},
        {"byte", [](auto& dx, Page& p) { p.CheckRangeByte(dx, 200, 0, 100); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 0 do 100"},
        {"long signed", [](auto& dx, Page& p) { p.CheckRangeLong(dx, -5, -3, 3); }, true, true, true,
         "Potrebno je uneti broj u opsegu od -3 do 3"},
        {"uint unsigned", [](auto& dx, Page& p) { p.CheckRangeUInt(dx, 0, 1, 4294967295u); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 1 do 4294967295"},
        {"ulong above", [](auto& dx, Page& p) { p.CheckRangeULong(dx, 8, 6, 7); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 6 do 7"},
        {"float widened", [](auto& dx, Page& p) { p.CheckRangeFloat(dx, 2.5f, 0.5f, 1.5f); }, true, true, true,
         "Potrebno je uneti broj u opsegu od 0,5 do 1,5"},
        {"float on its bound", [](auto& dx, Page& p) { p.CheckRangeFloat(dx, 0.1f, 0.1f, 1.0f); }, true, true,
         true, {}},
        {"integer silent while loading", [](auto& dx, Page& p) { p.CheckRangeInt(dx, 0, 1, 9); }, true, true,
         false, {}},
        {"double not silent while loading", [](auto& dx, Page& p) { p.CheckRangeDouble(dx, 0, 1, 9); }, true,
         true, false, "Potrebno je uneti broj u opsegu od 1 do 9"},
        {"no validation", [](auto& dx, Page& p) { p.CheckRangeInt(dx, 0, 1, 9); }, true, false, true, {}},
        {"price", [](auto& dx, Page& p) { p.CheckPrice(dx, 0); }, true, true, true, "Nije uneta cena."},
        {"amount", [](auto& dx, Page& p) { p.CheckAmount(dx, 0); }, true, true, true, "Nije unet iznos."},
        {"quantity", [](auto& dx, Page& p) { p.CheckQuantity(dx, 0); }, true, true, true, "Nije uneta količina."},
    };
    for (const auto& c : cases) {
        page->exchange = c.check;
        // Set for each case, because the first one disables the edit and the rest need it enabled
        // again.
        page->edit->setEnabled(c.enabled);
        EXPECT_EQ(run(c.validate, c.save), c.message) << c.what;
    }
}

TEST_F(DialogDDVTest, AFailureBringsThePageForwardThenShowsTheBalloonThenFocuses) {
    page->edit->setText(QStringLiteral("abc"));
    // Differs from laterValue, so an exchange that ran on to the second edit would overwrite
    // "untouched".
    page->later->setText(QStringLiteral("changed"));
    page->exchange = [](DataExchange& dx, Page& p) { p.CheckText(dx, "abc", 2, false); };
    // Called directly and not through run(), which would close the balloon before it can be
    // examined.
    EXPECT_FALSE(page->UpdateDataChecked(true, true));
    ASSERT_EQ(container.pages.size(), 1u);
    EXPECT_EQ(container.pages[0], page);
    // These two values fix the order: when the container was asked, no balloon was open and focus
    // had not yet left the later edit.
    EXPECT_EQ(container.balloonsWhenAsked, 0);
    EXPECT_EQ(container.focusWhenAsked, page->later);
    auto balloons = CBalloonMsgWnd::openBalloons();
    ASSERT_EQ(balloons.size(), 1);
    EXPECT_EQ(balloons[0]->title(), QStringLiteral("Greška"));
    EXPECT_EQ(balloons[0]->anchor(), page->edit->mapToGlobal(page->edit->rect().center()));
    EXPECT_EQ(QApplication::focusWidget(), page->edit);
    // The whole text is selected, so typing replaces the rejected value.
    EXPECT_EQ(page->edit->selectedText(), QStringLiteral("abc"));
    EXPECT_EQ(page->laterValue, QStringLiteral("untouched"));
}

TEST_F(DialogDDVTest, ValidationIsOffAfterSuccessFailureAndForeignExceptions) {
    bool checking = true;
    // Runs an exchange without validation and reports what it saw. It works only while
    // page->exchange is the function that stores IsChecking(), so the test puts that function back
    // before the later calls.
    auto isOffNow = [&] {
        page->UpdateDataChecked(false, true);
        return !checking;
    };
    page->exchange = [&](DataExchange&, Page& p) { checking = p.IsChecking(); };
    EXPECT_TRUE(page->UpdateDataChecked(true, true));
    EXPECT_TRUE(checking);
    EXPECT_TRUE(isOffNow());
    page->exchange = [](DataExchange& dx, Page& p) { p.CheckText(dx, {}, -1, true); };
    EXPECT_FALSE(page->UpdateDataChecked(true, true));
    page->exchange = [&](DataExchange&, Page& p) { checking = p.IsChecking(); };
    EXPECT_TRUE(isOffNow());
    // An exception that is not a validation failure has to pass through to the caller, and
    // validation must still be switched off on the way out.
    page->exchange = [](DataExchange&, Page&) { throw std::runtime_error("x"); };
    EXPECT_THROW(page->UpdateDataChecked(true, true), std::runtime_error);
    page->exchange = [&](DataExchange&, Page& p) { checking = p.IsChecking(); };
    EXPECT_TRUE(isOffNow());
}

TEST_F(DialogDDVTest, NumbersTakeACommaOrADotAndNothingElse) {
    double d = 0;
    page->exchange = [&](DataExchange& dx, Page&) { DDX_Text(dx, kEdit, d); };
    struct Case { const char* text; double value; bool ok; } cases[] = {
        {"12,5", 12.5, true}, {"12.5", 12.5, true}, {" -3 ", -3, true}, {"", 0, false},
        {"-", 0, false},      {"1,2,3", 0, false},  {"12a", 0, false},  {"inf", 0, false},
    };
    for (const auto& c : cases) {
        d = 0;
        page->edit->setText(QString::fromUtf8(c.text));
        // Validation is off here, yet text that is not a number is still refused: parsing belongs
        // to the exchange and not to the optional checks.
        QString message = run(false, true);  // validating or not
        EXPECT_EQ(message.isEmpty(), c.ok) << c.text;
        if (c.ok) EXPECT_EQ(d, c.value) << c.text;
        else EXPECT_EQ(message, QStringLiteral("Potrebno je uneti broj.")) << c.text;
    }
    // The other direction: loading writes the variable into the edit, with a comma whatever
    // separator was typed before.
    d = 2.5;
    EXPECT_TRUE(page->UpdateData(false));
    EXPECT_EQ(page->edit->text(), QStringLiteral("2,5"));
    // The sum is 0.30000000000000004 as a double; rounding to 15 significant digits hides the
    // tail.
    d = 0.1 + 0.2;
    page->UpdateData(false);
    EXPECT_EQ(page->edit->text(), QStringLiteral("0,3"));  // 15 digits
}

TEST_F(DialogDDVTest, IntegersShortsChecksRadiosAndCombos) {
    auto* check = new QCheckBox(page);
    auto* combo = new QComboBox(page);
    combo->addItems({"a", "b", "c"});
    QRadioButton* radios[3];
    for (int i = 0; i < 3; ++i) {
        radios[i] = new QRadioButton(page);
        // Ids run from 200 to 202 in creation order, because DDX_Radio is given only the first id
        // and treats its variable as an index from there.
        plat::setControlId(radios[i], 200 + i);
    }
    plat::setControlId(check, 300);
    plat::setControlId(combo, 301);
    int n = 42, c = 1, r = 2, cb = 2;
    short s = -7;
    // The variables are captured by reference, so this one function serves both loading and
    // saving.
    page->exchange = [&](DataExchange& dx, Page&) {
        DDX_Text(dx, kEdit, n);
        DDX_Check(dx, 300, c);
        DDX_Radio(dx, 200, r);
        DDX_CBIndex(dx, 301, cb);
    };
    ASSERT_TRUE(page->UpdateData(false));
    EXPECT_EQ(page->edit->text(), QStringLiteral("42"));
    EXPECT_TRUE(check->isChecked());
    EXPECT_TRUE(radios[2]->isChecked());
    EXPECT_EQ(combo->currentIndex(), 2);
    // A leading plus sign is accepted and gives 17.
    page->edit->setText(QStringLiteral("+17"));
    check->setChecked(false);
    // Radio buttons with one parent exclude each other, so this also unchecks the third and the
    // saved index becomes 0.
    radios[0]->setChecked(true);
    combo->setCurrentIndex(0);
    ASSERT_TRUE(page->UpdateData(true));
    EXPECT_EQ(std::tie(n, c, r, cb), std::make_tuple(17, 0, 0, 0));
    // An index of -1 means no choice, and loading it must clear the whole group.
    r = -1;
    page->UpdateData(false);
    EXPECT_FALSE(radios[0]->isChecked() || radios[1]->isChecked() || radios[2]->isChecked());
    page->exchange = [&](DataExchange& dx, Page&) { DDX_Text(dx, kEdit, s); };
    page->edit->setText(QStringLiteral("40000"));  // does not fit a short
    EXPECT_EQ(run(false, true), QStringLiteral("Potrebno je uneti broj."));
    // 40000 is above 32767, the largest short. The refused text must leave the variable as it was,
    // not wrapped or cut.
    EXPECT_EQ(s, -7);
}

}  // namespace

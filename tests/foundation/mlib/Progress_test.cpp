/*
 * Drives the progress window through ProgressDlgScope, with the window, the clock and the beeps
 * under the tests' control. The scope gets a TestWindow from the installed factory and puts it in
 * the caller's slot; calls on the scope then reach TestWindow's overrides, which record them. When
 * the scope ends the window is disposed of, unless an error was reported or an outer scope still
 * uses it. The fixture shares the slot, the time and the count of disposed windows. The last tests
 * do without it and cover the headless window and upper-casing.
 */
#include "foundation/mlib/Progress.h"

#include <gtest/gtest.h>

#include <climits>

#include "tests/support/ScriptedPresenter.h"

namespace {

// A window that can stay open, recording what it shows.
class TestWindow : public ProgressWindow {
public:
    // Static, because it is read after the window has deleted itself; SetUp puts it back to zero
    // for each test.
    static inline int disposed = 0;
    // Init() is called here and not left to the base constructor, where virtual calls would not
    // reach the overrides below.
    TestWindow(ProgressWindow** slot, bool show) : ProgressWindow(slot, show) { Init(); }
    std::vector<std::u16string> lines;
    std::u16string status;
    int bar = -1;
    bool shown = false, large = false;

protected:
    void ShowTitle(const std::u16string&) override {}
    void ShowStatus(const std::u16string& t) override { status = t; }
    void ShowBar(int p) override { bar = p; }
    void Refresh() override {}
    bool IsShown() const override { return shown; }
    void ShowNow() override { shown = true; }
    void ShowLarge() override { large = true; }
    int AddLine(const std::u16string& l) override {
        lines.push_back(l);
        return static_cast<int>(lines.size()) - 1;
    }
    bool ListEmpty() const override { return lines.empty(); }
    // The window is made with new by the factory and deletes itself here, so a pointer to it is
    // dead once it has closed.
    void Dispose() override {
        ++disposed;
        delete this;
    }
};

class ProgressTest : public testing::Test {
protected:
    void SetUp() override { TestWindow::disposed = 0; }
    // Usable only while the slot is set, as the tests read the recorded values through it.
    TestWindow* window() { return static_cast<TestWindow*>(slot); }

    ProgressWindow* slot = nullptr;
    std::int64_t now = 1000;
    ScopedProgressWindowFactory windows{[](ProgressWindow** s, bool show) { return new TestWindow(s, show); }};
    // Reads now at each call, so a test moves time, in milliseconds, by adding to it.
    ScopedProgressClock clock{[this] { return now; }};
};

TEST_F(ProgressTest, RangeAndSteps) {
    ProgressDlgScope scope(&slot, false);
    // SetRange gives the item at which the first step is due, and Step the item for the next one.
    // With 1000 items a step is due every 10 and moves the bar by 1; with 50 each item is a step
    // worth 100 / 50 = 2. The fraction is kept for 150 items, since 100 steps of 1.5 end exactly
    // at 150.
    struct Case { int items; double first; double second; int barAfterOne; } cases[] = {
        {50, 1, 2, 2}, {1000, 10, 20, 1}, {150, 1.5, 3, 1}, {1, 1, 2, 100},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(scope->SetRange(c.items), c.first) << c.items;
        EXPECT_EQ(scope->Step(), c.second) << c.items;
        EXPECT_EQ(scope->BarPercent(), c.barAfterOne) << c.items;
    }
    scope->SetRange(50);
    // Fifty steps fill the bar, and the 20 after them must not push it past 100.
    for (int i = 0; i < 70; ++i) scope->Step();
    EXPECT_EQ(scope->BarPercent(), 100);
}

TEST_F(ProgressTest, NoItemsNeverStepAndEndFull) {
    for (int items : {0, -5}) {
        ProgressWindow* s = nullptr;
        ProgressDlgScope scope(&s, false);
        // A loop that compares its item number with this value never gets to a step.
        EXPECT_EQ(scope->SetRange(items), INT_MAX);
        EXPECT_EQ(scope->BarPercent(), 0);
        EXPECT_TRUE(scope->DestroyWindow());  // the bar is set full on the way out
    }
}

TEST_F(ProgressTest, ACleanScopeClosesAndClearsTheSlot) {
    {
        ProgressDlgScope scope(&slot, true);
        ASSERT_TRUE(slot);
        EXPECT_TRUE(window()->shown);
    }
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(TestWindow::disposed, 1);
}

TEST_F(ProgressTest, AReportedErrorKeepsTheWindowUntilTheUserClosesIt) {
    {
        ProgressDlgScope scope(&slot, false);
        scope->ReportError("Greška u fajlu %s, slog %d", "Roba.dat", 7);
        EXPECT_TRUE(window()->large);
    }
    // The slot still points to the window after the scope has ended; only Close() clears it.
    ASSERT_TRUE(slot);
    EXPECT_EQ(window()->bar, 100);
    EXPECT_EQ(window()->lines, (std::vector<std::u16string>{u"Greška u fajlu Roba.dat, slog 7"}));
    slot->Close();
    EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(TestWindow::disposed, 1);
}

// Without a caller's slot the scope holds the window; one kept open must
// not write to that slot after the scope is gone (ASan sees a stale write).
TEST_F(ProgressTest, AWindowKeptOpenOutlivesAScopeWithoutASlot) {
    ProgressWindow* kept = nullptr;
    {
        ProgressDlgScope scope(nullptr, false);
        // There is no slot to find the window by later, so the pointer is taken while the scope
        // still lives.
        kept = scope.get();
        scope->ReportError("Greška");
    }
    EXPECT_EQ(TestWindow::disposed, 0);
    kept->Close();
    EXPECT_EQ(TestWindow::disposed, 1);
}

TEST_F(ProgressTest, ANestedScopeUsesTheOuterWindowAndLeavesItOpen) {
    ProgressDlgScope outer(&slot, false);
    // A slot that is already set makes the inner scope take over that window, and only the scope
    // that opened it closes it.
    ProgressWindow* first = slot;
    {
        ProgressDlgScope inner(&slot, false);
        EXPECT_EQ(slot, first);
    }
    EXPECT_EQ(slot, first);
    EXPECT_EQ(TestWindow::disposed, 0);
}

TEST_F(ProgressTest, SetTextAddsAnEmptyLineBetweenEntriesAndUpperCasesTheListOnly) {
    ProgressDlgScope scope(&slot, false);
    scope->SetText(u"Reindeksiranje", true, false);
    scope->SetText(u"čaša 100%d", true, true);
    scope->SetText(u"samo status", false, false);
    // The '%' comes through as plain text, since SetText does not format. The last call passes
    // false for the list, so its text is seen in the status alone.
    EXPECT_EQ(window()->lines, (std::vector<std::u16string>{u"Reindeksiranje", u"", u"ČAŠA 100%D"}));
    EXPECT_EQ(window()->status, u"samo status");
    // "\r\n" counts as one break and a lone "\r" as another, so three lines are added without an
    // empty one before them: 3 + 3 = 6.
    scope->AddMessage("%s", "a\r\nb\rc");
    EXPECT_EQ(window()->lines.back(), u"c");
    EXPECT_EQ(window()->lines.size(), 6u);
    EXPECT_FALSE(window()->large);  // AddMessage does not show the list
}

TEST_F(ProgressTest, TwoBeepsOnlyAfterMoreThanTenSeconds) {
    testing_support::ScriptedPresenter presenter;
    {
        ProgressDlgScope scope(&slot, false);
        // Exactly ten seconds is still quiet; one millisecond more in the next scope brings the
        // beeps. Each scope measures from its own start.
        now += 10000;
    }
    EXPECT_TRUE(presenter.beeps.empty());
    {
        ProgressDlgScope scope(&slot, false);
        now += 10001;
    }
    EXPECT_EQ(presenter.beeps, (std::vector<std::pair<int, int>>{{500, 300}, {500, 400}}));
}

TEST_F(ProgressTest, ShowIfSlowWaitsOneAndAHalfSeconds) {
    ProgressDlgScope scope(&slot, false);
    scope->ShowIfSlow(true);
    EXPECT_FALSE(window()->shown);
    now += 1501;
    scope->ShowIfSlow(true);
    EXPECT_TRUE(window()->shown);
}

TEST(HeadlessProgress, RunsWithoutAWindowAndNeverStaysOpen) {
    ProgressWindow* slot = nullptr;
    {
        ProgressDlgScope scope(&slot, true);
        // Without an installed factory the scope makes a headless window. The cast proves that and
        // gives access to its lines, but the pointer is dead after the block, because here even a
        // reported error does not keep the window.
        auto* headless = dynamic_cast<HeadlessProgressWindow*>(slot);
        ASSERT_TRUE(headless);
        scope->ReportError("pad");
        EXPECT_EQ(headless->lines, (std::vector<std::u16string>{u"pad"}));
    }
    EXPECT_EQ(slot, nullptr);
}

TEST(WideUpper, SerbianLatinAndCyrillic) {
    // The letters need different steps: 'ж' lies 0x20 above its capital, 'љ' 0x50, and 'đ'
    // directly after 'Đ'. The sign '÷' sits among the small Latin letters, and taking 0x20 from it
    // would make '×'.
    EXPECT_EQ(WideUpper(u"čćđšž abc éý"), u"ČĆĐŠŽ ABC ÉÝ");
    EXPECT_EQ(WideUpper(u"љњџђжа"), u"ЉЊЏЂЖА");
    EXPECT_EQ(WideUpper(u"ÀČ1÷"), u"ÀČ1÷");
}

}  // namespace

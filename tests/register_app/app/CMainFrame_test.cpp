/*
 * Checks the main window's status bar indicators and its link timer without waiting for real time:
 * the timer is inspected through its properties, and its handler is called directly with an id. An
 * indicator state becomes a text and a colour in one pane, and both the values the bar keeps and
 * the label that draws them are read back. The link poll is a callback supplied by the test; the
 * handler runs it with the timer stopped and turns its exception into an error report.
 */
#include <gtest/gtest.h>

#include <QLabel>
#include <QTimer>
#include <stdexcept>

#include "platform/qt/WindowMessage.h"
#include "platform/sys/prompts.h"
#include "register_app/app/CMainFrame.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

class MainFrame : public ::testing::Test {
protected:
    MainFrame() { testing_support::showActive(&frame); }

    MyStatusBar& bar() { return frame.StatusBar(); }
    int paneWidth(int pane) { return bar().Pane(pane)->width(); }

    CMainFrame frame;
};

TEST_F(MainFrame, ThreePanesStartEmptyInABoldFontAFifthLarger) {
    ASSERT_EQ(bar().PaneCount(), CMainFrame::kPaneCount);
    for (int pane = 0; pane < CMainFrame::kPaneCount; ++pane) {
        EXPECT_EQ(bar().PaneText(pane), "") << pane;
        EXPECT_EQ(bar().PaneColour(pane), QColor(0, 0, 0)) << pane;
    }
    EXPECT_EQ(frame.statusBar(), &bar());
    const QFont plain = QStatusBar().font();
    EXPECT_EQ(bar().font().weight(), QFont::Bold);
    // QFontInfo gives the resolved size, since QFont::pixelSize is -1 for a font set in points.
    // The product is cut, not rounded: 13 pixels give 15.6 and so 15.
    EXPECT_EQ(bar().font().pixelSize(), int(QFontInfo(plain).pixelSize() * 1.2));
    EXPECT_EQ(bar().Pane(2)->font().weight(), QFont::Bold) << "the panes draw in the bar's font";
}

TEST_F(MainFrame, IndicatorsSetTheirPaneAndIgnoreUnknownStates) {
    const QColor black(0, 0, 0), red(255, 0, 0), green(30, 150, 0), blue(0, 0, 255);
    struct Case {
        bool link;  // else the processor
        int state;
        const char* text;  // null: the pane keeps what it had
        QColor colour;
    } cases[] = {
        {true, 0, "VESBO", black},   {true, 1, "SUSP", red},    {true, 2, "NO CONN", red},
        {true, 3, nullptr, {}},      {true, -1, nullptr, {}},
        {false, 0, "NO PFR", red},   {false, 1, "VPFR", green}, {false, 2, "LPFR", blue},
        {false, 3, nullptr, {}},     {false, -1, nullptr, {}},
    };
    for (const auto& c : cases) {
        const int pane = c.link ? CMainFrame::kLinkPane : CMainFrame::kProcessorPane;
        // A marker text and colour go in first, so an ignored state shows up as an untouched
        // marker, and a known state cannot pass on what the previous case left.
        frame.SetPaneText(pane, "before", QColor(1, 2, 3));
        c.link ? frame.SetLinkIndicator(c.state) : frame.SetProcessorIndicator(c.state);
        const QString want = c.text ? QString(c.text) : QString("before");
        const QColor wantColour = c.text ? c.colour : QColor(1, 2, 3);
        EXPECT_EQ(bar().PaneText(pane), want) << c.link << " " << c.state;
        EXPECT_EQ(bar().PaneColour(pane), wantColour) << c.link << " " << c.state;
        EXPECT_EQ(bar().Pane(pane)->text(), want) << "the shown text";
        EXPECT_EQ(bar().Pane(pane)->palette().color(QPalette::WindowText), wantColour) << "the drawn colour";
        // The two indicator panes are 1 and 2, so 3 - pane is the other one.
        EXPECT_EQ(bar().PaneText(3 - pane), "") << "the other indicator's pane is untouched";
        // Both panes are emptied for the next case. Otherwise the marker kept by the last link
        // case would still stand when the processor cases begin, and fail their check of the other
        // pane.
        frame.SetPaneText(CMainFrame::kLinkPane, "", QColor(0, 0, 0));
        frame.SetPaneText(CMainFrame::kProcessorPane, "", QColor(0, 0, 0));
    }
}

TEST_F(MainFrame, APaneIsAsWideAsItsText) {
    frame.SetLinkIndicator(0);
    const int vesbo = paneWidth(CMainFrame::kLinkPane);
    EXPECT_EQ(vesbo, QFontMetrics(bar().Pane(1)->font()).horizontalAdvance("VESBO"));
    frame.SetLinkIndicator(2);
    EXPECT_GT(paneWidth(CMainFrame::kLinkPane), vesbo) << "NO CONN is wider than VESBO";
    frame.SetLinkIndicator(0);
    EXPECT_EQ(paneWidth(CMainFrame::kLinkPane), vesbo) << "and narrows again";
    // Valid panes run from 0 to 2; an index on either side of that range is refused with false.
    EXPECT_FALSE(bar().SetPaneText(3, "x", Qt::black)) << "no fourth pane";
    EXPECT_FALSE(bar().SetPaneText(-1, "x", Qt::black));
}

TEST_F(MainFrame, LinkTimerRunsEveryTwelveSecondsBetweenStartAndStop) {
    EXPECT_FALSE(frame.LinkTimer().isActive());
    // An id of 0 stands for a timer that is not running; it is back at 0 after the stop below.
    EXPECT_EQ(frame.LinkTimerId(), 0);
    frame.StartLinkTimer();
    EXPECT_TRUE(frame.LinkTimer().isActive());
    EXPECT_EQ(frame.LinkTimer().interval(), 12000);
    EXPECT_FALSE(frame.LinkTimer().isSingleShot());
    EXPECT_EQ(frame.LinkTimerId(), CMainFrame::kLinkTimerId);
    frame.StopLinkTimer();
    EXPECT_FALSE(frame.LinkTimer().isActive());
    EXPECT_EQ(frame.LinkTimerId(), 0);

    // The message is handled before sendMessage returns, so the timer can be checked on the next
    // line without processing events.
    plat::sendMessage(&frame, plat::msg::kStartLinkTimer);
    EXPECT_TRUE(frame.LinkTimer().isActive()) << "start-up's message starts it";
    EXPECT_EQ(frame.LinkTimerId(), CMainFrame::kLinkTimerId);
}

// The poll runs with the timer stopped, so a poll that outlasts the period
// is never entered twice, and the timer runs again after it, also after a
// poll that failed.
TEST_F(MainFrame, TimerPollsTheLinkOnlyForItsOwnIdAndAlwaysRestarts) {
    // activeDuringPoll starts as true, so the later check for false passes only if the poll ran
    // and saw the timer stopped.
    int polls = 0;
    bool activeDuringPoll = true;
    bool fail = false;
    frame.SetLinkPoll([&] {
        ++polls;
        activeDuringPoll = frame.LinkTimer().isActive();
        if (fail)
            throw std::runtime_error("share gone");
    });
    std::vector<std::u16string> reports;
    sys::ScopedErrorReporter reporter([&](const std::u16string& text) { reports.push_back(text); });
    frame.StartLinkTimer();

    frame.OnTimer(1002);
    EXPECT_EQ(polls, 0) << "another timer's id does nothing";
    frame.OnTimer(CMainFrame::kLinkTimerId);
    EXPECT_EQ(polls, 1);
    EXPECT_FALSE(activeDuringPoll);
    EXPECT_TRUE(frame.LinkTimer().isActive());

    // From here the poll throws. The exception must not leave OnTimer, which still has to start
    // the timer again.
    fail = true;
    frame.OnTimer(CMainFrame::kLinkTimerId);
    EXPECT_EQ(polls, 2);
    EXPECT_TRUE(frame.LinkTimer().isActive()) << "a failed poll does not stop the link";
    // Exactly one report, carrying the exception's own text: the successful poll before it
    // reported nothing.
    EXPECT_EQ(reports, std::vector<std::u16string>{u"share gone"});
}

}  // namespace

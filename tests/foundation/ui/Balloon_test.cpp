/*
 * Tests the balloon messages: where they point, what they show, what closes them, and when a
 * message box takes their place. Open balloons are found through the shared list of
 * CBalloonMsgWnd, so tests must close what they leave open. Time and focus checks are driven by
 * calling tick() directly instead of waiting for a timer. The tips tests write a settings file
 * into a private folder and then follow the choice between balloon and box.
 */
#include "foundation/ui/Balloon.h"

#include <gtest/gtest.h>

#include <chrono>

#include <QApplication>
#include <QLineEdit>
#include <QSettings>
#include <QVBoxLayout>

#include "foundation/ui/Strings.h"
#include "platform/sys/msgbox.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"

namespace {

// A dialog with two edits; the first has the focus.
class BalloonTest : public testing::Test {
protected:
    void SetUp() override {
        // The list of open balloons is shared by the whole process; one left from another test
        // would make only() return null.
        for (auto* b : CBalloonMsgWnd::openBalloons()) b->close();
        auto* layout = new QVBoxLayout(&dialog);
        first = new QLineEdit(&dialog);
        second = new QLineEdit(&dialog);
        layout->addWidget(first);
        layout->addWidget(second);
        // The window must be active before the focus is set, as QApplication::focusWidget()
        // reports nothing without an active window.
        testing_support::showActive(&dialog);
        first->setFocus();
    }
    void TearDown() override {
        for (auto* b : CBalloonMsgWnd::openBalloons()) b->close();
    }
    // Gives null for several balloons as well as for none, so a successful ASSERT_TRUE also proves
    // that no second one opened.
    static CBalloonMsgWnd* only() {
        auto list = CBalloonMsgWnd::openBalloons();
        return list.size() == 1 ? list.front() : nullptr;
    }

    QWidget dialog;
    QLineEdit* first = nullptr;
    QLineEdit* second = nullptr;
};

TEST_F(BalloonTest, PointsAtTheControlAndLeavesTheFocus) {
    ShowBalloonMsgFor(131, QStringLiteral("Polje nije uneto"), second, BalloonIconError);
    CBalloonMsgWnd* b = only();
    ASSERT_TRUE(b);
    // No title was passed; this variant of the call supplies it.
    EXPECT_EQ(b->title(), QStringLiteral("Greška"));
    EXPECT_EQ(b->text(), QStringLiteral("Polje nije uneto"));
    EXPECT_EQ(b->icon(), BalloonIconError);
    // The anchor is in screen coordinates, at the centre of the control.
    EXPECT_EQ(b->anchor(), second->mapToGlobal(second->rect().center()));
    EXPECT_EQ(QApplication::focusWidget(), first);
    EXPECT_EQ(QApplication::activeWindow(), &dialog);
}

TEST_F(BalloonTest, SurvivesTheFailingCheckFocusingItsControlAndClosesOnTheNextMove) {
    ShowBalloonMsgFor(131, QStringLiteral("x"), second, BalloonIconError);
    second->setFocus();  // the check's own focus step, before the first tick
    CBalloonMsgWnd* b = only();
    ASSERT_TRUE(b);
    // Twenty ticks with the focus on second leave the balloon open, although first had the focus
    // when it was shown. Moving back to first afterwards does close it, at the next tick.
    for (int i = 0; i < 20; ++i) b->tick();
    EXPECT_TRUE(b->isVisible());
    first->setFocus();
    b->tick();
    EXPECT_EQ(only(), nullptr);
}

TEST_F(BalloonTest, ClosesWhenTheWindowThatHadTheFocusIsGone) {
    // It has no parent, so the test can delete it while the balloon is open.
    auto* box = new QWidget;
    auto* field = new QLineEdit(box);
    testing_support::showActive(box);
    field->setFocus();
    ShowBalloonMsgFor(131, QStringLiteral("x"), field, BalloonIconError);
    CBalloonMsgWnd* b = only();
    ASSERT_TRUE(b);
    b->tick();
    EXPECT_TRUE(b->isVisible());
    // This destroys field too, which is both the balloon's control and the focused widget. The
    // balloon is ticked once more afterwards, so it must not be a child of box, or b would dangle.
    delete box;
    b->tick();
    EXPECT_EQ(only(), nullptr);
}

TEST_F(BalloonTest, ClosesAfterTenSeconds) {
    ShowBalloonMsg(QStringLiteral("t"), QStringLiteral("x"), first, BalloonIconInfo);
    CBalloonMsgWnd* b = only();
    ASSERT_TRUE(b);
    // The lifetime is counted in ticks: 333 leave the balloon open and the 334th closes it, which
    // over ten seconds comes to about 30 ms a tick.
    for (int i = 0; i < 333; ++i) b->tick();
    EXPECT_TRUE(b->isVisible());
    b->tick();
    EXPECT_FALSE(b->isVisible());
}

TEST_F(BalloonTest, AClickClosesIt) {
    ShowBalloonMsg(QStringLiteral("t"), QStringLiteral("x"), first, BalloonIconInfo);
    ASSERT_TRUE(only());
    // The click closes it at once, without a tick in between.
    QTest::mouseClick(only(), Qt::LeftButton);
    EXPECT_EQ(only(), nullptr);
}

TEST_F(BalloonTest, ADestroyedWidgetGivesNoAnchor) {
    // A QPointer becomes null when its object is deleted, so the call below gets an empty pointer
    // and not a dangling one. The balloon still opens, only without an anchor.
    QPointer<QLineEdit> gone = new QLineEdit;
    delete gone.data();
    ShowBalloonMsg(QStringLiteral("t"), QStringLiteral("x"), gone, 0);
    ASSERT_TRUE(only());
    EXPECT_FALSE(only()->anchor());
}

TEST_F(BalloonTest, CloseAllEndsEveryBalloonAtItsNextTick) {
    ShowBalloonMsg(QStringLiteral("a"), QStringLiteral("x"), first, 1);
    ShowBalloonMsg(QStringLiteral("b"), QStringLiteral("y"), second, 1);
    // Taken before BalloonCloseAll so that both balloons can still be reached and ticked after it.
    auto both = CBalloonMsgWnd::openBalloons();
    ASSERT_EQ(both.size(), 2);
    BalloonCloseAll();
    for (auto* b : both) b->tick();
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().isEmpty());
}

TEST_F(BalloonTest, IdVariantsTakeTitleAndTextFromTheStringTable) {
    ShowBalloonMsgForIds(IDS_NOTICE, IDS_ERROR, second, BalloonIconInfo);
    CBalloonMsgWnd* b = only();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title(), QStringLiteral("Obaveštenje"));
    EXPECT_EQ(b->text(), QStringLiteral("Greška"));
    EXPECT_EQ(b->anchor(), second->mapToGlobal(second->rect().center()));
    // Closed first so that only() finds the next balloon alone.
    b->close();
    ShowBalloonMsgAtIds(IDS_ERROR, IDS_NOTICE, QPoint(40, 50), BalloonIconError);
    b = only();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title(), QStringLiteral("Greška"));
    EXPECT_EQ(b->text(), QStringLiteral("Obaveštenje"));
    // A point is used as given, with no mapping from a widget.
    EXPECT_EQ(b->anchor(), QPoint(40, 50));
    EXPECT_EQ(b->icon(), BalloonIconError);
}

TEST(BalloonIconForStyle, FollowsTheIconBits) {
    // The order of the tests inside matters. 0x50 contains both 0x40 and 0x10 and gives 1, so 0x40
    // wins. 0x30 contains 0x10 but gives 2, so it must be recognised before the plain 0x10, which
    // gives 3. 0x20 alone has no balloon icon.
    struct Case { unsigned style; int icon; } cases[] = {
        {0x40, 1}, {0x30, 2}, {0x10, 3}, {0x20, 0}, {0x50, 1}, {0x00, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(BalloonIconForStyle(c.style), c.icon) << std::hex << c.style;
}

// Balloon tips read from a private INI folder.
class BalloonTipsTest : public testing::Test {
protected:
    void SetUp() override {
        // The path holds for the whole process, so each test points it at its own temporary folder
        // before anything reads the setting.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(dir.path().string()));
    }
    // Writes to the place where QSettings looks for a user's INI file: a folder named after the
    // organization, with a file named after the application.
    void write(const char* contents) {
        std::filesystem::create_directories(dir.path() / "Microsoft");
        const auto path = dir.path() / "Microsoft" / "Windows.ini";
        FILE* f = std::fopen(path.c_str(), "w");
        std::fputs(contents, f);
        std::fclose(f);
        // QSettings keeps a parsed file until its size or time changes; two
        // writes of one size within a clock tick would read the old values.
        std::filesystem::last_write_time(path, std::filesystem::file_time_type::clock::now() +
                                                   std::chrono::seconds(++writes));
    }
    testing_support::TempDir dir;
    // Counts the writes. Each one sets the file time a further second ahead, so no two writes
    // share a time.
    int writes = 0;
};

TEST_F(BalloonTipsTest, ReadsTheDesktopSetting) {
    EXPECT_FALSE(IsBalloonTipsEnabled());  // no file: the key is not there
    // Without the file or the group the tips count as off. Once the group exists they are on
    // unless the value is 0: a missing value and the unreadable "abc" both leave them on.
    struct Case { const char* ini; bool enabled; } cases[] = {
        {"[Other]\na=1\n", false},  // no group
        {"[CurrentVersion]\nExplorer\\Advanced\\Other=1\n", true},  // value missing
        {"[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=abc\n", true},
        {"[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=0\n", false},
        {"[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=1\n", true},
    };
    for (const auto& c : cases) {
        write(c.ini);
        EXPECT_EQ(IsBalloonTipsEnabled(), c.enabled) << c.ini;
    }
}

TEST_F(BalloonTipsTest, TipsOffShowTheMessageBox) {
    testing_support::ScriptedPresenter presenter;
    // The answer is set up in advance because the call below shows the box and waits for its
    // result.
    presenter.answerBox(IDOK);
    write("[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=0\n");
    QLineEdit edit;
    ShowBalloonOrMessageBox(MB_ICONWARNING, QStringLiteral("Naslov"), QStringLiteral("Tekst"), &edit);
    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].text, u"Tekst");
    // The box receives the style unchanged; only the balloon route turns it into an icon.
    EXPECT_EQ(presenter.boxes[0].type, MB_ICONWARNING);
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().isEmpty());
}

TEST_F(BalloonTipsTest, TipsOnShowABalloonWithTheStylesIcon) {
    write("[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=1\n");
    QLineEdit edit;
    ShowBalloonOrMessageBox(MB_ICONINFORMATION, QStringLiteral("Naslov"), QStringLiteral("Tekst"), &edit);
    auto list = CBalloonMsgWnd::openBalloons();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0]->icon(), BalloonIconInfo);
    EXPECT_EQ(list[0]->title(), QStringLiteral("Naslov"));
    // This fixture has no TearDown that closes balloons, so the test does it before edit is
    // destroyed.
    list[0]->close();
}

TEST_F(BalloonTipsTest, TipsOnWithoutAWindowPointAtTheActiveWindowElseShowTheBox) {
    write("[CurrentVersion]\nExplorer\\Advanced\\EnableBalloonTips=1\n");
    testing_support::ScriptedPresenter presenter;
    presenter.answerBox(IDOK);
    // With every window hidden there is no active one to stand in for the missing control, which
    // forces the message box even though tips are on.
    for (auto* w : QApplication::topLevelWidgets()) w->hide();
    ShowBalloonOrMessageBoxIds(MB_ICONERROR, IDS_ERROR, IDS_NOTICE, nullptr);
    ASSERT_EQ(presenter.boxes.size(), 1u) << "no window to point at";
    EXPECT_EQ(presenter.boxes[0].text, u"Obaveštenje");
    EXPECT_TRUE(CBalloonMsgWnd::openBalloons().isEmpty());

    QWidget owner;
    owner.resize(200, 100);
    testing_support::showActive(&owner);
    ShowBalloonOrMessageBox(MB_ICONERROR, QStringLiteral("Naslov"), QStringLiteral("Tekst"), nullptr);
    // Still the one box from before: the second call found an active window and opened a balloon
    // instead.
    EXPECT_EQ(presenter.boxes.size(), 1u);
    auto list = CBalloonMsgWnd::openBalloons();
    ASSERT_EQ(list.size(), 1);
    // The balloon points at the centre of the active window, just as it would at a control passed
    // in.
    EXPECT_EQ(list[0]->anchor(), owner.mapToGlobal(owner.rect().center()));
    EXPECT_EQ(list[0]->icon(), BalloonIconError);
    list[0]->close();
}

}  // namespace

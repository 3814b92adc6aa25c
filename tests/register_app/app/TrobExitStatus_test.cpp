// Start-ups on the seeder's data that stop before the receipt window, each
// with the exit status the program ends with.
#include <gtest/gtest.h>

#include <QPushButton>
#include <functional>

#include "platform/qt/ControlId.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/msgbox.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/dialogs/settings/SettingsDlg.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/register_app/app/DemoStartFixture.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;
using app_test::DemoStartTest;

namespace {

// Each case is a whole start-up on its own freshly seeded folder. The counters, the user and the
// simulator's tax rates outlive a case, so the loop puts them back before each one.
TEST_F(DemoStartTest, EndsWithItsStatusWhereStartUpStops) {
    int logins = 0;
    bool loginCompletes = true;
    // Stands in for the login dialog. With loginCompletes false the user's number stays 0, which
    // is how a case plays a cashier who does not log in.
    users::ScopedLoginRunner counted{[&](users::CUser& u) {
        ++logins;
        if (loginCompletes)
            u.SetLoggedInNo(1);
    }};
    int settingsShown = 0;
    struct Case {
        const char* name;
        std::function<void()> prepare;  // after seeding
        std::vector<std::string> args;
        std::vector<std::pair<std::u16string, int>> boxes;  // each box's text and answer, in order
        int status;  // -1: the receipt window is up
        int logins;
        // The default lets the cases that open no settings dialog leave this value out.
        int settingsShown = 0;
    } cases[] = {
        {"the settings dialog cancelled on a record without a register number",
         [&] {
             CTrobConf conf(sys::fromUtf8(data.string()));
             conf.rec.registerNo = 0;
             conf.MarkIncomplete();
             onNextModal<SettingsDlg>([&](SettingsDlg* dialog) {
                 ++settingsShown;
                 plat::findControlAs<QPushButton>(dialog, IDCANCEL)->click();
             });
         },
         {}, {}, 1, 0, 1},
        {"a processor that defines no tax label", [&] { lpfr.Logic().SetTaxRates({}); }, {},
         {{u"Greška: Nije uspelo učitavanje poreskih stopa sa PFR-a.", IDOK}}, 1, 0},
        {"nobody logged in", [&] { loginCompletes = false; }, {}, {}, 1, 1},
        {"the receipts copied back (bck)", [] {}, {"/H", "x", "/bck"}, {}, 0, 0},
        {"a normal start", [] {}, {"/bck", "/x"}, {}, -1, 1},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new folder per case, demo1, demo2 and so on, keeps one case's changes to the record
        // away from the next.
        demo.root = dir.path() / ("demo" + std::to_string(++n));
        ASSERT_NO_FATAL_FAILURE(Seed());
        boxes.boxes.clear();
        for (const auto& box : c.boxes)
            boxes.answerBox(box.second);
        // These resets must stay ahead of prepare(): the second case empties the tax rates and the
        // third clears loginCompletes, and a later reset would undo either.
        user.SetLoggedInNo(0);
        logins = 0;
        settingsShown = 0;
        loginCompletes = true;
        lpfr.Logic().SetTaxRates(processor_sim::DefaultTaxRates());
        c.prepare();

        const std::optional<int> status = Run(c.args);
        // An empty status means the start went through, and it becomes the table's -1.
        EXPECT_EQ(status.value_or(-1), c.status);
        EXPECT_EQ(logins, c.logins);
        EXPECT_EQ(app->ChildFrame() != nullptr, c.status == -1) << "the receipt window only after a start";
        ASSERT_EQ(boxes.boxes.size(), c.boxes.size());
        // rfind from position 0 is a prefix test, so a box may carry more text after the expected
        // words.
        for (size_t i = 0; i < c.boxes.size(); ++i)
            EXPECT_EQ(boxes.boxes[i].text.rfind(c.boxes[i].first, 0), 0u) << sys::toUtf8(boxes.boxes[i].text);
        // Of the five cases just "nobody logged in" has one login and status 1.
        if (c.logins == 1 && c.status == 1) {
            EXPECT_EQ(app->MainFrame().StatusBar().PaneText(CMainFrame::kUserPane), "");
        }
        EXPECT_EQ(settingsShown, c.settingsShown);
        if (!status)
            plat::CursorCounter::show(true);
    }
    // The app belongs to the fixture, so it is dropped here while the locals captured by the login
    // runner still exist.
    app.reset();
}

}  // namespace

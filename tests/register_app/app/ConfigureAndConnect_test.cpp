// The application's side of the configure-and-connect loop: the settings
// dialog it shows, the quit after a failed run from the menu, and the
// printer selection by name.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include <filesystem>

#include "foundation/mlib/AppFolders.h"
#include "platform/qt/ControlId.h"
#include "platform/qt/PrintTarget.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/dialogs/settings/SettingsDlg.h"
#include "register_app/settings/CTrobConf.h"
#include "tests/accounting_db/AcctDbFixture.h"
#include "tests/register_app/settings/ConfFixture.h"
#include "tests/register_app/settings/SettingsFakes.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/qt/QtTestKit.h"

using namespace testing_support;

namespace {

TEST(SelectPrinterByName, TakesAQueueOrAPdfFolderAndRefusesWhatIsNotThere) {
    TempDir dir;
    const std::u16string pdf = u"pdf:" + dir.folder();
    EXPECT_TRUE(CTrobApp::SelectPrinterByName(pdf));
    EXPECT_EQ(plat::currentPrinterName().toStdU16String(), pdf);
    EXPECT_FALSE(CTrobApp::SelectPrinterByName(u"nema-takvog-reda-za-stampu"));
    EXPECT_FALSE(CTrobApp::SelectPrinterByName(u""));
    EXPECT_EQ(plat::currentPrinterName().toStdU16String(), pdf);  // a refused name changes nothing
}

// Cancel on the menu's settings dialog with an incomplete record: the run
// fails, the link is no longer paused and the program quits after the
// command.
TEST(ConfigureFromMenu, ACancelledIncompleteRunQuitsTheProgram) {
    conf_test::ScopedRegisterSettings settings;
    AcctDbYear db{2025, "2025"};
    std::filesystem::create_directories(sys::toUtf8(db.DataFolder()));
    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"Trob", u"/H", db.DataFolder()});
    ScriptedPresenter boxes;
    boxes.answerBox(IDOK);  // no accounting path in the registry
    settings_test::FakeLink link;
    ScopedSettingsLink installed(&link);
    {
        CTrobApp app;
        app.SetConf(std::make_unique<CTrobConf>(db.DataFolder()));
        app.Conf()->rec.printerName.set(plat::currentPrinterName().toStdU16String());
        int shown = 0;
        onNextModal<SettingsDlg>([&](SettingsDlg* dialog) {
            ++shown;
            plat::findControlAs<QPushButton>(dialog, IDCANCEL)->click();
        });
        app.ConfigureFromMenu();
        EXPECT_EQ(shown, 1);
        EXPECT_EQ(link.pauses, (std::vector<bool>{true, false}));
        EXPECT_EQ(link.starts, 0);

        QEventLoop loop;
        QTimer::singleShot(5000, &loop, [&] { loop.exit(7); });
        EXPECT_EQ(loop.exec(), 0) << "the queued quit ends the loop";
        clearQuit();
    }
    MLib::ResetAppFolders();
}

}  // namespace

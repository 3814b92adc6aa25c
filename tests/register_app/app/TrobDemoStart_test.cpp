#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <ctime>
#include <filesystem>
#include <set>

#include "accounting_db/AcctDbContext.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/users/CUser.h"
#include "platform/qt/Cursor.h"
#include "platform/sys/utf.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/CTrobChildFrame.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tests/support/qt/QtTestKit.h"
#include "tools/demo_seed/DemoSeed.h"
#include "tools/processor_sim/SimServer.h"

using namespace testing_support;

namespace {

// The whole start-up in-process on the seeder's data against the simulator
// in the local role: the cashier logs in and the receipt window opens.
TEST(TrobDemoStart, ReachesTheReceiptWindowOnTheSeedersData) {
    TempDir dir;
    TempDir settingsDir;
    ScopedSettingsFolder settings{settingsDir.path()};
    ScriptedPresenter boxes;
    std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));

    processor_sim::SimServer lpfr{{}};
    lpfr.Start();
    demo_seed::DemoRoot demo;
    demo.root = dir.path() / "demo";
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    demo.year = local.tm_year + 1900;
    demo.localPort = lpfr.Port();
    ASSERT_TRUE(demo_seed::SeedDemo(demo));
    const std::filesystem::path data = demo_seed::DemoDataFolder(demo);

    MLib::ResetAppFolders();
    MLib::SetCommandLineArgs({u"trob", u"/H", sys::fromUtf8(data.string())});
    {
        CAcctDbContext context;
        users::CUser user;
        users::ScopedLoginRunner login([](users::CUser& u) { u.SetLoggedInNo(1); });
        const int cursorBefore = plat::CursorCounter::count();
        CTrobApp app;
        ASSERT_EQ(app.InitInstance(user, {}), std::nullopt);
        QApplication::processEvents();

        CMainFrame& frame = app.MainFrame();
        EXPECT_EQ(frame.windowTitle(), "Trob");
        EXPECT_EQ(frame.StatusBar().PaneText(CMainFrame::kUserPane), "Kasir");
        EXPECT_EQ(frame.LinkTimerId(), CMainFrame::kLinkTimerId);
        ASSERT_NE(app.ChildFrame(), nullptr);
        EXPECT_EQ(frame.centralWidget(), app.ChildFrame());
        EXPECT_EQ(plat::CursorCounter::count(), cursorBefore - 1);
        EXPECT_TRUE(std::filesystem::exists(data / "TrRb.dat")) << "the link copied the goods";
        EXPECT_TRUE(boxes.boxes.empty());

        // For a person to look at.
        const QImage shot = frame.grab().toImage();
        EXPECT_EQ(shot.size(), frame.size());
        std::set<QRgb> colours;
        for (int y = 0; y < shot.height(); y += 7)
            for (int x = 0; x < shot.width(); x += 7)
                colours.insert(shot.pixel(x, y));
        EXPECT_GT(colours.size(), 2u) << "a blank window";
        std::filesystem::create_directories(TROB_SMOKE_DIR);
        shot.save(QString::fromUtf8(TROB_SMOKE_DIR "/main-window.png"));
        plat::CursorCounter::show(true);
    }
    MLib::ResetAppFolders();
    qputenv("XDG_RUNTIME_DIR", runtime);
}

}  // namespace

#pragma once
// The whole start-up in-process on the seeder's data against the simulator
// in the local role, with the cashier logging in as record 1.
#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/users/CUser.h"
#include "platform/sys/utf.h"
#include "register_app/app/CTrobApp.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/ScriptedPresenter.h"
#include "tests/support/TempDir.h"
#include "tools/demo_seed/DemoSeed.h"
#include "tools/processor_sim/ProcessorLogic.h"
#include "tools/processor_sim/SimServer.h"

namespace app_test {

// Posted events delivered and the windows updated, a few rounds deep.
inline void Settle() {
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

class DemoStartTest : public ::testing::Test {
protected:
    DemoStartTest() : settings{settingsDir.path()} {
        std::filesystem::permissions(dir.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        runtime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(dir.path().string()));
        lpfr.Start();
        demo.root = dir.path() / "demo";
        demo.year = demo_seed::CurrentYear();
        demo.localPort = lpfr.Port();
    }
    ~DemoStartTest() override {
        app.reset();
        context.reset();
        MLib::ResetAppFolders();
        qputenv("XDG_RUNTIME_DIR", runtime);
    }

    // Seeds the demo and starts the register on it; the app stays for the test.
    void Start() {
        ASSERT_NO_FATAL_FAILURE(Seed());
        ASSERT_EQ(Run(), std::nullopt);
        QApplication::processEvents();
    }

    // The demo under demo.root, its data folder the program's.
    void Seed() {
        ASSERT_TRUE(demo_seed::SeedDemo(demo));
        data = demo_seed::DemoDataFolder(demo);
        MLib::ResetAppFolders();
        MLib::SetCommandLineArgs({u"trob", u"/H", sys::fromUtf8(data.string())});
    }

    // The start-up on the seeded data, a register from before going first;
    // the status it ended with, none when the receipt window is up.
    std::optional<int> Run(const std::vector<std::string>& args = {}) {
        app.reset();
        context.reset();
        context.emplace();
        app = std::make_unique<CTrobApp>();
        if (prepare)
            prepare(*app);
        return app->InitInstance(user, args);
    }

    testing_support::TempDir dir;
    testing_support::TempDir settingsDir;
    testing_support::ScopedSettingsFolder settings;
    testing_support::ScriptedPresenter boxes;
    QByteArray runtime;
    processor_sim::SimServer lpfr{{}};
    demo_seed::DemoRoot demo;
    std::filesystem::path data;
    std::optional<CAcctDbContext> context;
    users::CUser user;
    users::ScopedLoginRunner login{[](users::CUser& u) { u.SetLoggedInNo(1); }};
    std::unique_ptr<CTrobApp> app;
    // Runs on the application before its start-up.
    std::function<void(CTrobApp&)> prepare;
};

}  // namespace app_test

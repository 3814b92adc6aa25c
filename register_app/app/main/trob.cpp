// The register: trob [/H <data folder>] [/C] [/bck]
// Exit status: 0 after a normal close or a successful "bck", 2 without a
// display, 1 for any other failed start.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/AppFolders.h"
#include "foundation/ui/CLoginDlg.h"
#include "foundation/ui/UserInterface.h"
#include "foundation/users/CUser.h"
#include "platform/qt/SingleInstance.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/TrobApplication.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (const char* value = std::getenv(name); value && *value)
            return true;
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    if (!HasDisplay()) {
        std::fprintf(stderr, "trob: no display; run it under X, or as: xvfb-run -a %s ...\n", argv[0]);
        return 2;
    }
    MLib::SetCommandLineArgs(argc, argv);
    plat::SetRuntimeFolderWhenUnset();
    TrobApplication application(argc, argv);
    // Built in this order, destroyed in reverse.
    CAcctDbContext context;
    users::CUser user;
    int status = 1;
    {
        CTrobApp app;
        InstallUserInterface();
        InstallUserDialogs();
        const std::vector<std::string> args(argv + 1, argv + argc);
        const std::optional<int> ended = app.InitInstance(user, args);
        status = ended ? *ended : QApplication::exec();
    }
    return status;
}

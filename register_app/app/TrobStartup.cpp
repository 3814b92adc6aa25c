// The application's start-up and login.
#include <QApplication>
#include <QFileInfo>
#include <QInputMethod>
#include <QLocale>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <exception>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/FileError.h"
#include "foundation/mlib/MFileException.h"
#include "foundation/users/CUser.h"
#include "platform/qt/Cursor.h"
#include "platform/qt/DesktopStandIn.h"
#include "platform/qt/SingleInstance.h"
#include "platform/qt/WindowMessage.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobApp.h"
#include "register_app/app/CTrobChildFrame.h"
#include "register_app/app/ReceiptWindow.h"
#include "register_app/files/CKupSifr.h"
#include "register_app/link/LinkForSettings.h"
#include "register_app/link/ReceiptsBack.h"
#include "register_app/link/CReplication.h"
#include "register_app/link/StartupYear.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/CTrobCmdLine.h"

namespace {

constexpr int kExitDone = 0;
constexpr int kExitFailed = 1;
const QString kTitle = QStringLiteral("Trob");
constexpr char16_t kNotSerbianKeys[] = u"Raspored tastature nije srpski latinični (rs latin).";

// The link's view of the application: the message list and the main frame.
class FrameLinkHost : public repl::LinkHost {
public:
    explicit FrameLinkHost(CTrobApp& app) : app_(app) {}
    void ReportMessage(const std::u16string& text, bool silent, bool blocking, int severity, bool logged) override {
        app_.ReportMessage(text, silent, blocking, severity, logged);
    }
    void SetLinkIndicator(int state) override { app_.MainFrame().SetLinkIndicator(state); }
    void SetLinkPaneText(const std::u16string& text, bool red) override {
        app_.MainFrame().SetPaneText(CMainFrame::kLinkPane, QString::fromStdU16String(text),
                                     red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    }
    void StopLinkTimer() override { app_.MainFrame().StopLinkTimer(); }
    void StartLinkTimer() override { app_.MainFrame().StartLinkTimer(); }
    void QueueExit() override {
        // Queued, so the exit runs from the event loop after the link's current call has returned,
        // not in the middle of it.
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }

private:
    CTrobApp& app_;
};

// Detached because InitInstance returns its exit status right after the launch, and the new
// process must outlive this one. The arguments stay a list, so a folder name with spaces arrives
// whole. True says only that the program was started.
bool DefaultLauncher(const QString& program, const QStringList& args) {
    return QProcess::startDetached(program, args);
}

// The pattern must take exactly two ints, in the order a, b. A longer result is cut to 199 bytes.
std::u16string Format(const char* pattern, int a, int b) {
    char text[200];
    std::snprintf(text, sizeof text, pattern, a, b);
    return sys::fromUtf8(text);
}

}  // namespace

void CTrobApp::SetReceiptPanes(std::unique_ptr<ReceiptPanes> panes) { panes_ = std::move(panes); }

// The order of steps matters. The year check settles which folder counts before the configuration
// is read from it, the configuration must exist before the link and the receipt window that refer
// to it, and the link's hooks must be installed before ConfigureAndConnect uses them. Only the
// address of user is kept, so the object must live as long as logins and cashier queries can
// occur.
std::optional<int> CTrobApp::InitInstance(users::CUser& user, const std::vector<std::string>& args) {
    user_ = &user;
    std::srand(static_cast<unsigned>(std::time(nullptr)));

    // A running register answers the probe; this start then ends quietly.
    if (plat::ProbeRunningInstance(kTitle))
        return kExitFailed;

    // The business year: start here, or restart in the newest year folder.
    const std::u16string dataFolder = MLib::GetDataFolder().Text();
    const repl::StartupYear year = repl::CheckStartupYear(dataFolder);
    if (year.outcome == repl::StartupYear::kNoYear) {
        ReportMessage(repl::kNoBusinessYear, false, true, kSeverityError, true);
        return kExitFailed;
    }
    if (year.outcome == repl::StartupYear::kRestart) {
        // tm_year counts from 1900, so 126 stands for 2026.
        const time_t now = static_cast<time_t>(sys::nowSeconds());
        tm local{};
        localtime_r(&now, &local);
        if (year.reportDifference)
            ReportMessage(Format(repl::kYearDiffers, local.tm_year + 1900, year.restartYear), false, false,
                          kSeverityNone, false);
        const QString folder = QString::fromStdU16String(dataFolder + u"/" + year.restartFolder);
        // The running program itself, never a file found in the data folder.
        const QString program = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
        const Launcher launch = launcher_ ? launcher_ : Launcher(DefaultLauncher);
        // canonicalFilePath is empty when the link no longer leads to a file, for instance after
        // the program was replaced while running. The tests stop at the first failure, so launch
        // is tried only with an executable path.
        if (program.isEmpty() || !QFileInfo(program).isExecutable() ||
            !launch(program, {QStringLiteral("/H"), folder})) {
            char text[600];
            std::snprintf(text, sizeof text, repl::kRestartFailed, folder.toUtf8().constData());
            ReportMessage(sys::fromUtf8(text), false, true, kSeverityError, true);
        }
        // Status 1 even when the restart worked: this process opens no register, its successor
        // does.
        return kExitFailed;
    }
    // Only now: a process about to restart elsewhere must not answer its child.
    instanceServer_ = std::make_unique<plat::SingleInstanceServer>();
    instanceServer_->Listen(kTitle);

    // Serbian Latin keys ("rs(latin)"; Y and Z both hold the receipt).
    const bool serbianKeys = keyboardLayout_ ? keyboardLayout_() : SerbianLatinInputLayout();

    desktop_ = std::make_unique<plat::DesktopStandIn>(mainFrame_.get());
    plat::showOnWholeScreen(mainFrame_.get());

    ReadRegisterSettings();
    // Each failure gives one message. MFileException is caught first because the configuration has
    // already shown it; other file errors are reported here.
    try {
        conf_ = std::make_unique<CTrobConf>(dataFolder);
    } catch (const MLib::MFileException&) {
        return kExitFailed;  // reported by the configuration
    } catch (const MLib::FileError& e) {
        e.ReportError();  // a setting of the register's key it cannot use
        return kExitFailed;
    }
    // The converter has shown why; a receipt file in the old layout cannot
    // be read, and the next start tries again.
    if (!conf_->ReceiptFileConverted())
        return kExitFailed;
    // Called only once the configuration is in place, since until then the log would be pruned by
    // the default of 14 days.
    messages_.Log();  // prunes "Log.txt" now
    if (!serbianKeys)
        ReportMessage(kNotSerbianKeys, true, false, kSeverityNone, true);

    kupSifr_ = std::make_unique<CKupSifr>(dataFolder, messages_);
    if (!kupSifr_->IsLoaded())
        return kExitFailed;

    CTrobCmdLine commandLine;
    commandLine.Parse(args);

    // The two scopes install plain pointers, so the objects they point to are made first. The poll
    // is handed to the main window before the link timer is started further down, so the first
    // tick finds it.
    link_ = std::make_unique<repl::CReplication>(*conf_);
    linkForSettings_ = std::make_unique<repl::LinkForSettings>(*link_, *conf_);
    linkHost_ = std::make_unique<FrameLinkHost>(*this);
    linkHostScope_.emplace(linkHost_.get());
    linkScope_.emplace(linkForSettings_.get());
    mainFrame_->SetLinkPoll([this] { link_->Poll(); });

    // A std::exception from connecting, copying, the login or opening the window ends the start
    // with a blocking message instead of leaving InitInstance.
    try {
        if (!ConfigureAndConnect(false))
            return kExitFailed;
        // Copying needs the connection just made but no cashier, so this run ends before the link
        // timer message and the login.
        if (commandLine.copyReceipts) {
            repl::CopyAllReceipts(*link_);
            return kExitDone;
        }
        plat::sendMessage(mainFrame_.get(), plat::msg::kStartLinkTimer);

        if (qEnvironmentVariable("TROB_EXIT_AT_LOGIN") == QLatin1String("1")) {
            std::printf("trob: start-up reached the login in %s\n", sys::toUtf8(dataFolder).c_str());
            // Flushed so that a program reading the output gets the line before this one exits.
            std::fflush(stdout);
            return kExitDone;
        }
        OnLogin();
        // OnLogin returns nothing, so the outcome is read from the user. Only here does a missing
        // login end the program; the same command given later just leaves nobody logged in or the
        // state as Login left it.
        if (user.GetLoggedInNo() == 0)
            return kExitFailed;

        // Stays null when panes were set beforehand; those get no Open call. For the window made
        // here Open has to wait, because the child frame is built from the panes and Open needs
        // that frame.
        ReceiptWindow* window = nullptr;
        if (!panes_) {
            auto made = std::make_unique<ReceiptWindow>(*this);
            window = made.get();
            panes_ = std::move(made);
        }
        // The main window owns the frame, so childFrame_ is a plain pointer. The frame keeps a
        // reference to *panes_, which must therefore not be replaced while the frame is open.
        childFrame_ = new CTrobChildFrame(*panes_, mainFrame_.get());
        mainFrame_->setCentralWidget(childFrame_);
        mainFrame_->setMenuBar(nullptr);
        mainFrame_->setWindowTitle(kTitle);
        plat::CursorCounter::show(false);
        if (QWidget* form = panes_->Form())
            form->setFocus();
        if (window)
            window->Open(childFrame_);
    } catch (const std::exception& e) {
        ReportMessage(sys::fromUtf8(e.what()), false, true, kSeverityError, true);
        return kExitFailed;
    }
    return std::nullopt;
}

// Both parts are needed: a Serbian Cyrillic layout has the same language and fails only on the
// script.
bool CTrobApp::SerbianLatinInputLayout() {
    const QLocale layout = QGuiApplication::inputMethod()->locale();
    return layout.language() == QLocale::Serbian && layout.script() == QLocale::LatinScript;
}

// The focus is noted before the login can take it, and the widget must still exist afterwards.
// When Login returns 0 the pane keeps its earlier text. At start-up there may be no focused
// widget, and then nothing is restored.
void CTrobApp::OnLogin() {
    QWidget* focus = QApplication::focusWidget();
    if (user_ && user_->Login() != 0)
        mainFrame_->SetPaneText(CMainFrame::kUserPane, QString::fromStdU16String(user_->GetLoggedInName()),
                                QColor(0, 0, 0));
    if (focus)
        focus->setFocus();
}

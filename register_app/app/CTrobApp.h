#pragma once
// The register's application object: it owns the main window, the
// configuration record and the message log, gives the rest of the register the active receipt document
// and its list view, and stands as the processor client's host (the
// processor pane, the PIN prompt, the message box and log). One runs at a
// time; it installs itself for its lifetime.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>
#include <QStringList>

#include "fiscal_client/processor/AppMessages.h"
#include "fiscal_client/processor/PfrHost.h"
#include "foundation/mlib/CMyReg.h"
#include "foundation/users/MasterPassword.h"
#include "platform/sys/prompts.h"
#include "register_app/link/LinkHost.h"
#include "register_app/settings/SettingsLink.h"

class CKupSifr;
class CMainFrame;
class CPfrClient;
class CTrobChildFrame;
class ReceiptPanes;
namespace plat { class DesktopStandIn; class SingleInstanceServer; }
namespace repl { class CReplication; class LinkForSettings; class LinkHost; }
namespace users { class CUser; }
class CTaxRateTable;
class CTrobConf;
class CTrobDoc;
class CTrobLstView;
class QWidget;

class CTrobApp {
public:
    // The cashier's PIN asked with the reason line; nothing when cancelled.
    using PinAsker = std::function<std::optional<std::u16string>(std::u16string_view reason)>;

    // Needs the QApplication. The main window is made but not shown.
    CTrobApp();
    ~CTrobApp();
    CTrobApp(const CTrobApp&) = delete;
    CTrobApp& operator=(const CTrobApp&) = delete;

    CMainFrame& MainFrame() { return *mainFrame_; }

    // The configuration record, once start-up has loaded it; until then the
    // processor client finds nothing configured and the log keeps 14 days.
    CTrobConf* Conf() { return conf_.get(); }
    void SetConf(std::unique_ptr<CTrobConf> conf);
    // Start-up: single instance, business year, configuration, buyer codes,
    // command line, configure-and-connect, link, login and the receipt
    // window. Nothing when the event loop should run, else the exit status:
    // 0 after "bck" or when TROB_EXIT_AT_LOGIN=1 stopped at the login, 1 for
    // any failed start. args: argv without the program's name.
    std::optional<int> InitInstance(users::CUser& user, const std::vector<std::string>& args);
    // Command 32784: the login; the user in pane 0; the focus back.
    void OnLogin();
    // The command map: 32784 the login, 57606 the print setup; 57600 and
    // 57601 (new and open file) have nothing to open. False for any other.
    static constexpr int kFileNew = 57600, kFileOpen = 57601, kFilePrintSetup = 57606;
    bool OnCommand(int id);
    // The print setup over the application's printer; plat::printSetup
    // unless another is set.
    using PrintSetup = std::function<bool(QWidget* parent)>;
    void SetPrintSetup(PrintSetup setup) { printSetup_ = std::move(setup); }
    // Starts a program (absolute path) with its arguments, no shell, no wait.
    using Launcher = std::function<bool(const QString& program, const QStringList& args)>;
    void SetLauncher(Launcher launcher) { launcher_ = std::move(launcher); }
    // The keyboard-layout step of start-up, after the business-year check.
    // A program cannot switch the desktop's layout on Linux (X11 would switch
    // it for every program, Wayland not at all): the default tells whether
    // the input method's layout is Serbian Latin, and the log notes it when
    // not. No process locale is set, so numbers keep their dot for the
    // processor and JSON.
    using KeyboardLayoutStep = std::function<bool()>;
    void SetKeyboardLayoutStep(KeyboardLayoutStep step) { keyboardLayout_ = std::move(step); }
    static bool SerbianLatinInputLayout();
    // The receipt window's panes; placeholders unless set before start-up.
    void SetReceiptPanes(std::unique_ptr<ReceiptPanes> panes);
    CTrobChildFrame* ChildFrame() { return childFrame_; }
    repl::CReplication* Link() { return link_.get(); }
    // The buyer-code kinds, once start-up has loaded them.
    CKupSifr* BuyerCodes() { return kupSifr_.get(); }
    users::CUser* User() { return user_; }

    // The register's own settings key (Software/Lumvar/Trob).
    MLib::CMyReg& Registry() { return registry_; }

    // The receipt document of the receipt window and its list view; null
    // while no receipt window is open.
    CTrobDoc* GetActiveDocument() const { return activeDocument_; }
    CTrobLstView* GetActiveListView() const { return activeListView_; }
    // The receipt window registers its document and list view when it opens
    // and nulls when it closes.
    void SetReceiptWindow(CTrobDoc* document, CTrobLstView* listView);

    // One message, shown (unless silent) and logged (when asked); severity
    // 0 none, 1 warning, 2 error.
    void ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity, bool writeToLog);
    AppMessages& Messages() { return messages_; }

    // The PIN prompt over the main window, unless another asker is set.
    void SetPinAsker(PinAsker asker) { pinAsker_ = std::move(asker); }

    // The processor client and the tax rates it loads, made at first use.
    CPfrClient& PfrClient();
    CTaxRateTable& TaxRates();

    // The configure-and-connect loop over the loaded record, the installed
    // accounting context and link (settings/SettingsLink.h), the processor
    // client and the settings dialog. Start-up runs it with force false;
    // false ends the program.
    bool ConfigureAndConnect(bool force);
    // The register menu's "Podešavanja": the loop with force; when it fails
    // the program quits once the menu's command has returned.
    void ConfigureFromMenu();
    // Makes the named printer the application's printer: a CUPS queue or
    // "pdf:<folder>".
    static bool SelectPrinterByName(const std::u16string& name);

private:
    class Host;

    // The settings of the register's key as the settings file holds them at
    // start-up: the master password, the scramble key and the virtual
    // processor's default address.
    void ReadRegisterSettings();

    std::unique_ptr<CMainFrame> mainFrame_;
    std::unique_ptr<CTrobConf> conf_;
    MLib::CMyReg registry_;
    AppMessages messages_;
    PinAsker pinAsker_;
    CTrobDoc* activeDocument_ = nullptr;
    CTrobLstView* activeListView_ = nullptr;
    std::unique_ptr<CTaxRateTable> taxRates_;
    std::unique_ptr<CPfrClient> pfrClient_;
    std::unique_ptr<Host> host_;
    users::CUser* user_ = nullptr;
    Launcher launcher_;
    KeyboardLayoutStep keyboardLayout_;
    PrintSetup printSetup_;
    std::unique_ptr<plat::SingleInstanceServer> instanceServer_;
    std::unique_ptr<plat::DesktopStandIn> desktop_;
    std::unique_ptr<CKupSifr> kupSifr_;
    std::unique_ptr<repl::CReplication> link_;
    std::unique_ptr<repl::LinkForSettings> linkForSettings_;
    std::unique_ptr<repl::LinkHost> linkHost_;
    std::unique_ptr<ReceiptPanes> panes_;
    CTrobChildFrame* childFrame_ = nullptr;
    std::optional<users::ScopedSettingReader> settingsReader_;
    // Uninstall the link before the objects it reaches go.
    std::optional<sys::ScopedHook<SettingsLink*, &SetSettingsLink>> linkScope_;
    std::optional<sys::ScopedHook<repl::LinkHost*, &repl::SetLinkHost>> linkHostScope_;
    std::optional<ScopedPfrHost> hostScope_;
    // The standard error report of an exception: shown and logged.
    std::optional<sys::ScopedErrorReporter> errorReporter_;
    // Notices for the log alone (a damaged file set aside).
    std::optional<sys::ScopedNoticeLogger> noticeLogger_;
};

// The running application object, or null.
CTrobApp* GetTrobApp();

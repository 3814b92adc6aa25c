/*
 * Ties the register's parts together: it owns the main frame, the configuration record, the
 * message list and the fiscal processor client, and gives each the callbacks it needs. The
 * processor client reaches the application through the nested Host, while the connect loop gets a
 * short-lived AppConnectHost. The record may be absent until SetConf, so code that uses it checks
 * first. Errors and notices end in the one message list, through ReportMessage.
 */
#include "register_app/app/CTrobApp.h"

#include <exception>
#include <utility>

#include "foundation/mlib/MFileException.h"
#include "platform/sys/cert_store.h"
#include "platform/sys/utf.h"
#include "register_app/app/CMainFrame.h"
#include "register_app/app/CTrobChildFrame.h"
#include "platform/qt/DesktopStandIn.h"
#include "platform/qt/SingleInstance.h"
#include "register_app/files/CKupSifr.h"
#include "register_app/link/LinkForSettings.h"
#include "register_app/link/CReplication.h"
#include "register_app/dialogs/PinPrompt.h"
#include "accounting_db/CAcctDbContext.h"
#include "fiscal_client/processor/CPfrClient.h"
#include "fiscal_client/processor/CTaxRateTable.h"
#include "platform/qt/Accelerators.h"
#include "platform/qt/PrintTarget.h"
#include "register_app/dialogs/settings/SettingsDlg.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ConfPfrValues.h"
#include "register_app/settings/ConnectHost.h"
#include "register_app/settings/ConnectLoop.h"
#include "register_app/settings/ProcessorSteps.h"
#include "register_app/settings/RegisterSettings.h"
#include "register_app/settings/ScrambleText.h"
#include "register_app/settings/SettingsLink.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace {

// Set by the constructor and cleared by the destructor; GetTrobApp returns it, so it is null when
// no application exists.
CTrobApp* running = nullptr;

constexpr char16_t kSettingsSection[] = u"Settings";
// The code and a digest of the stored PIN field the processor last refused.
constexpr char16_t kRejectedPinValue[] = u"RejectedPinMark";

}  // namespace

// What the processor client asks of the application: the processor values
// of the configuration record, its secrets in clear, the processor pane,
// the PIN prompt and the message list.
class CTrobApp::Host : public PfrHost {
public:
    explicit Host(CTrobApp& app) : app_(app) {}

    PfrConfig Config() const override {
        // Read from the record at each call, so a changed setting is seen the next time; without a
        // record the default values are returned.
        if (const CTrobConf* conf = app_.conf_.get())
            return PfrConfigOf(conf->rec);
        return {};
    }

    std::u16string Secret(PfrSecret which) const override {
        const CTrobConf* conf = app_.conf_.get();
        if (!conf)
            return {};
        const ConfRecord& r = conf->rec;
        // Any kind other than Pac or CertPassword gets the PIN field.
        const std::u16string stored = which == PfrSecret::Pac            ? r.pac.get()
                                      : which == PfrSecret::CertPassword ? r.certPassword.get()
                                                                         : r.lpfrPin.get();
        // An unusable scramble key is a configuration error: reported, and
        // the processor then refuses the empty secret.
        try {
            // The text is copied out before the temporary ScrambleText, which view() refers to, is
            // destroyed.
            return std::u16string(ScrambleText(stored, kUnscramble).view());
        } catch (const std::exception& e) {
            ReportError(e);
            return {};
        }
    }

    // The field as stored, still scrambled, unlike Secret, which returns it in clear.
    std::u16string StoredPinField() const override {
        return app_.conf_ ? app_.conf_->rec.lpfrPin.get() : std::u16string();
    }

    bool StorePin(std::u16string_view pin) override {
        CTrobConf* conf = app_.conf_.get();
        if (!conf)
            return false;
        // Kept so that a failed store or save leaves the record in memory with the PIN it had
        // before.
        const auto previous = conf->rec.lpfrPin;
        try {
            StoreScrambled(conf->rec.lpfrPin, pin);
            conf->Save();
            // The specific handlers must stay before the general one, which reports the error. All
            // three fall through to the restore below, and the caller gets false.
            return true;
        } catch (const std::invalid_argument&) {  // no PIN the prompt lets through
        } catch (const MLib::MFileException&) {   // Save has reported it
        } catch (const std::exception& e) {       // the scramble key's setting
            ReportError(e);
        }
        conf->rec.lpfrPin = previous;
        return false;
    }

    std::string RejectedPinMark() const override {
        return sys::toUtf8(app_.registry_.GetString(kSettingsSection, kRejectedPinValue));
    }
    void SetRejectedPinMark(const std::string& mark) override {
        // An empty mark removes the value instead of storing an empty text.
        if (mark.empty())
            app_.registry_.DeleteValue(kSettingsSection, kRejectedPinValue);
        else
            app_.registry_.WriteString(kSettingsSection, kRejectedPinValue, sys::fromUtf8(mark));
    }

    std::string CertStoreFolder() const override {
        return sys::CertStoreFolder(app_.registry_.GetSection(kSettingsSection));
    }
    std::string ExtraTrustAnchor() const override {
        return sys::ExtraTrustAnchor(app_.registry_.GetSection(kSettingsSection));
    }
    std::u16string DataFolder() const override { return {}; }

    void SetProcessorIndicator(int processor) override { app_.MainFrame().SetProcessorIndicator(processor); }
    std::optional<std::u16string> AskPin(std::u16string_view reason) override {
        // Without an asker there is no PIN, the same answer as a prompt that returns nothing.
        return app_.pinAsker_ ? app_.pinAsker_(reason) : std::nullopt;
    }
    void ShowMessages(MsgList list) override { app_.messages_.ShowMessages(std::move(list)); }

private:
    void ReportError(const std::exception& e) const {
        // Shown, blocking and logged as an error.
        app_.ReportMessage(sys::fromUtf8(e.what()), false, true, kSeverityError, true);
    }

    CTrobApp& app_;
};

CTrobApp::CTrobApp()
    : mainFrame_(std::make_unique<CMainFrame>()),
      messages_([this] { return conf_ ? int(conf_->rec.logDays) : 0; }),
      host_(std::make_unique<Host>(*this)) {
    registry_.SetKeyPath(MLib::kRegistryCompany, u"Trob", 0);
    // Captures this and reads mainFrame_ when called, so the dialog's parent is the frame of that
    // moment.
    pinAsker_ = [this](std::u16string_view reason) { return AskPinByDialog(reason, mainFrame_.get()); };
    hostScope_.emplace(host_.get());
    mainFrame_->SetCommandHandler([this](int id) { return OnCommand(id); });
    // Reported errors are shown without blocking, and logged.
    errorReporter_.emplace(
        [this](const std::u16string& text) { ReportMessage(text, false, false, kSeverityError, true); });
    // Notices are silent: they go to the log as warnings.
    noticeLogger_.emplace(
        [this](const std::u16string& text) { ReportMessage(text, true, false, kSeverityWarning, true); });
    running = this;
}

CTrobApp::~CTrobApp() {
    // If another application object was built since, running refers to that one and is left alone.
    if (running == this)
        running = nullptr;
    // The receipt window before its panes, which it reaches.
    delete childFrame_;
    childFrame_ = nullptr;
    // The reporter and the host scope go while the message list and the host they use still exist,
    // since members are destroyed only after this body.
    errorReporter_.reset();
    hostScope_.reset();
    if (settingsReader_) {
        settingsReader_.reset();
        // Settings obtained through the reader are dropped along with it.
        conf::ForgetRegisterSettings();
    }
}

void CTrobApp::ReadRegisterSettings() {
    // The old reader is gone before the new one is built, and the remembered settings are dropped
    // last, so values from the old reader aren't kept.
    settingsReader_.reset();
    settingsReader_.emplace(users::ReaderOverValues(registry_.GetSection(kSettingsSection)));
    conf::ForgetRegisterSettings();
}

void CTrobApp::SetConf(std::unique_ptr<CTrobConf> conf) { conf_ = std::move(conf); }

void CTrobApp::SetReceiptWindow(CTrobDoc* document, CTrobLstView* listView) {
    activeDocument_ = document;
    activeListView_ = listView;
}

void CTrobApp::ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity,
                             bool writeToLog) {
    messages_.ReportMessage(text, silent, blocking, severity, writeToLog);
}

// Built at first use. The processor client and ConfigureAndConnect both get this one object, so
// rates put in through one are seen by the other.
CTaxRateTable& CTrobApp::TaxRates() {
    if (!taxRates_)
        taxRates_ = std::make_unique<CTaxRateTable>();
    return *taxRates_;
}

CPfrClient& CTrobApp::PfrClient() {
    // Built at first use over the shared rate table, so asking for the client also creates the
    // table.
    if (!pfrClient_)
        pfrClient_ = std::make_unique<CPfrClient>(TaxRates());
    return *pfrClient_;
}

bool CTrobApp::SelectPrinterByName(const std::u16string& name) {
    return plat::selectPrinterByName(QString::fromStdU16String(name));
}

namespace {

// The loop's view of the application: the settings dialog on the current
// record, the printer selection and the message list.
class AppConnectHost : public ConnectHost {
public:
    explicit AppConnectHost(CTrobApp& app, SettingsContext& context) : app_(app), context_(context) {}

    // The leading :: is needed: the plain name would find this method itself.
    bool RunSettingsDialog() override { return ::RunSettingsDialog(context_); }
    bool SelectPrinterByName(const std::u16string& name) override { return CTrobApp::SelectPrinterByName(name); }
    void ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity, bool log) override {
        app_.ReportMessage(text, silent, blocking, severity, log);
    }

private:
    CTrobApp& app_;
    SettingsContext& context_;
};

}  // namespace

// Returns false at once without a configuration record or a current accounting database. Otherwise
// the loop runs with objects that live only for this call.
bool CTrobApp::ConfigureAndConnect(bool force) {
    CAcctDbContext* accounting = CAcctDbContext::Current();
    if (!conf_ || !accounting)
        return false;
    PfrClientSteps processor(PfrClient(), TaxRates());
    SettingsContext context{*conf_, *accounting, GetSettingsLink(), processor, TaxRates()};
    // The host keeps a reference to context, so context must be declared before it.
    AppConnectHost host(*this, context);
    // The leading :: picks the free function; the plain name would find this member.
    return ::ConfigureAndConnect(*conf_, processor, GetSettingsLink(), host, force);
}

void CTrobApp::ConfigureFromMenu() {
    // Any false ends the program, including the one for a missing record or database. The exit is
    // queued, so it runs from the event loop after this handler has returned, not in the middle of
    // it.
    if (!ConfigureAndConnect(true))
        QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// True means handled: CMainFrame then accepts the command event. False passes it on to
// QMainWindow.
bool CTrobApp::OnCommand(int id) {
    switch (id) {
    case plat::accel::kLogin:
        OnLogin();
        return true;
    case kFilePrintSetup:
        // An installed print setup replaces the platform's dialog.
        if (printSetup_)
            printSetup_(mainFrame_.get());
        else
            plat::printSetup(mainFrame_.get());
        return true;
    case kFileNew:
    case kFileOpen:
        // Claimed without any action, so the frame doesn't pass these two on.
        return true;
    default:
        return false;
    }
}

CTrobApp* GetTrobApp() { return running; }

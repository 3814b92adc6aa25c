#include "register_app/app/CTrobApp.h"

#include <utility>

#include "register_app/app/CMainFrame.h"
#include "register_app/dialogs/PinPrompt.h"

namespace {
CTrobApp* running = nullptr;
}  // namespace

// What the processor client asks of the application. The configuration
// values are not the application's to give yet: they come with the
// configuration record.
class CTrobApp::Host : public PfrHost {
public:
    explicit Host(CTrobApp& app) : app_(app) {}

    PfrConfig Config() const override { return {}; }
    std::u16string Secret(PfrSecret) const override { return {}; }
    std::u16string StoredPinField() const override { return {}; }
    bool StorePin(std::u16string_view) override { return false; }
    std::string RejectedPinMark() const override { return {}; }
    void SetRejectedPinMark(const std::string&) override {}
    std::string CertStoreFolder() const override { return {}; }
    std::string ExtraTrustAnchor() const override { return {}; }
    std::u16string DataFolder() const override { return {}; }

    void SetProcessorIndicator(int processor) override { app_.MainFrame().SetProcessorIndicator(processor); }
    std::optional<std::u16string> AskPin(std::u16string_view reason) override {
        return app_.pinAsker_ ? app_.pinAsker_(reason) : std::nullopt;
    }
    void ShowMessages(MsgList list) override { app_.messages_.ShowMessages(std::move(list)); }

private:
    CTrobApp& app_;
};

CTrobApp::CTrobApp() : mainFrame_(std::make_unique<CMainFrame>()), host_(std::make_unique<Host>(*this)) {
    pinAsker_ = [this](std::u16string_view reason) { return AskPinByDialog(reason, mainFrame_.get()); };
    hostScope_.emplace(host_.get());
    running = this;
}

CTrobApp::~CTrobApp() {
    if (running == this)
        running = nullptr;
    hostScope_.reset();
}

void CTrobApp::SetReceiptWindow(CTrobDoc* document, CTrobLstView* listView) {
    activeDocument_ = document;
    activeListView_ = listView;
}

void CTrobApp::ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity,
                             bool writeToLog) {
    messages_.ReportMessage(text, silent, blocking, severity, writeToLog);
}

CTrobApp* GetTrobApp() { return running; }

#pragma once
// Stand-ins for what the settings logic reaches: an accounting link that
// records its calls and a processor client that answers from a script. The
// real processor client over the simulator is used where its behaviour
// matters (the loop and processor page tests).
#include <functional>
#include <string>
#include <vector>

#include "register_app/settings/ProcessorSteps.h"
#include "register_app/settings/SettingsLink.h"

namespace settings_test {

class FakeLink : public SettingsLink {
public:
    int Connect(bool silent) override {
        connects.push_back(silent);
        return connectAnswer;
    }
    bool IsReachable(const std::u16string& path) override { return AccountingFolderReachable(path); }
    bool Start() override {
        ++starts;
        if (onStart)
            onStart();
        return startAnswer;
    }
    void SetPaused(bool value) override {
        paused = value;
        pauses.push_back(value);
    }
    std::u16string AccountingPathFromRegistry() override { return registryPath; }

    int connectAnswer = 0;
    bool startAnswer = true;
    std::function<void()> onStart;
    std::u16string registryPath;
    std::vector<bool> connects;
    int starts = 0;
    bool paused = false;
    std::vector<bool> pauses;
};

class FakeProcessor : public ProcessorSteps {
public:
    bool InitVpfr(bool) override {
        calls.push_back("InitVpfr");
        return vpfrInit;
    }
    void InitLpfr() override { calls.push_back("InitLpfr"); }
    int ChooseProcessor(bool, bool, bool) override {
        calls.push_back("Choose");
        return 0;
    }
    int VpfrAvailable() const override { return vpfr; }
    int LpfrAvailable() const override { return lpfr; }
    bool CheckPin(bool) override {
        calls.push_back("CheckPin");
        return pinOk;
    }
    bool LoadTaxRates(bool) override {
        calls.push_back("LoadTaxRates");
        return taxRates;
    }
    bool AnyTaxLabel() const override { return taxLabel; }

    bool vpfrInit = true;
    int vpfr = 1, lpfr = 1;
    bool pinOk = true, taxRates = true, taxLabel = true;
    std::vector<std::string> calls;
};

}  // namespace settings_test

#include <deque>
#include <stdexcept>
#include <optional>

#include "fiscal_client/processor/CMsgLogFile.h"
#include "fiscal_client/processor/PfrHost.h"
#include "register_app/settings/CTrobConf.h"
#include "register_app/settings/ConfPfrValues.h"
#include "register_app/settings/ConnectHost.h"

namespace settings_test {

// The processor client's host over a configuration record, as the
// application's: what the client shows and asks is recorded.
class ConfPfrHost : public PfrHost {
public:
    explicit ConfPfrHost(CTrobConf& conf) : conf_(conf) {}

    PfrConfig Config() const override { return PfrConfigOf(conf_.rec); }
    std::u16string Secret(PfrSecret which) const override { return StoredSecretOf(conf_.rec, which); }
    std::u16string StoredPinField() const override { return conf_.rec.lpfrPin.get(); }
    bool StorePin(std::u16string_view) override { return false; }
    std::string RejectedPinMark() const override { return mark; }
    void SetRejectedPinMark(const std::string& value) override { mark = value; }
    void SetProcessorIndicator(int processor) override { indicator = processor; }
    std::optional<std::u16string> AskPin(std::u16string_view reason) override {
        asked.emplace_back(reason);
        return std::nullopt;
    }
    void ShowMessages(MsgList list) override {
        CompleteProcessorCodes(list);
        for (const auto& item : list)
            if (!item.silent)
                shown.push_back(MessageLine(item));
    }
    std::string CertStoreFolder() const override { return certFolder; }
    std::string ExtraTrustAnchor() const override { return trustAnchor; }
    std::u16string DataFolder() const override { return conf_.DataFolder(); }
    std::chrono::milliseconds RequestTimeout() const override { return std::chrono::seconds(3); }

    std::string mark, certFolder, trustAnchor;
    int indicator = -1;
    std::vector<std::u16string> asked;
    std::vector<std::u16string> shown;

private:
    CTrobConf& conf_;
    ScopedPfrHost scope_{this};
};

// The application side of the loop: each settings dialog is a script, the
// printer selection and the messages are recorded.
class ScriptedConnectHost : public ConnectHost {
public:
    bool RunSettingsDialog() override {
        ++dialogs;
        if (script.empty()) {
            // Thrown, so a loop that would never end ends the test instead.
            ADD_FAILURE() << "a settings dialog nobody expected";
            throw std::logic_error("unexpected settings dialog");
        }
        auto next = std::move(script.front());
        script.pop_front();
        return next();
    }
    bool SelectPrinterByName(const std::u16string& name) override {
        printers.push_back(name);
        return printerAnswer;
    }
    void ReportMessage(std::u16string_view text, bool silent, bool blocking, int severity, bool log) override {
        reported.emplace_back(text);
        EXPECT_FALSE(silent);
        EXPECT_TRUE(blocking);
        EXPECT_EQ(severity, 2);
        EXPECT_TRUE(log);
    }

    std::deque<std::function<bool()>> script;
    int dialogs = 0;
    bool printerAnswer = true;
    std::vector<std::u16string> printers;
    std::vector<std::u16string> reported;
};

}  // namespace settings_test

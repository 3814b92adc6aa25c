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

#pragma once
// The accounting link as the settings dialog and the configure-and-connect
// loop see it: the application installs one over its CReplication.
#include <string>

#include "register_app/settings/SettingsLink.h"

class CTrobConf;

namespace repl {

class CReplication;

class LinkForSettings : public SettingsLink {
public:
    LinkForSettings(CReplication& link, CTrobConf& conf) : link_(link), conf_(conf) {}

    int Connect(bool silent) override;
    bool IsReachable(const std::u16string& path) override;
    bool Start() override;
    void SetPaused(bool paused) override;
    std::u16string AccountingPathFromRegistry() override;

private:
    CReplication& link_;
    CTrobConf& conf_;
};

}  // namespace repl

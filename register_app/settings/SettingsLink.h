#pragma once
// What the settings dialog and the configure-and-connect loop need of the
// accounting link: connecting on a validated register page, the
// reachability of a path, the start after the dialog, the pause while the
// dialog is open and the accounting program's own path. The application
// installs its link here; tests install a fake. With none installed a path
// is reachable when "MnCfg.dat" is there, nothing connects and a start is
// the local mode.
#include <string>

#include "platform/sys/scoped_hook.h"

class SettingsLink {
public:
    virtual ~SettingsLink() = default;

    // 0 connected and the version accepted, 1 not reachable or not
    // openable, -1 configuration or version refused (its message shown
    // unless silent).
    virtual int Connect(bool silent) = 0;
    virtual bool IsReachable(const std::u16string& path) = 0;
    // False only when the configuration allows no link.
    virtual bool Start() = 0;
    virtual void SetPaused(bool paused) = 0;
    // The accounting program's year folder from its registry entry, "" for
    // none.
    virtual std::u16string AccountingPathFromRegistry() = 0;
};

// The reachability rule of the link: the path is not empty and holds
// "MnCfg.dat".
bool AccountingFolderReachable(const std::u16string& path);

SettingsLink& GetSettingsLink();
// Installs (null uninstalls) and returns the previous one.
SettingsLink* SetSettingsLink(SettingsLink* link);
using ScopedSettingsLink = sys::ScopedHook<SettingsLink*, &SetSettingsLink>;

/*
 * Keeps one pointer to the current link and falls back to a built-in link, which checks the folder
 * on disk and otherwise does nothing, while that pointer is null.
 */
#include "register_app/settings/SettingsLink.h"

#include <utility>

#include "foundation/mlib/MPath.h"

namespace {

class NoLink : public SettingsLink {
public:
    int Connect(bool) override { return 1; }
    bool IsReachable(const std::u16string& path) override { return AccountingFolderReachable(path); }
    bool Start() override { return true; }
    void SetPaused(bool) override {}
    std::u16string AccountingPathFromRegistry() override { return {}; }
};

SettingsLink* installed = nullptr;

}  // namespace

bool AccountingFolderReachable(const std::u16string& path) {
    if (path.empty())
        return false;
    MLib::MPath file(path);
    file.Append(u"MnCfg.dat");
    return MLib::MPath::Exists(file.Text());
}

SettingsLink& GetSettingsLink() {
    static NoLink none;
    return installed ? *installed : none;
}

// Hands back the old pointer so the caller can restore it later; neither link is deleted here.
SettingsLink* SetSettingsLink(SettingsLink* link) { return std::exchange(installed, link); }

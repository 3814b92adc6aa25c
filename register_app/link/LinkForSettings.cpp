/*
 * Passes the settings dialog's calls on to the CReplication and CTrobConf it holds by reference,
 * so both must outlive it.
 */
#include "register_app/link/LinkForSettings.h"

#include "register_app/link/CReplication.h"
#include "register_app/link/YearFolders.h"
#include "register_app/settings/CTrobConf.h"

namespace repl {

int LinkForSettings::Connect(bool silent) { return link_.Connect(silent); }

bool LinkForSettings::IsReachable(const std::u16string& path) { return CReplication::IsReachable(path); }

bool LinkForSettings::Start() { return link_.Start(); }

void LinkForSettings::SetPaused(bool paused) { link_.paused = paused ? 1 : 0; }

std::u16string LinkForSettings::AccountingPathFromRegistry() {
    // The repl:: is needed: unqualified, the name would find this member function instead.
    return repl::AccountingPathFromRegistry(conf_.businessYear);
}

}  // namespace repl

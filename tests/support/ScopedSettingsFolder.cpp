/*
 * Redirects both INI scopes through QSettings' process-wide paths, which affects only QSettings
 * objects created afterwards.
 */
#include "tests/support/ScopedSettingsFolder.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

namespace testing_support {
namespace {

void setFolders(const std::string& user, const std::string& machine) {
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, QString::fromStdString(user));
    QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine));
}

}  // namespace

ScopedSettingsFolder::ScopedSettingsFolder(const std::filesystem::path& folder) : folder_(folder) {
    setFolders(user().string(), machine().string());
}

// QSettings has no call that returns the earlier paths, so the usual ones are rebuilt from the
// environment; an empty XDG_CONFIG_HOME counts as unset.
ScopedSettingsFolder::~ScopedSettingsFolder() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    setFolders(config && *config ? config : std::string(home ? home : "") + "/.config", "/etc/xdg");
}

}  // namespace testing_support

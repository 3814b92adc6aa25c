#pragma once
// Points the user's and the machine's settings folders (QSettings' INI
// scopes) at <folder>/user and <folder>/machine for the scope, and back at
// their usual places after it.
#include <filesystem>

namespace testing_support {

class ScopedSettingsFolder {
public:
    explicit ScopedSettingsFolder(const std::filesystem::path& folder);
    ~ScopedSettingsFolder();
    ScopedSettingsFolder(const ScopedSettingsFolder&) = delete;
    ScopedSettingsFolder& operator=(const ScopedSettingsFolder&) = delete;

    std::filesystem::path user() const { return folder_ / "user"; }
    std::filesystem::path machine() const { return folder_ / "machine"; }

private:
    std::filesystem::path folder_;
};

}  // namespace testing_support

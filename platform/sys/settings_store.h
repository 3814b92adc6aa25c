#pragma once
// Settings kept the way the registry keeps them, in an INI file of QSettings:
// <config>/<company>/<application>.ini, where <config> is $XDG_CONFIG_HOME
// (else ~/.config) for the user and /etc/xdg for the machine. One store is
// one group of that file; a '\\' in the group's name is one level more, as in
// a registry key path.
//
// The machine's settings are read-only here: the register never runs with
// the rights to change them, so every write reports false. The user's
// folder is made 0700 and the file 0600 before the first write (they may
// hold the master password's transform); QSettings' atomic save keeps the
// file's mode. A write succeeds when the file was saved.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QSettings;

namespace sys {

enum class SettingsScope { User, Machine };

class SettingsStore {
public:
    SettingsStore(SettingsScope scope, std::u16string_view company, std::u16string_view application,
                  std::u16string_view group);
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    SettingsScope scope() const { return scope_; }
    // The INI file's path.
    std::u16string fileName() const;

    // None when the value is missing or of another kind: a text is not read
    // as bytes, bytes or a list (an unquoted comma) are not read as text,
    // and a number must be a whole decimal 32-bit integer.
    std::optional<std::u16string> readString(std::u16string_view name) const;
    std::optional<int32_t> readInt(std::u16string_view name) const;
    std::optional<std::string> readBinary(std::u16string_view name) const;

    bool writeString(std::u16string_view name, std::u16string_view text);
    bool writeInt(std::u16string_view name, int32_t value);
    bool writeBinary(std::u16string_view name, std::string_view bytes);
    // False when the value is missing, as the registry answers.
    bool deleteValue(std::u16string_view name);
    // The group with its values and every group below it.
    bool deleteGroup();

    // The group's value names (not those of groups below it), each once.
    std::vector<std::u16string> valueNames() const;

private:
    void open();
    // Applies a change of these keys and saves; a failed save takes the
    // change back.
    bool write(const std::vector<std::u16string>& names, const std::function<void()>& change);
    bool prepareFile() const;

    SettingsScope scope_;
    std::u16string company_, application_, group_;
    std::unique_ptr<QSettings> settings_;
};

}  // namespace sys

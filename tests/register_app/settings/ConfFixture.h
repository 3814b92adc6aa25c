/*
 * Gives settings tests an isolated surrounding that undoes itself. While a settings object lives,
 * lookups by name are answered from its map, a name that is absent gives no value, and the
 * register settings are told to forget what they hold at both ends of its life. The fixture builds
 * on that: it derives its file path from the temporary folder, reads and writes that file as raw
 * bytes, and gathers reported errors for the test to examine.
 */
#pragma once
// A data folder per test, the register's settings from a map (none set: the
// built-in defaults), error reports collected instead of printed.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "foundation/users/MasterPassword.h"
#include "platform/sys/prompts.h"
#include "register_app/settings/RegisterSettings.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

namespace conf_test {

class ScopedRegisterSettings {
public:
    ScopedRegisterSettings() : ScopedRegisterSettings({}) {}
    explicit ScopedRegisterSettings(std::initializer_list<std::pair<const std::u16string, std::u16string>> values)
        : values_(values), reader_([this](const std::u16string& name) -> std::optional<std::u16string> {
              const auto it = values_.find(name);
              if (it == values_.end())
                  return std::nullopt;
              return it->second;
          }) {
        conf::ForgetRegisterSettings();
    }
    ~ScopedRegisterSettings() { conf::ForgetRegisterSettings(); }

private:
    // Declared before reader_, whose callback looks in this map, so the map is built first and
    // destroyed last.
    std::map<std::u16string, std::u16string> values_;
    users::ScopedSettingReader reader_;
};

// Two byte strings compared without printing them whole: a record is mostly
// zeros and 2948 bytes long.
inline ::testing::AssertionResult SameBytes(const std::string& got, const std::string& want) {
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t at = 0;
    // Stops at the shorter length: "abc" against "abcd" gives offset 3, "abc" against "abd" gives
    // 2.
    while (at < got.size() && at < want.size() && got[at] == want[at])
        ++at;
    return ::testing::AssertionFailure() << got.size() << " bytes against " << want.size()
                                         << ", first difference at offset " << at;
}

class ConfTest : public ::testing::Test {
protected:

    std::string bytes() const { return testing_support::fileBytes(file); }
    void writeBytes(const std::string& b) const { testing_support::writeFileBytes(file, b); }

    testing_support::TempDir dir;
    std::filesystem::path file = dir.path() / "TrobCfg.dat";
    ScopedRegisterSettings settings;
    std::vector<std::u16string> reports;

private:
    sys::ScopedErrorReporter reporter_{[this](const std::u16string& t) { reports.push_back(t); }};
};

}  // namespace conf_test

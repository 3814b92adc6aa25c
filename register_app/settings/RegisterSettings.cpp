/*
 * Reads the scramble key and the VPFR address on first use and keeps them in one cache under a
 * mutex, so callers on several threads share a single read. Callers get copies, which stay valid
 * after ForgetRegisterSettings empties the cache.
 */
#include "register_app/settings/RegisterSettings.h"

#include <mutex>
#include <optional>

#include "foundation/mlib/FileError.h"
#include "foundation/users/MasterPassword.h"
#include "platform/sys/utf.h"

namespace conf {
namespace {

struct Cache {
    std::mutex mutex;
    std::optional<std::vector<uint8_t>> key;
    std::optional<std::u16string> vpfrUrl;
};

Cache& cache() {
    static Cache c;
    return c;
}

[[noreturn]] void Unusable(const char16_t* setting) { throw MLib::FileError(MLib::kInvalidFile, setting); }

std::vector<uint8_t> ParseKey(const std::u16string& hex) {
    const std::optional<std::string> bytes = users::HexSettingBytes(hex);
    // The limits count decoded bytes, so the text has 16 to 128 hex digits.
    if (!bytes || bytes->size() < 8 || bytes->size() > 64)
        Unusable(kScrambleKeySetting);
    return {bytes->begin(), bytes->end()};
}

bool IsHttpsUrl(const std::u16string& url) {
    constexpr std::u16string_view scheme = u"https://";
    // The scheme must be in lower case with something after it, and the whole address at most 239
    // units.
    return url.size() > scheme.size() && url.size() < 240 && url.compare(0, scheme.size(), scheme) == 0;
}

}  // namespace

std::u16string BuiltInVpfrUrl() { return sys::fromUtf8(REGISTER_DEFAULT_VPFR_URL); }

std::vector<uint8_t> ScrambleKey() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    // ParseKey throws before the assignment, so an unusable key is not cached and the next call
    // reads the setting again.
    if (!c.key)
        c.key = ParseKey(users::ReadSetting(kScrambleKeySetting).value_or(kScrambleKeyDefault));
    return *c.key;
}

std::u16string DefaultVpfrUrl() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    if (!c.vpfrUrl) {
        std::u16string url = users::ReadSetting(kVpfrUrlSetting).value_or(BuiltInVpfrUrl());
        if (!IsHttpsUrl(url))
            Unusable(kVpfrUrlSetting);
        c.vpfrUrl = std::move(url);
    }
    return *c.vpfrUrl;
}

void ForgetRegisterSettings() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.key.reset();
    c.vpfrUrl.reset();
}

}  // namespace conf

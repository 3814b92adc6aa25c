/*
 * Turns version texts into single comparable numbers and keeps the two versions of the running
 * program. A lookup goes from the kept value to the installed source or the version block, then
 * through normalizing and parsing. The source and both kept values share one mutex, which is never
 * held while a text is being fetched.
 */
#include "foundation/mlib/Version.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "foundation/mlib/NumberText.h"
#include "platform/sys/utf.h"
#include "platform/sys/version_block.h"

namespace MLib {
namespace {

constexpr std::string_view kDefaultTranslation = "040904b0";

struct Held {
    std::mutex mutex;
    VersionSource source;
    MVersion fileVersion;
    MVersion productVersion;
};

Held& held() {
    static Held h;
    return h;
}

std::u16string BlockString(std::string_view block, std::u16string_view key) {
    std::string translation = sys::versionBlockValue(block, "\\VarFileInfo\\Translation");
    if (translation.empty())
        translation = kDefaultTranslation;
    const std::string path = "\\StringFileInfo\\" + translation + "\\" + sys::toUtf8(key);
    return sys::fromUtf8(sys::versionBlockValue(block, path));
}

// The cached argument is a field of the held state, so it is touched only under the mutex. The
// lock is dropped in between because GetVersionResourceString takes the same non-recursive mutex.
// Two threads may therefore both read the text on first use, and the later one's result is kept.
MVersion ReadVersion(MVersion& cached, std::u16string_view key) {
    Held& h = held();
    {
        std::lock_guard lock(h.mutex);
        if (!cached.IsZero())
            return cached;
    }
    const MVersion v(NormalizeVersionText(GetVersionResourceString(key)));
    std::lock_guard lock(h.mutex);
    cached = v;
    return v;
}

}  // namespace

MVersion::MVersion(double x) {
    const double scaled = x * 1000.0;
    // Negative numbers, NaN and values too large for 32 bits become 0, since converting them to
    // unsigned would be undefined.
    value_ = scaled > 0 && scaled < 4294967296.0 ? static_cast<unsigned>(scaled) : 0;
}

MVersion::MVersion(std::u16string_view text) {
    std::u16string digits;
    digits.reserve(text.size());
    for (char16_t c : text)
        if (c != u'.')
            digits.push_back(c);
    // The minor part needs its three digits: "2.036" gives 2036, but "2.36" gives 236, which
    // prints as "0.236".
    value_ = static_cast<unsigned>(ParseLeadingInt(digits));
}

std::u16string MVersion::ToString() const {
    char text[32];
    std::snprintf(text, sizeof text, "%u.%03u", value_ / 1000, value_ % 1000);
    return sys::fromUtf8(text);
}

MVersion CVerInfo::GetFileVersion() { return ReadVersion(held().fileVersion, u"FileVersion"); }

MVersion CVerInfo::GetProductVersion() { return ReadVersion(held().productVersion, u"ProductVersion"); }

void CVerInfo::ResetCache() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    h.fileVersion.Clear();
    h.productVersion.Clear();
}

std::u16string GetVersionResourceString(std::u16string_view key) {
    VersionSource source;
    {
        Held& h = held();
        std::lock_guard lock(h.mutex);
        // A copy is called after the lock is released, so a source may itself use these functions.
        source = h.source;
    }
    if (source)
        return source(key);
    return BlockString(sys::ownVersionBlock(), key);
}

std::u16string GetVersionResourceString(const std::u16string& path, std::u16string_view key) {
    const std::optional<std::string> block = sys::readVersionBlock(sys::toUtf8(path));
    return block ? BlockString(*block, key) : std::u16string();
}

std::u16string NormalizeVersionText(std::u16string_view text) {
    std::u16string t;
    for (char16_t c : text)
        if (c != u' ')
            t.push_back(c);
    // A comma wins even behind a point, and what precedes it is kept as it is: "1.2,3" becomes
    // "1.2.3".
    size_t sep = t.find(u',');
    if (sep == std::u16string::npos)
        sep = t.find(u'.');
    if (sep == std::u16string::npos)
        return t;
    std::u16string out = t.substr(0, sep);
    out.push_back(u'.');
    for (size_t i = sep + 1; i < t.size(); ++i)
        if (t[i] != u',' && t[i] != u'.')
            out.push_back(t[i]);
    return out;
}

VersionSource SetVersionSource(VersionSource source) {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    // Versions already kept outlive the change; ResetCache must follow before they are read from
    // the new source.
    std::swap(h.source, source);
    return source;
}

}  // namespace MLib

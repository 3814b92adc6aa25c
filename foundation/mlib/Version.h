#pragma once
// Versions as one number, major x 1000 + minor (2.036 is 2036), and the
// program's own file and product versions from its version block
// (platform/sys/version_block.h). The accounting database stores versions in
// the same form.
#include <functional>
#include <string>
#include <string_view>

#include "platform/sys/scoped_hook.h"

namespace MLib {

class MVersion {
public:
    MVersion() = default;
    explicit MVersion(unsigned value) : value_(value) {}
    // x x 1000 truncated: 2.036 may give 2035. Use the text form for exact values.
    explicit MVersion(double x);
    // The text without its '.', read as a leading decimal number ("2.036" ->
    // 2036); no digits give 0.
    explicit MVersion(std::u16string_view text);
    explicit MVersion(const char16_t* text)
        : MVersion(text ? std::u16string_view(text) : std::u16string_view()) {}

    void Set(unsigned value) { value_ = value; }
    void Clear() { value_ = 0; }
    unsigned Get() const { return value_; }
    bool IsZero() const { return value_ == 0; }

    // "%d.%03d": 2036 -> "2.036", 2000030 -> "2000.030".
    std::u16string ToString() const;

    auto operator<=>(const MVersion&) const = default;

private:
    unsigned value_ = 0;
};

class CVerInfo {
public:
    virtual ~CVerInfo() = default;

    // Read on first use and kept; a version that reads as 0 is read again at
    // the next call.
    static MVersion GetFileVersion();
    static MVersion GetProductVersion();
    // Forgets both kept versions (tests).
    static void ResetCache();
};

// A value of the running program's version block ("FileVersion",
// "ProductVersion"), looked up under the block's translation or "040904b0";
// empty when there is none.
std::u16string GetVersionResourceString(std::u16string_view key);
// The same from another executable of the project.
std::u16string GetVersionResourceString(const std::u16string& path, std::u16string_view key);

// Blanks removed; the first ',' (else the first '.') becomes the one '.', and
// every later ',' and '.' is dropped: "2, 0, 3, 6" -> "2.036", "1.2.3" -> "1.23".
std::u16string NormalizeVersionText(std::u16string_view text);

// Where GetVersionResourceString(key) reads; the running program's block
// when empty. Returns the previous source (tests).
using VersionSource = std::function<std::u16string(std::u16string_view key)>;
VersionSource SetVersionSource(VersionSource source);
using ScopedVersionSource = sys::ScopedHook<VersionSource, &SetVersionSource>;

}  // namespace MLib

/*
 * Recognises year folders by name, lists them and builds the accounting path for a year. The name
 * tests work on text alone, the listing reads the disk, and IsBusinessYearFolder adds the local
 * clock. The tests differ in strictness, so choose by need: digits only, four digits starting with
 * 2, or four digits within a year of today.
 */
#include "register_app/link/YearFolders.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <system_error>

#include "foundation/mlib/CMyReg.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/clock.h"
#include "platform/sys/utf.h"

namespace repl {
namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Returns a view into the caller's text, which must outlive it. A path of separators alone gives
// an empty name.
std::u16string_view LastName(std::u16string_view path) {
    while (!path.empty() && (path.back() == u'/' || path.back() == u'\\'))
        path.remove_suffix(1);
    const size_t sep = path.find_last_of(u"/\\");
    return sep == path.npos ? path : path.substr(sep + 1);
}

int LocalYearNow() {
    const std::time_t now = static_cast<std::time_t>(sys::nowSeconds());
    std::tm tm{};
    // Year 0 is more than one away from years such as 2025, so without a local time those folders
    // do not count as current.
    if (!localtime_r(&now, &tm))
        return 0;
    return tm.tm_year + 1900;
}

}  // namespace

// True for an empty name as well, so callers test the length themselves.
bool IsYearName(std::u16string_view name) { return std::all_of(name.begin(), name.end(), IsDigit); }

bool IsYearFolderName(std::u16string_view name) {
    return name.size() == 4 && name[0] == u'2' && IsYearName(name);
}

std::optional<int> PathYear(std::u16string_view path) {
    const std::u16string_view name = LastName(path);
    // Nine digits at most: a longer run is no year and would overflow.
    if (name.empty() || name.size() > 9 || !IsYearName(name))
        return std::nullopt;
    int year = 0;
    for (char16_t c : name)
        year = year * 10 + (c - u'0');
    return year;
}

int ListYearFolders(const std::u16string& folder, std::vector<std::u16string>& out) {
    out.clear();
    std::error_code ec;
    // A folder that cannot be opened sets ec, and the loop never runs: the result is an empty list
    // and 0, with no exception.
    std::filesystem::directory_iterator it(sys::toUtf8(folder), ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        // Kept apart from ec, so an entry whose type cannot be read is skipped without ending the
        // listing.
        std::error_code typeEc;
        if (!it->is_directory(typeEc))
            continue;
        const std::u16string name = sys::fromUtf8(it->path().filename().string());
        if (IsYearFolderName(name))
            out.push_back(name);
    }
    // The names all have four digits, so text order is also number order; HighestYearFolder relies
    // on the newest being first.
    std::sort(out.begin(), out.end(), std::greater<>());
    return static_cast<int>(out.size());
}

std::u16string HighestYearFolder(const std::u16string& folder) {
    std::vector<std::u16string> years;
    return ListYearFolders(folder, years) ? years.front() : std::u16string();
}

bool IsBusinessYearFolder(const std::u16string& folder) {
    const std::u16string_view name = LastName(folder);
    if (name.size() != 4 || !IsYearName(name))
        return false;
    // Four digits have just been checked, so PathYear has a value here.
    const int year = *PathYear(name);
    const int diff = year - LocalYearNow();
    // With 2025 on the clock the difference may be -1, 0 or 1, so 2024 to 2026 pass.
    return diff > -2 && diff < 2;
}

std::u16string AccountingPathFromRegistry(int businessYear) {
    MLib::CMyReg reg;
    reg.SetKeyPath(MLib::kRegistryCompany, u"Vesbo", 0);
    std::u16string path = reg.GetString(u"Settings", u"Path");
    // An empty setting is returned as it is; appending would turn it into a relative path of just
    // the year. Otherwise the stored path gains the year as its last folder.
    if (path.empty())
        return path;
    MLib::MPath p(path);
    p.Append(sys::fromUtf8(std::to_string(businessYear)));
    return p.Text();
}

}  // namespace repl

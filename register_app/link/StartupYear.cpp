/*
 * Decides whether to run in the current data folder, restart in a year subfolder or report that
 * there is none. The disk version gathers the folder name, the subfolders and the local year, and
 * the other overload decides from those values alone.
 */
#include "register_app/link/StartupYear.h"

#include <cstdlib>
#include <ctime>

#include "platform/sys/clock.h"
#include "register_app/link/YearFolders.h"

namespace repl {

namespace {

// Expects digits only, as both callers check first; other characters would give a meaningless
// number.
int YearOf(std::u16string_view name) {
    int year = 0;
    for (char16_t c : name)
        year = year * 10 + (c - u'0');
    return year;
}

std::u16string LastName(std::u16string folder) {
    // Stops at one character, so "/" gives an empty name, while "/data/2024/" gives "2024".
    while (folder.size() > 1 && (folder.back() == u'/' || folder.back() == u'\\'))
        folder.pop_back();
    const size_t slash = folder.find_last_of(u"/\\");
    return slash == std::u16string::npos ? folder : folder.substr(slash + 1);
}

}  // namespace

StartupYear CheckStartupYear(std::u16string_view dataFolderName, const std::vector<std::u16string>& subfolders,
                             int calendarYear) {
    StartupYear check;
    // The length test is needed because IsYearName takes digits of any length. In 2025 the folders
    // 2024 to 2026 start here, which covers work around the turn of the year.
    if (dataFolderName.size() == 4 && IsYearName(dataFolderName) &&
        std::abs(YearOf(dataFolderName) - calendarYear) <= 1) {
        check.outcome = StartupYear::kStartHere;
        return check;
    }
    // The highest year wins whatever the list order: of "2023", "2025" and "old" it picks 2025. No
    // match leaves 0 and the default kNoYear.
    for (const std::u16string& name : subfolders)
        if (IsYearFolderName(name) && YearOf(name) > check.restartYear) {
            check.restartYear = YearOf(name);
            check.restartFolder = name;
        }
    if (check.restartYear == 0)
        return check;
    check.outcome = StartupYear::kRestart;
    check.reportDifference = check.restartYear != calendarYear;
    return check;
}

StartupYear CheckStartupYear(const std::u16string& dataFolder) {
    std::vector<std::u16string> names;
    ListYearFolders(dataFolder, names);
    const time_t now = static_cast<time_t>(sys::nowSeconds());
    tm local{};
    localtime_r(&now, &local);
    return CheckStartupYear(LastName(dataFolder), names, local.tm_year + 1900);
}

}  // namespace repl

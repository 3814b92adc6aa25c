#pragma once
// Whether the register starts in the right business-year folder, and where
// it restarts otherwise. A year is a folder name of exactly four digits, as
// the configuration and the year-folder list read it, so "02025" or
// "2024.old" are never chosen.
#include <string>
#include <vector>

namespace repl {

struct StartupYear {
    enum Outcome { kStartHere, kRestart, kNoYear } outcome = kNoYear;
    std::u16string restartFolder;   // kRestart: the highest year subfolder's name
    int restartYear = 0;
    bool reportDifference = false;  // kRestart: that year is not the calendar year
};

// dataFolderName: the last name of the data folder; subfolders: the names
// of its subfolders; calendarYear: the local year now.
StartupYear CheckStartupYear(std::u16string_view dataFolderName, const std::vector<std::u16string>& subfolders,
                             int calendarYear);
// The same on the disk: the data folder's subfolders and the clock's year.
StartupYear CheckStartupYear(const std::u16string& dataFolder);

inline constexpr char16_t kNoBusinessYear[] = u"folder baze podataka ne predstavlja poslovnu godinu.";
// %d the calendar year, %d the folder's year.
inline constexpr char kYearDiffers[] = "Kalendarska godina (%d) se razlikuje od poslovne godine PC Trobe (%d)";
// %s the folder.
inline constexpr char kRestartFailed[] = "Nije uspelo pokretanje programa u folderu %s.";

}  // namespace repl

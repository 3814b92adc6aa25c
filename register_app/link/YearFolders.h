#pragma once
// Business years in folder names: a data folder and each year of the
// accounting database are folders named by their year.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace repl {

// Every character a decimal digit; an empty text counts as true.
bool IsYearName(std::u16string_view name);
// Exactly four digits, the first '2': the names a year folder may have.
bool IsYearFolderName(std::u16string_view name);
// The year named by a path's last folder (trailing separators dropped),
// when that name is digits only; nothing otherwise.
std::optional<int> PathYear(std::u16string_view path);

// The year-named subfolders of folder, highest first; returns their count.
int ListYearFolders(const std::u16string& folder, std::vector<std::u16string>& out);
// The highest year-named subfolder of the folder, empty when none.
std::u16string HighestYearFolder(const std::u16string& folder);
// The folder's own name is four digits within one year of the local
// calendar year now (the injected clock).
bool IsBusinessYearFolder(const std::u16string& folder);

// The accounting program's database folder ("Lumvar"/"Vesbo", section
// "Settings", value "Path") with the business year appended; empty when the
// value is not set.
std::u16string AccountingPathFromRegistry(int businessYear);

}  // namespace repl

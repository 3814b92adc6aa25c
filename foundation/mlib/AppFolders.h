#pragma once
// The program's file and the data folder, decided once from the command line:
// "/C" (or "/c") makes the current folder the data folder, "/H" (or "/h")
// followed by a folder makes that folder it, otherwise the program's folder
// is. Switches are whole arguments after the program's own, so "/home/..."
// is never a switch; "/C" wins over "/H".
#include <string>
#include <vector>

#include "foundation/mlib/MPath.h"

namespace MLib {

// The argument list the application hands over at start (argv, program
// first). Without it the process's own arguments are used.
void SetCommandLineArgs(std::vector<std::u16string> args);
void SetCommandLineArgs(int argc, const char* const* argv);

// Both run InitAppFolders first while their value is not yet held.
MPath GetModulePath();
// The data folder without a trailing separator, created with its missing
// parents; FileError cause 3 when it cannot be made.
MPath GetDataFolder();
void InitAppFolders();

// Forgets both held values and the handed-over arguments (tests).
void ResetAppFolders();

}  // namespace MLib

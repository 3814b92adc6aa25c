#pragma once
// Opening the next business year from the maintenance dialog, and the
// restart notice that ends the run.
//
// The year folders are siblings: the accounting side's next year is
// Y = parent of the accounting path + (year + 1), the register's
// N = parent of the data folder + (year + 1). The link's year check accepts
// Y, and start-up started from the parent picks N as the highest year. The
// program itself lives outside the data folder and is not copied.
#include <string>

class CTrobConf;

namespace repl {

class CReplication;

// The sibling folder of path's last folder named year.
std::u16string SiblingYearFolder(const std::u16string& path, int year);

// Asks, stops the link timer, sends what is pending and prepares N; true
// when N was made and the run is ending. Every refusal says why and leaves
// the timer running and nothing created.
bool OpenNewBusinessYear(CReplication& link, CTrobConf& conf);

// Tells the user the program closes, then ends the run once the current
// command has returned.
void RestartProgram();

}  // namespace repl

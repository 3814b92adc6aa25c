#pragma once
// The pfr_simulator's commands on standard input, applied alike to every role
// that runs: "element" and "lock" toggle the security element and its lock,
// "error CODE" makes the next invoice fail with that processor code, "delay MS"
// delays the answers that follow, "unknown FORM" picks the form of the 404 to
// a fetch of an id never signed (requestid, empty or code: UnknownIdForm).
#include <string>
#include <vector>

#include "tools/processor_sim/SimServer.h"

namespace processor_sim {

inline constexpr const char* kConsoleHelp = "commands: element | lock | error CODE | delay MS | unknown requestid|empty|code | quit";

// The line to log for the command: what changed, or the help for a command it
// does not know. "quit" is the caller's.
std::string ApplyConsoleCommand(const std::string& line, const std::vector<SimServer*>& servers);

}  // namespace processor_sim

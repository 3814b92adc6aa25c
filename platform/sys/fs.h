#pragma once
// Linux file-system facilities the path utilities need beyond std::filesystem.
// Paths are UTF-8; failures come back as errno values (0 = success).
#include <cstdint>
#include <string>
#include <vector>

namespace sys {

// The running program's file (readlink of /proc/self/exe); empty when unknown.
std::string programPath();
// The process's argument list as the kernel holds it (/proc/self/cmdline).
std::vector<std::string> processArguments();

// rename that never replaces an existing target (renameat2 RENAME_NOREPLACE),
// through the file-I/O seam. Where the file system refuses the flag, the
// target is tested first, then renamed plainly.
int renameNoReplace(const std::string& from, const std::string& to);

// Birth time in seconds since 1970 (statx); 0 where the file system keeps
// none. Returns errno when the status cannot be read.
int birthTime(const std::string& path, int64_t& seconds);

}  // namespace sys

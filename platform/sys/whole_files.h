#pragma once
// Whole files read and written past the file-I/O seam, and one spelling per
// name: what the power-cut stand-ins keep and put back.
#include <sys/types.h>

#include <string>

namespace sys::whole {

// One spelling per name (symlinks and "..", as the kernel resolves them in
// its folder), so two paths of one name meet the same record.
std::string canonicalFolder(const std::string& folder);
std::string canonicalName(const std::string& path);

// The bytes of an open file from its start; a read error ends them.
std::string readAll(int fd);
// Throw std::system_error when the disk refuses.
std::string readName(const std::string& name);
// flags: O_TRUNC to rewrite a file in place, O_CREAT | O_EXCL to make one with mode.
void writeName(const std::string& name, const std::string& bytes, int flags, mode_t mode);

}  // namespace sys::whole

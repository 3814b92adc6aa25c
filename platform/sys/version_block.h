#pragma once
// The program's version block: what the version resource of a Windows program
// file holds, built from the CMake project version into a named ELF section
// ("register_version") of every executable of the project.
//
// Format: pairs of NUL-terminated UTF-8 texts, key then value, ended by an
// empty key. Keys are the resource's query paths:
//   "\VarFileInfo\Translation"            "040904b0" (language, code page)
//   "\StringFileInfo\040904b0\FileVersion"   "2, 0, 0, 0"
//   "\StringFileInfo\040904b0\ProductVersion" "2, 0, 0, 0"
#include <optional>
#include <string>
#include <string_view>

namespace sys {

inline constexpr const char* kVersionSection = "register_version";

// The running program's block; empty when it was linked without one.
std::string_view ownVersionBlock();

// The block of another executable, read through its ELF section headers;
// nullopt when the file cannot be read, is no little-endian ELF file or has
// no such section.
std::optional<std::string> readVersionBlock(const std::string& path);

// The value stored under key; empty when the block has none. The walk stops
// at the end of the block whether or not it is terminated.
std::string versionBlockValue(std::string_view block, std::string_view key);

}  // namespace sys

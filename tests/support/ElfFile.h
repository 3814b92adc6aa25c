#pragma once
// Small ELF files for tests of readers of the program file: a 64-bit header,
// the section-name table and the given sections, nothing loadable.
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

using ElfSections = std::vector<std::pair<std::string, std::string>>;  // name, contents

std::string makeElf(const ElfSections& sections);

// A version block (platform/sys/version_block.h) of the given key/value pairs.
std::string makeVersionBlock(const ElfSections& pairs);

}  // namespace testing_support

/*
 * Looks values up by key in a block of NUL-separated strings, and reads such a block from the
 * running program and from ELF files on disk. Small ELF images are built in memory, written to a
 * temporary folder and read back by path, so that the section name, a cut file and a non-ELF file
 * can each be tried. A failed lookup answers with empty text, a failed read with a result that
 * tests false.
 */
#include "platform/sys/version_block.h"

#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/fs.h"
#include "tests/support/ElfFile.h"
#include "tests/support/TempDir.h"

namespace {

using Block = std::string;
using testing_support::makeElf;

Block makeBlock(const testing_support::ElfSections& pairs) { return testing_support::makeVersionBlock(pairs); }

// Binary mode keeps the bytes as given, and the temporary stream closes at the end of its
// statement, so the file is complete before the path is returned.
std::string writeFile(const testing_support::TempDir& dir, const std::string& name, const std::string& bytes) {
    const std::string path = (dir.path() / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

TEST(VersionBlock, ValuesAreFoundByTheirWholeKey) {
    const Block b = makeBlock({{"\\VarFileInfo\\Translation", "041a04e2"},
                               {"\\StringFileInfo\\041a04e2\\FileVersion", "2, 0, 3, 6"}});
    EXPECT_EQ(sys::versionBlockValue(b, "\\VarFileInfo\\Translation"), "041a04e2");
    EXPECT_EQ(sys::versionBlockValue(b, "\\StringFileInfo\\041a04e2\\FileVersion"), "2, 0, 3, 6");
    EXPECT_EQ(sys::versionBlockValue(b, "FileVersion"), "");
    // A value is never taken for a key.
    EXPECT_EQ(sys::versionBlockValue(b, "041a04e2"), "");
    // An unterminated block ends at its last byte.
    EXPECT_EQ(sys::versionBlockValue(std::string_view("K\0V", 3), "K"), "V");
    EXPECT_EQ(sys::versionBlockValue(std::string_view("K", 1), "K"), "");
}

TEST(VersionBlock, TheRunningProgramCarriesOne) {
    const std::string_view own = sys::ownVersionBlock();
    ASSERT_FALSE(own.empty());
    EXPECT_EQ(sys::versionBlockValue(own, "\\VarFileInfo\\Translation"), "040904b0");
    EXPECT_FALSE(sys::versionBlockValue(own, "\\StringFileInfo\\040904b0\\ProductVersion").empty());
    // The file on disk holds the same block.
    const auto fromFile = sys::readVersionBlock(sys::programPath());
    ASSERT_TRUE(fromFile);
    EXPECT_EQ(*fromFile, own);
}

TEST(VersionBlock, IsReadFromTheNamedSectionOnly) {
    testing_support::TempDir dir;
    const Block b = makeBlock({{"k", "v"}});
    const auto with = writeFile(dir, "with", makeElf({{".text", "xx"}, {"register_version", b}}));
    // This section name merely begins with the wanted one, so a prefix comparison would wrongly
    // find the block in it.
    const auto other = writeFile(dir, "other", makeElf({{"register_version_old", b}, {".data", "y"}}));
    // Forty bytes end inside the ELF header, which takes 52 bytes in the 32-bit format and 64 in
    // the 64-bit one, so no section can be located.
    const auto truncated = writeFile(dir, "cut", makeElf({{"register_version", b}}).substr(0, 40));
    const auto notElf = writeFile(dir, "text", "#!/bin/sh\necho\n");

    const auto found = sys::readVersionBlock(with);
    ASSERT_TRUE(found);
    EXPECT_EQ(*found, b);
    EXPECT_FALSE(sys::readVersionBlock(other));
    EXPECT_FALSE(sys::readVersionBlock(truncated));
    EXPECT_FALSE(sys::readVersionBlock(notElf));
    EXPECT_FALSE(sys::readVersionBlock((dir.path() / "missing").string()));
}

}  // namespace

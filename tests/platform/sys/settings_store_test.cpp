/*
 * Checks how SettingsStore reads hand-written ini values, recovers from a failed save and treats a
 * group that was never saved. The fixture points the settings folders into a temporary folder, and
 * write puts a file exactly where a store for "Lumvar" and that application name looks for it.
 */
#include "platform/sys/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "platform/sys/utf.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using sys::SettingsScope;
using sys::SettingsStore;

class SettingsStoreTest : public testing::Test {
protected:
    fs::path file(const char* app) const { return folders.user() / "Lumvar" / (std::string(app) + ".ini"); }
    void write(const char* app, const std::string& contents) {
        fs::create_directories(file(app).parent_path());
        std::ofstream(file(app), std::ios::binary) << contents;
    }

    // Must stay above folders, which is built from its path and has to be destroyed before the
    // folder goes.
    testing_support::TempDir dir;
    testing_support::ScopedSettingsFolder folders{dir.path()};
};

// What a value written by hand reads as, kind by kind.
TEST_F(SettingsStoreTest, ValuesReadOnlyAsTheirKind) {
    write("Kinds",
          "[S]\n"
          "text=abc\n"
          "number=-12\n"
          "dword=4294967295\n"
          "big=4294967296\n"
          "bytes=@ByteArray(\\0\\x1)\n"
          "list=a, b\n");
    const SettingsStore store(SettingsScope::User, u"Lumvar", u"Kinds", u"S");
    // An empty optional means the value does not read as that kind. 4294967295 fits 32 bits and
    // reads as the signed number -1; 4294967296 needs a 33rd bit, so it has no number but is still
    // text. The byte array and the list do not read as text.
    struct Case { const char16_t* name; std::optional<std::u16string> text; std::optional<int32_t> number;
                  std::optional<std::string> bytes; } cases[] = {
        {u"text",   u"abc",        std::nullopt, std::nullopt},
        {u"number", u"-12",        -12,          std::nullopt},
        {u"dword",  u"4294967295", -1,           std::nullopt},  // a registry number is 32 bits
        {u"big",    u"4294967296", std::nullopt, std::nullopt},
        {u"bytes",  std::nullopt,  std::nullopt, std::string("\0\1", 2)},
        {u"list",   std::nullopt,  std::nullopt, std::nullopt},
        {u"none",   std::nullopt,  std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(store.readString(c.name), c.text) << sys::toUtf8(c.name);
        EXPECT_EQ(store.readInt(c.name), c.number);
        EXPECT_EQ(store.readBinary(c.name), c.bytes);
    }
}

// A save that fails leaves no pending change behind for a later save.
TEST_F(SettingsStoreTest, AFailedSaveIsTakenBack) {
    fs::create_directories(file("Blocked"));  // a folder where the file should be
    SettingsStore store(SettingsScope::User, u"Lumvar", u"Blocked", u"S");
    // The save cannot replace a folder with a file, and the value must not be readable afterwards
    // either.
    EXPECT_FALSE(store.writeString(u"Path", u"/mnt"));
    EXPECT_EQ(store.readString(u"Path"), std::nullopt);

    // fs::remove deletes a folder only when it is empty, so this also needs the failed save to
    // have left nothing inside.
    fs::remove(file("Blocked"));
    SettingsStore other(SettingsScope::User, u"Lumvar", u"Blocked", u"S");
    // A "Path" still pending from the failed store could be written out along with this save; the
    // reader below would then find it.
    EXPECT_TRUE(other.writeInt(u"n", 1));
    const SettingsStore reader(SettingsScope::User, u"Lumvar", u"Blocked", u"S");
    EXPECT_EQ(reader.readString(u"Path"), std::nullopt);
    EXPECT_EQ(reader.readInt(u"n"), 1);
    EXPECT_TRUE(store.writeInt(u"m", 2)) << "the store that failed works again";
}

TEST_F(SettingsStoreTest, DeletingAnUnsavedGroupMakesNoFile) {
    SettingsStore store(SettingsScope::User, u"Lumvar", u"Empty", u"S");
    EXPECT_TRUE(store.deleteGroup());
    // Even the user folder must not have been made, not just the ini file.
    EXPECT_FALSE(fs::exists(folders.user()));
}

}  // namespace

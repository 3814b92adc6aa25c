/*
 * Checks a registry-like settings class that keeps its values in ini files, one per company and
 * program. A key path picks the file, a section name picks a store inside it, and values are then
 * read or written by name. Most tests write through one object and read through a second one,
 * which shows that the values reached the file. The settings folders are redirected into a
 * temporary folder, so the real settings of the user and the machine are not touched.
 */
#include "foundation/mlib/CMyReg.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>

#include "foundation/mlib/ResText.h"
#include "platform/sys/fs.h"
#include "platform/sys/utf.h"
#include "tests/support/ScopedSettingsFolder.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using MLib::CMyReg;

// Takes the part after the last slash. Without a slash rfind gives npos, and adding 1 wraps to 0,
// which keeps the whole text.
std::string program() {
    const std::string path = sys::programPath();
    return path.substr(path.rfind('/') + 1);
}

// Creates missing parents first, because an output stream does not make folders and would fail
// without a word.
void writeFile(const fs::path& path, const std::string& contents) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

unsigned modeOf(const fs::path& path) {
    // Cleared first, so a path that cannot be examined gives mode 0, which equals none of the
    // expected modes.
    struct stat st {};
    ::stat(path.c_str(), &st);
    // Keeps the permission bits only; st_mode also holds the file type.
    return st.st_mode & 0777;
}

class CMyRegTest : public testing::Test {
protected:
    fs::path userFile(const std::string& company = "Lumvar", const std::string& app = "Vesbo") const {
        return folders.user() / company / (app + ".ini");
    }

    // The order of these three matters: the redirected settings folder is built from the temporary
    // one, and reg goes first when they are destroyed in reverse, while both folders still exist.
    testing_support::TempDir dir;
    testing_support::ScopedSettingsFolder folders{dir.path()};
    CMyReg reg;
};

// Null for company and program picks the defaults. The visible key path starts with Software, but
// the file lies directly under the company's folder and is named after the program.
TEST_F(CMyRegTest, DefaultKeyPathIsTheCompanyAndTheProgram) {
    reg.SetKeyPath(nullptr, nullptr, 0);
    EXPECT_EQ(reg.GetKeyPath().Text(), u"Software/Lumvar/" + sys::fromUtf8(program()));
    ASSERT_TRUE(reg.WriteInt(u"Settings", u"n", 1));
    EXPECT_TRUE(fs::exists(userFile("Lumvar", program())));

    CMyReg unset;  // the first section sets the same path
    EXPECT_EQ(unset.GetInt(u"Settings", u"n", 0), 1);
    EXPECT_EQ(unset.GetKeyPath().Text(), reg.GetKeyPath().Text());
}

// A read must have no side effects on disk, so a missing file simply gives the default. The table
// then writes settings files by hand, as a user would, and shows which spellings read back as one
// text.
TEST_F(CMyRegTest, AccountingPathReadsWhatTheShopWrote) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    // This has to come before the table, which creates the user folder itself.
    EXPECT_EQ(reg.GetString(u"Settings", u"Path", u""), u"");
    EXPECT_FALSE(fs::exists(folders.user())) << "a read makes no file and no folder";

    // The lines of the README, and what an unquoted comma does.
    struct Case { const char* line; const char16_t* want; } cases[] = {
        {"Path=/mnt/vesbo/2025",                u"/mnt/vesbo/2025"},
        {"Path=\"/mnt/vesbo, stara/2025\"",     u"/mnt/vesbo, stara/2025"},
        {"Path=/mnt/vesbo\\\\2025",             u"/mnt/vesbo\\2025"},
        {"Path=\"/mnt/\\\"v\\\"/2025\"",        u"/mnt/\"v\"/2025"},
        {"Path=/mnt/vesbo, stara/2025",         u"-"},  // a list, not one text
        {"Other=/mnt/vesbo",                    u"-"},
    };
    int n = 0;
    for (const auto& c : cases) {
        // A fresh company each time: QSettings keeps a file it parsed.
        const std::string company = "Shop" + std::to_string(++n);
        writeFile(userFile(company), "[Settings]\n" + std::string(c.line) + "\n");
        CMyReg shop;
        // Widening character by character is enough here, as the made-up names hold only ASCII
        // letters and digits.
        shop.SetKeyPath(std::u16string(company.begin(), company.end()), u"Vesbo", 0);
        EXPECT_EQ(shop.GetString(u"Settings", u"Path", u"-"), c.want) << c.line;
    }
}

// The same name returns the same store object, so callers may keep the reference. Names that
// differ only in case are separate sections, both in memory and in the file, unlike in the Windows
// registry.
TEST_F(CMyRegTest, SectionsAreStoresKeptByExactName) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    sys::SettingsStore& first = reg.GetSection(u"Settings");
    EXPECT_EQ(&reg.GetSection(u"Settings"), &first);
    EXPECT_NE(&reg.GetSection(u"settings"), &first);

    ASSERT_TRUE(reg.WriteString(u"Settings", u"Path", u"A"));
    ASSERT_TRUE(reg.WriteString(u"settings", u"Path", u"a"));
    CMyReg other;
    other.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    EXPECT_EQ(other.GetString(u"Settings", u"Path"), u"A");
    EXPECT_EQ(other.GetString(u"settings", u"Path"), u"a");
}

TEST_F(CMyRegTest, ValuesRoundTrip) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    std::string bytes(300, '\0');
    // Multiplying by 7, an odd number, makes the first 256 bytes run through every byte value
    // once, zero included. Binary data that was cut at a zero byte or read as text would therefore
    // show up.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 7);
    ASSERT_TRUE(reg.WriteString(u"Settings", u"Name", u"Đorđe Šćekić, Žabljak"));
    ASSERT_TRUE(reg.WriteInt(u"Settings", u"Number", -1));
    ASSERT_TRUE(reg.WriteBinary(u"Settings", u"Bytes", bytes.data(), 300));
    ASSERT_TRUE(reg.WriteString(u"Settings", u"Text", u"dvanaest"));

    CMyReg again;  // through the file, not the stores' memory
    again.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    EXPECT_EQ(again.GetString(u"Settings", u"Name"), u"Đorđe Šćekić, Žabljak");
    // A stored -1 comes back as -1 and not as 4294967295, so the sign survives the text form of
    // the file.
    EXPECT_EQ(again.GetInt(u"Settings", u"Number", 0), -1);
    EXPECT_EQ(again.GetInt(u"Settings", u"Text", 42), 42) << "a text is not a number";
    EXPECT_EQ(again.GetInt(u"Settings", u"Missing", 42), 42);

    char small[256];
    // A buffer that is too small gets the first 256 of the 300 bytes, and the result is the number
    // copied, not the number stored. A caller cannot tell from it that something was cut off.
    EXPECT_EQ(again.ReadBinary(u"Settings", u"Bytes", small, sizeof small), 256);
    EXPECT_EQ(std::string(small, 256), bytes.substr(0, 256));
    char large[400];
    // With room for 400 the result is the true length, 300.
    EXPECT_EQ(again.ReadBinary(u"Settings", u"Bytes", large, sizeof large), 300);
    EXPECT_EQ(again.ReadBinary(u"Settings", u"Name", large, sizeof large), 0) << "a text is not bytes";
    EXPECT_EQ(again.ReadBinary(u"Settings", u"Missing", large, sizeof large), 0);
}

// A backslash in a section name opens a level below it, so Settings\Deeper belongs to Settings and
// is removed along with it, while Other lies beside it and has to stay.
TEST_F(CMyRegTest, DeletingValuesAndSections) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    ASSERT_TRUE(reg.WriteInt(u"Settings", u"a", 1));
    ASSERT_TRUE(reg.WriteInt(u"Settings", u"b", 2));
    ASSERT_TRUE(reg.WriteInt(u"Settings\\Deeper", u"c", 3));
    ASSERT_TRUE(reg.WriteInt(u"Other", u"d", 4));

    EXPECT_TRUE(reg.DeleteValue(u"Settings", u"a"));
    // The result tells whether there was a value to delete, so a second delete reports false.
    EXPECT_FALSE(reg.DeleteValue(u"Settings", u"a")) << "already gone";
    EXPECT_EQ(reg.GetInt(u"Settings", u"a", 0), 0);
    EXPECT_EQ(reg.GetInt(u"Settings", u"b", 0), 2);

    EXPECT_TRUE(reg.DeleteSection(u"Settings"));
    CMyReg again;
    again.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    EXPECT_EQ(again.GetInt(u"Settings", u"b", 0), 0);
    EXPECT_EQ(again.GetInt(u"Settings\\Deeper", u"c", 0), 0) << "the levels below go with it";
    EXPECT_EQ(again.GetInt(u"Other", u"d", 0), 4);
    // Looks at the raw file as well: no empty heading of the deleted section or of its lower level
    // may remain.
    EXPECT_EQ(readFile(userFile()).find("Settings"), std::string::npos);
}

TEST_F(CMyRegTest, EnumerationGivesEachNameOnceThenEnds) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    for (const char16_t* name : {u"Path", u"Company", u"Premises"})
        ASSERT_TRUE(reg.WriteInt(u"Settings", name, 1));
    ASSERT_TRUE(reg.WriteInt(u"Settings\\Deeper", u"Hidden", 1));

    // A multiset, so a name reported twice would make the comparison fail; a plain set would hide
    // it.
    std::multiset<std::u16string> seen;
    reg.OpenForEnum(u"Settings");
    while (std::optional<std::u16string> name = reg.NextValueName())
        seen.insert(*name);
    // Names come in no promised order, and the value one level down is not among them.
    EXPECT_EQ(seen, (std::multiset<std::u16string>{u"Company", u"Path", u"Premises"}));
    EXPECT_FALSE(reg.NextValueName()) << "the enumeration is over";

    reg.OpenForEnum(u"Settings");
    EXPECT_TRUE(reg.NextValueName()) << "a new one starts again";
    // A section that does not exist enumerates as empty, and opening it must not create anything.
    reg.OpenForEnum(u"Nothing");
    EXPECT_FALSE(reg.NextValueName());
    EXPECT_FALSE(fs::exists(folders.user() / "Lumvar" / "Nothing"));
}

TEST_F(CMyRegTest, RefusedWritesChangeNothing) {
    // The machine's hive can be read but not written.
    writeFile(folders.machine() / "Lumvar" / "Vesbo.ini", "[Settings]\nPath=/srv/vesbo\n");
    CMyReg machine;
    // The last argument picks the hive: 1 is the machine's, 0 the user's.
    machine.SetKeyPath(u"Lumvar", u"Vesbo", 1);
    EXPECT_EQ(machine.GetString(u"Settings", u"Path"), u"/srv/vesbo");
    EXPECT_FALSE(machine.WriteString(u"Settings", u"Path", u"/other"));
    EXPECT_FALSE(machine.WriteInt(u"Settings", u"n", 1));
    EXPECT_FALSE(machine.DeleteValue(u"Settings", u"Path"));
    EXPECT_FALSE(machine.DeleteSection(u"Settings"));
    // The four refusals above are compared against the raw bytes, so even a rewrite with equal
    // values but another layout would be noticed.
    EXPECT_EQ(readFile(folders.machine() / "Lumvar" / "Vesbo.ini"), "[Settings]\nPath=/srv/vesbo\n");
    EXPECT_FALSE(fs::exists(folders.user())) << "nor is the user's copy touched";

    // A plain file where the company's folder should be.
    writeFile(folders.user() / "Lumvar", "not a folder");
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    // The folder for the settings cannot be created under a plain file, so the write reports false
    // instead of throwing, and the read after it gives the default: a failed write leaves no value
    // behind in memory.
    EXPECT_FALSE(reg.WriteString(u"Settings", u"Path", u"/mnt"));
    EXPECT_EQ(reg.GetString(u"Settings", u"Path", u"-"), u"-");
    EXPECT_EQ(readFile(folders.user() / "Lumvar"), "not a folder");
}

// Settings may hold passwords, so nobody but the owner may read them. The modes are checked after
// a second write too, because a save may put a new file in place of the old one and would then
// have to set the mode again.
TEST_F(CMyRegTest, FolderAndFileArePrivate) {
    reg.SetKeyPath(u"Lumvar", u"Vesbo", 0);
    ASSERT_TRUE(reg.WriteString(u"Settings", u"AdminMasterPassword", u"B23733C9A658D3C7"));
    EXPECT_EQ(modeOf(folders.user()), 0700u);
    EXPECT_EQ(modeOf(folders.user() / "Lumvar"), 0700u);
    EXPECT_EQ(modeOf(userFile()), 0600u);
    ASSERT_TRUE(reg.WriteString(u"Settings", u"AdminMasterPassword", u"00"));  // rewritten by a save
    EXPECT_EQ(modeOf(userFile()), 0600u);

    // A file written by hand with a wider mode is narrowed at the first write.
    writeFile(userFile("Lumvar", "Hand"), "[Settings]\nPath=/mnt\n");
    ::chmod(userFile("Lumvar", "Hand").c_str(), 0644);
    CMyReg hand;
    hand.SetKeyPath(u"Lumvar", u"Hand", 0);
    // The write adds n to a file made elsewhere; besides the mode, the value already in it has to
    // survive.
    ASSERT_TRUE(hand.WriteInt(u"Settings", u"n", 1));
    EXPECT_EQ(modeOf(userFile("Lumvar", "Hand")), 0600u);
    EXPECT_EQ(hand.GetString(u"Settings", u"Path"), u"/mnt");
}

// Company, program and section can also be given as numbers, which are looked up in the string
// table. The loader stays in force for this scope, and a number it does not know gives an empty
// text.
TEST_F(CMyRegTest, NumbersNameTextsOfTheStringTable) {
    const MLib::ScopedResTextLoader texts([](unsigned id) -> std::u16string {
        return id == 7 ? u"Vesbo" : id == 8 ? u"Settings" : u"";
    });
    reg.SetKeyPath(u"Lumvar", 7, 0);
    EXPECT_EQ(reg.GetKeyPath().Text(), u"Software/Lumvar/Vesbo");
    ASSERT_TRUE(reg.WriteInt(8, u"n", 5));
    EXPECT_EQ(reg.GetInt(u"Settings", u"n", 0), 5);
    // The number is turned into its text before the store is looked up, so both spellings share
    // one store and cannot hold different values.
    EXPECT_EQ(&reg.GetSection(8), &reg.GetSection(u"Settings"));
}

}  // namespace

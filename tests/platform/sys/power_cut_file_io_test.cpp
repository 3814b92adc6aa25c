#include "platform/sys/power_cut_file_io.h"

#include <errno.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>

#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::string>;

// Calls of the seam by file name, each expected to succeed.
class Disk {
public:
    explicit Disk(const fs::path& folder) : folder_(folder) {}

    // The default mode creates a missing file, so a case may open a name that is not there yet;
    // create insists on a new one.
    int open(const char* name, sys::OpenMode mode = sys::OpenMode::OpenOrCreate) {
        int fd = -1;
        EXPECT_EQ(io.open(at(name), mode, fd), 0) << name;
        return fd;
    }
    int create(const char* name) { return open(name, sys::OpenMode::CreateNew); }
    void write(int fd, const std::string& bytes, int64_t offset = 0) {
        size_t done = 0;
        EXPECT_EQ(io.pwrite(fd, bytes.data(), bytes.size(), offset, done), 0);
    }
    void truncate(int fd, int64_t length) { EXPECT_EQ(io.truncate(fd, length), 0); }
    void sync(int fd) { EXPECT_EQ(io.sync(fd), 0); }
    void close(int fd) { EXPECT_EQ(io.close(fd), 0); }
    void rename(const char* from, const char* to, sys::RenameMode mode = sys::RenameMode::Replace) {
        EXPECT_EQ(io.rename(at(from), at(to), mode), 0) << from;
    }
    void link(const char* from, const char* to) { EXPECT_EQ(io.link(at(from), at(to)), 0) << from; }
    void remove(const char* name) { EXPECT_EQ(io.remove(at(name)), 0) << name; }
    void syncFolder() { EXPECT_EQ(io.syncFolder(folder_.string()), 0); }

    // Public so that a case can cut the power in the middle of its script.
    sys::PowerCutFileIo io{sys::posixFileIo()};

private:
    std::string at(const char* name) const { return (folder_ / name).string(); }
    fs::path folder_;
};

Files FilesIn(const fs::path& folder) {
    Files files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

// "dat" replaced by a new file written beside it, the old one kept as "old".
void ReplaceKeepingTheOld(Disk& d) {
    const int fd = d.create("new");
    d.write(fd, "NEW");
    // Without this sync a later folder sync would make the name durable with none of its bytes,
    // and a cut would leave "dat" empty.
    d.sync(fd);
    d.close(fd);
    // Has to come before the rename: afterwards "dat" is the new file, and the link would give a
    // second name to the wrong bytes.
    d.link("dat", "old");
    d.rename("new", "dat");
}

// Each case lists the files before, the script and the files after a cut. A failed comparison
// prints the case's what text, and the loop goes on to the next case.
TEST(PowerCutFileIo, CutLeavesWhatTheSyncsMadeDurable) {
    struct Case {
        const char* what;
        Files before;  // on the disk before the stand-in met them: durable
        std::function<void(Disk&)> run;
        Files after;
    } cases[] = {
        {"a write never synced is lost", {{"a", "old"}},
         [](Disk& d) { int fd = d.open("a"); d.write(fd, "new"); d.close(fd); },
         {{"a", "old"}}},
        {"a synced write stays, later writes are lost", {{"a", "old"}},
         [](Disk& d) { int fd = d.open("a"); d.write(fd, "new1"); d.sync(fd); d.write(fd, "XY", 10); d.close(fd); },
         {{"a", "new1"}}},
        {"a truncation after the last sync is undone", {{"a", "abcdef"}},
         [](Disk& d) { int fd = d.open("a"); d.truncate(fd, 2); d.close(fd); },
         {{"a", "abcdef"}}},
        {"a synced truncation stays", {{"a", "abcdef"}},
         [](Disk& d) { int fd = d.open("a"); d.truncate(fd, 2); d.sync(fd); d.close(fd); },
         {{"a", "ab"}}},
        {"a new file synced but never made durable by a folder sync disappears", {{"a", "old"}},
         [](Disk& d) { int fd = d.create("b"); d.write(fd, "data"); d.sync(fd); d.close(fd); },
         {{"a", "old"}}},
        {"a file opened with create counts as new", {},
         [](Disk& d) { int fd = d.open("b"); d.write(fd, "data"); d.sync(fd); d.close(fd); },
         {}},
        {"a new file made durable keeps what it synced", {},
         [](Disk& d) {
             int fd = d.create("b");
             // Makes the name durable while the file is still empty. The sync below then adds
             // "data", and the four bytes written at offset 4 after it are lost, so the cut leaves
             // exactly "data".
             d.syncFolder();
             d.write(fd, "data");
             d.sync(fd);
             d.write(fd, "more", 4);
             d.close(fd);
         },
         {{"b", "data"}}},
        {"a new file made durable before its data was synced is empty", {},
         [](Disk& d) { int fd = d.create("b"); d.write(fd, "data"); d.syncFolder(); d.close(fd); },
         {{"b", ""}}},
        {"a rename over a file is undone without a folder sync", {{"a", "old"}, {"n", "new"}},
         [](Disk& d) { d.rename("n", "a"); },
         {{"a", "old"}, {"n", "new"}}},
        {"a rename made durable stays", {{"a", "old"}, {"n", "new"}},
         [](Disk& d) { d.rename("n", "a"); d.syncFolder(); },
         {{"a", "new"}}},
        {"a rename to a free name is undone", {{"a", "old"}},
         [](Disk& d) { d.rename("a", "b", sys::RenameMode::NoReplace); },
         {{"a", "old"}}},
        {"a second name is undone without a folder sync", {{"a", "old"}},
         [](Disk& d) { d.link("a", "b"); },
         {{"a", "old"}}},
        {"a second name made durable holds the file's synced bytes", {{"a", "old"}},
         [](Disk& d) { d.link("a", "b"); d.syncFolder(); int fd = d.open("b"); d.write(fd, "new"); d.close(fd); },
         {{"a", "old"}, {"b", "old"}}},
        {"a removal is undone without a folder sync", {{"a", "old"}},
         [](Disk& d) { d.remove("a"); },
         {{"a", "old"}}},
        {"a removal made durable stays", {{"a", "old"}},
         [](Disk& d) { d.remove("a"); d.syncFolder(); },
         {}},
        {"a name removed and made anew comes back with its durable file", {{"a", "one"}},
         [](Disk& d) { d.remove("a"); int fd = d.create("a"); d.write(fd, "two"); d.sync(fd); d.close(fd); },
         {{"a", "one"}}},
        {"a name removed for good and made anew without a folder sync is gone", {{"a", "one"}},
         [](Disk& d) {
             d.remove("a");
             // The old file is gone for good from here. The new "a" has synced bytes but no folder
             // sync for its name, so the cut leaves no file at all.
             d.syncFolder();
             int fd = d.create("a");
             d.write(fd, "two");
             d.sync(fd);
             d.close(fd);
         },
         {}},
        {"an atomic replace not yet made durable leaves the old file", {{"dat", "OLD"}},
         [](Disk& d) { ReplaceKeepingTheOld(d); },
         {{"dat", "OLD"}}},
        {"an atomic replace made durable leaves the new file and the old one beside it", {{"dat", "OLD"}},
         [](Disk& d) { ReplaceKeepingTheOld(d); d.syncFolder(); },
         {{"dat", "NEW"}, {"old", "OLD"}}},
        {"a cut starts over from what it left", {{"a", "old"}},
         [](Disk& d) {
             int fd = d.open("a");
             d.write(fd, "mid");
             d.sync(fd);
             d.close(fd);
             // This first cut leaves "mid", which becomes the new durable state. The unsynced
             // "end" and the removal that follow are both undone by the second cut in the loop
             // below, so "mid" comes back and not the "old" of the start.
             d.io.cut();
             fd = d.open("a");
             d.write(fd, "end");
             d.close(fd);
             d.remove("a");
         },
         {{"a", "mid"}}},
    };
    for (const auto& c : cases) {
        testing_support::TempDir dir;
        for (const auto& [name, bytes] : c.before)
            std::ofstream(dir.path() / name, std::ios::binary) << bytes;
        Disk disk(dir.path());
        c.run(disk);
        // Scripts close their descriptors before this cut, which puts the folder back to its
        // durable state. A case that expects its starting files therefore proves that the changes
        // were undone.
        disk.io.cut();
        EXPECT_EQ(FilesIn(dir.path()), c.after) << c.what;
    }
}

// Names met under another spelling of their folder are the same names.
TEST(PowerCutFileIo, FolderSpellingsMeetTheSameNames) {
    testing_support::TempDir dir;
    fs::create_directory(dir.path() / "data");
    // Gives the same folder two paths, "data" and "alias".
    fs::create_directory_symlink(dir.path() / "data", dir.path() / "alias");
    { std::ofstream(dir.path() / "data" / "a") << "old"; }
    sys::PowerCutFileIo io(sys::posixFileIo());
    // The rename is made under the alias, while the folder sync below names the folder as
    // "data/../data/". If the two were taken for different folders, the sync would not cover the
    // rename, and the cut would bring "a" back in place of "b".
    ASSERT_EQ(io.rename((dir.path() / "alias" / "a").string(), (dir.path() / "alias" / "b").string(),
                        sys::RenameMode::NoReplace), 0);
    ASSERT_EQ(io.syncFolder((dir.path() / "data" / ".." / "data" / "").string()), 0);
    io.cut();
    // The parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(FilesIn(dir.path() / "data"), (Files{{"b", "old"}}));
}

}  // namespace

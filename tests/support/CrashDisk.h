#pragma once
// A disk for a crash-state explorer: a FileIo in front of the real files of
// one folder and its subfolders, which records at every sync point what the
// disk held then, and what every state a crash there may leave is.
//
// The real files stand for the page cache: every call passes on to them
// (a sync is not passed on: the model keeps what is durable). The disk:
// - per file (by inode, whoever wrote it): the bytes as of its last
//   completed sync (durable). A sync writes back every dirty page of the
//   file, other "processes'" writes included. What a file holds when it is
//   first met is NOT durable unless a sync makes it so; makeDurable() makes
//   the whole folder durable, as a script's start state;
// - per name in the folder or a subfolder ("sub/name"): the file it held
//   at the last sync of the folder holding it; creations, removals and
//   renames since may be undone. The folders themselves stay.
//
// Crash points: every sync, round of syncs (syncAll: one point) and folder
// sync, before it takes effect; and any point() the script names (a kill,
// its end). A crash at a point may leave, for each file a name shows:
// - its durable bytes, with any subset of the 512-byte sectors in which the
//   page cache differs from them written, in any order across files;
// - of all files, at most one sector cut short: only its first bytes new,
//   cut either after the first run of bytes that changed in it or at the
//   middle of those bytes;
// - the length: a file that grew keeps its durable length unless every
//   sector past it arrived whole (the length is committed after the data,
//   so a longer file never shows bytes that never arrived); a file that was
//   truncated since its last sync may have the truncation on the disk or
//   not: with it, the bytes past the shortest length it had are gone and
//   what was written past it counts as growth;
// - each name whose file changed since the folder's last sync: the old
//   file or none, or the new one, each name on its own (nothing orders
//   name changes that no folder sync separates). A truncation and the
//   data written before it are not ordered either: a truncation may reach
//   the disk before a write made ahead of it.
// The states of a point are tried all where they are few (CrashExplorer.h)
// and described by what reached the disk, so that one can be rebuilt.
// A model of one process: kill() (or killAtSync) makes every later call
// fail with EIO and reach nothing, as a dead process makes no more calls;
// descriptors still close, as the kernel closes a dead process's files.
// revive() starts the next process on the same page cache.
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/sys/file_io.h"

namespace testing_support {

// One file as a crash point found it.
struct PointFile {
    std::string durable;  // as of its last completed sync
    std::string current;  // the page cache
    int64_t shortest = 0; // the shortest length since that sync
};

// What the disk held at one crash point; names are within the folder.
struct CrashPoint {
    std::string label;
    size_t context = 0;  // the script's own, as set when the point was met
    std::vector<PointFile> files;
    std::map<std::string, size_t> durableNames, currentNames;  // name -> file
};

class CrashDisk final : public sys::FileIoWrapper {
public:
    CrashDisk(sys::FileIo& inner, const std::filesystem::path& folder);

    // Forgets every file and point: what the folder holds now is durable.
    void makeDurable();
    // Names the points that follow ("<step>, sync n"), counting syncs anew.
    void setStep(const std::string& step);
    // A script's step begins: stepStarts() gets the index of its first point.
    void beginStep() { stepStarts_.push_back(points_.size()); }
    const std::vector<size_t>& stepStarts() const { return stepStarts_; }
    void setContext(size_t context) { context_ = context; }
    // A crash point here, outside a sync.
    void point(const std::string& what);
    // The process dies now, or at its nth sync from now (the point is met
    // first; 0: never).
    void kill() { dead_ = true; }
    void killAtSync(int nth) { killAt_ = nth > 0 ? syncs_ + nth : 0; }
    bool dead() const { return dead_; }
    // The next process: what the dead one left open is closed.
    void revive();
    const std::vector<CrashPoint>& points() const { return points_; }

    int open(const std::string& path, sys::OpenMode mode, int& fd) override;
    int close(int fd) override;
    int pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) override;
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override;
    int size(int fd, int64_t& length) override;
    int truncate(int fd, int64_t length) override;
    int sync(int fd) override;
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override;
    int reserve(int fd, int64_t offset, int64_t length) override;
    int setLock(int fd, sys::LockType type, int64_t start, int64_t length) override;
    int testLock(int fd, sys::LockType type, int64_t start, int64_t length, bool& conflict) override;
    int rename(const std::string& from, const std::string& to, sys::RenameMode mode) override;
    int link(const std::string& from, const std::string& to) override;
    int remove(const std::string& path) override;
    int syncFolder(const std::string& folder) override;

private:
    struct File {
        std::string durable;
        std::string lastSeen;  // the page cache when it was last closed or removed
        int64_t shortest = 0;
    };
    using Inode = std::pair<dev_t, ino_t>;

    // A sync call: the point, then whether the process dies at it.
    bool syncPoint();
    size_t newFile();
    size_t fileOf(const Inode& inode);
    std::map<std::string, size_t> namesNow();
    std::string bytesNow(size_t file);
    bool modelled(const std::string& canonicalPath) const;

    std::string folder_;
    std::vector<File> files_;
    std::map<Inode, size_t> inodes_;        // live files
    std::map<int, size_t> open_;            // descriptors of modelled files
    std::vector<int> descriptors_;          // every descriptor opened here and still open
    std::map<std::string, size_t> durableNames_;
    std::vector<CrashPoint> points_;
    std::vector<size_t> stepStarts_;
    std::string step_;
    size_t context_ = 0;
    int syncs_ = 0;
    int killAt_ = 0;
    bool dead_ = false;
};

// The disk states a crash at one point may leave (the rules above), each
// a choice over the point's units: a name changed since the folder's sync,
// a truncation, a sector that differs.
class CrashStates {
public:
    struct Choice {
        std::vector<bool> kept;  // per unit: the new state reached the disk
        int torn = -1;           // a sector unit cut short, or -1
        int cut = 0;             // 0: after the first run that changed, 1: at the middle
    };

    explicit CrashStates(const CrashPoint& point);

    // How many states there are; saturates at 2^62.
    uint64_t size() const;
    Choice at(uint64_t i) const;
    // All old, all new, each unit alone kept or alone lost, each sector cut
    // with the rest old or new.
    std::vector<Choice> edges() const;
    Choice random(std::mt19937_64& rng) const;

    // The folder, emptied first, holds the state's names and bytes.
    void materialise(const Choice& c, const std::filesystem::path& folder) const;
    std::string describe(const Choice& c) const;

private:
    enum class Kind { Name, Truncation, Sector };
    struct Unit {
        Kind kind;
        std::string name;  // Name
        size_t file = 0;   // Truncation, Sector
        int64_t sector = 0;
    };
    std::string bytesOf(size_t file, const Choice& c) const;
    std::string nameOf(size_t file) const;

    const CrashPoint& point_;
    std::vector<Unit> units_;
    std::vector<int> sectors_;  // indices of the sector units
};

}  // namespace testing_support

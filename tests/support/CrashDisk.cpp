/*
 * Passes file calls on to a real folder while keeping a second, durable image of its files and
 * names, and builds the folders a crash could leave from the difference. makeDurable() sets the
 * starting image; after it, writes change the real files, syncAll() copies a file's bytes into the
 * image and syncFolder() a folder's names. Both go through syncPoint(), which snapshots the two
 * sides into a CrashPoint before the sync takes effect. CrashStates splits a point into
 * independent units, a Choice says which arrived, and materialise() writes that outcome out.
 */
#include "tests/support/CrashDisk.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <iterator>

#include "platform/sys/whole_files.h"

namespace testing_support {
namespace {

namespace fs = std::filesystem;
constexpr int64_t kSector = 512;

std::string readPath(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

CrashDisk::CrashDisk(sys::FileIo& inner, const fs::path& folder)
    : FileIoWrapper(inner), folder_(sys::whole::canonicalFolder(folder.string())) {}

// The slash test keeps out siblings that share the prefix: with folder "/t/live", "/t/live/a" is
// modelled, while "/t/live2/a" and the folder itself are not.
bool CrashDisk::modelled(const std::string& canonicalPath) const {
    return canonicalPath.size() > folder_.size() && canonicalPath.compare(0, folder_.size(), folder_) == 0 &&
           canonicalPath[folder_.size()] == '/';
}

size_t CrashDisk::newFile() {
    files_.push_back({});
    return files_.size() - 1;
}

// A file first met outside a creation holds nothing durable yet.
size_t CrashDisk::fileOf(const Inode& inode) {
    const auto [it, added] = inodes_.try_emplace(inode, 0);
    if (added)
        it->second = newFile();
    return it->second;
}

// Reads the names from the real folder, so renames and links need no bookkeeping: the inode leads
// back to the same record, and two hard links give one index. It may add records to files_, so
// hold no reference into that vector across the call.
std::map<std::string, size_t> CrashDisk::namesNow() {
    std::map<std::string, size_t> names;
    for (const auto& e : fs::recursive_directory_iterator(folder_)) {
        struct stat st;
        if (::lstat(e.path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            names[e.path().lexically_relative(folder_).string()] = fileOf({st.st_dev, st.st_ino});
    }
    return names;
}

// An open descriptor comes first because it still reads a file whose name is gone. For a file with
// neither descriptor nor name, the answer is the copy that close() or remove() last stored.
std::string CrashDisk::bytesNow(size_t file) {
    for (const auto& [fd, f] : open_)
        if (f == file)
            return sys::whole::readAll(fd);
    for (const auto& [name, f] : namesNow())
        if (f == file)
            return readPath(fs::path(folder_) / name);
    return files_[file].lastSeen;
}

// The old records go first because namesNow() fills files_ and inodes_ again. Call it with no
// descriptors open: an earlier one drops out of both lists, so syncing it would update no durable
// bytes.
void CrashDisk::makeDurable() {
    files_.clear();
    inodes_.clear();
    open_.clear();
    points_.clear();
    durableNames_ = namesNow();
    for (const auto& [name, file] : durableNames_) {
        files_[file].durable = readPath(fs::path(folder_) / name);
        files_[file].shortest = static_cast<int64_t>(files_[file].durable.size());
    }
    descriptors_.clear();
    dead_ = false;
    killAt_ = 0;
}

// Clears a pending kill too, so killAtSync() has to come after setStep().
void CrashDisk::setStep(const std::string& step) {
    step_ = step;
    syncs_ = 0;
    killAt_ = 0;
}

void CrashDisk::point(const std::string& what) {
    CrashPoint p;
    p.label = step_.empty() ? what : step_ + ", " + what;
    p.context = context_;
    p.durableNames = durableNames_;
    p.currentNames = namesNow();
    // The point numbers its files afresh: if its names show model files 4 and 9, they become 0 and
    // 1, and both name maps are rewritten to match. A file with two names is stored once.
    std::map<size_t, size_t> index;  // model file -> the point's
    const auto add = [&](size_t file) {
        const auto [it, added] = index.try_emplace(file, p.files.size());
        if (added)
            p.files.push_back({files_[file].durable, bytesNow(file), files_[file].shortest});
        return it->second;
    };
    for (auto& [name, file] : p.durableNames)
        file = add(file);
    for (auto& [name, file] : p.currentNames)
        file = add(file);
    points_.push_back(std::move(p));
}

// The point is recorded before the kill is decided, so the sync that kills is itself explored.
// killAt_ is an absolute count: with two syncs done, killAtSync(1) sets it to 3, and the third
// sync records its point and returns false.
bool CrashDisk::syncPoint() {
    ++syncs_;
    point("sync " + std::to_string(syncs_));
    if (killAt_ > 0 && syncs_ >= killAt_)
        dead_ = true;
    return !dead_;
}

void CrashDisk::revive() {
    for (const int fd : descriptors_) {
        open_.erase(fd);
        // The base class is called directly: CrashDisk::close() erases from descriptors_, which
        // would invalidate this loop.
        FileIoWrapper::close(fd);
    }
    descriptors_.clear();
    dead_ = false;
    killAt_ = 0;
}

int CrashDisk::open(const std::string& path, sys::OpenMode mode, int& fd) {
    if (dead_)
        return EIO;
    const std::string name = sys::whole::canonicalName(path);
    struct stat st;
    // Asked before the open, which may itself create the file; afterwards a new file could not be
    // told from an old one.
    const bool existed = ::lstat(name.c_str(), &st) == 0;
    if (const int e = FileIoWrapper::open(path, mode, fd))
        return e;
    descriptors_.push_back(fd);
    if (modelled(name) && ::fstat(fd, &st) == 0) {
        const Inode inode{st.st_dev, st.st_ino};
        if (!existed)
            inodes_[inode] = newFile();  // an inode number may come back for a new file
        open_[fd] = fileOf(inode);
    }
    return 0;
}

int CrashDisk::close(int fd) {
    if (const auto it = open_.find(fd); it != open_.end()) {
        files_[it->second].lastSeen = sys::whole::readAll(fd);
        open_.erase(it);
    }
    std::erase(descriptors_, fd);
    return FileIoWrapper::close(fd);
}

int CrashDisk::pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) {
    return dead_ ? EIO : FileIoWrapper::pread(fd, buffer, n, offset, done);
}

int CrashDisk::pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) {
    return dead_ ? EIO : FileIoWrapper::pwrite(fd, buffer, n, offset, done);
}

int CrashDisk::size(int fd, int64_t& length) { return dead_ ? EIO : FileIoWrapper::size(fd, length); }

int CrashDisk::truncate(int fd, int64_t length) {
    if (dead_)
        return EIO;
    // shortest can fall here but not rise; a completed sync resets it. With 1000 durable bytes, a
    // truncation to 200 and writes up to 600, it stays 200, so bytes 200 to 599 later count as
    // changed even where they equal the old ones.
    if (const auto it = open_.find(fd); it != open_.end())
        files_[it->second].shortest = std::min(files_[it->second].shortest, length);
    return FileIoWrapper::truncate(fd, length);
}

int CrashDisk::sync(int fd) {
    std::vector<int> errors;
    return syncAll({fd}, errors);
}

int CrashDisk::syncAll(const std::vector<int>& fds, std::vector<int>& errors) {
    errors.assign(fds.size(), EIO);
    if (dead_ || !syncPoint())
        return EIO;
    for (const int fd : fds)
        if (const auto it = open_.find(fd); it != open_.end()) {
            File& f = files_[it->second];
            f.durable = sys::whole::readAll(fd);
            f.shortest = static_cast<int64_t>(f.durable.size());
        }
    errors.assign(fds.size(), 0);
    return 0;
}

int CrashDisk::reserve(int fd, int64_t offset, int64_t length) {
    return dead_ ? EIO : FileIoWrapper::reserve(fd, offset, length);
}

int CrashDisk::setLock(int fd, sys::LockType type, int64_t start, int64_t length) {
    return dead_ ? EIO : FileIoWrapper::setLock(fd, type, start, length);
}

int CrashDisk::testLock(int fd, sys::LockType type, int64_t start, int64_t length, bool& conflict) {
    return dead_ ? EIO : FileIoWrapper::testLock(fd, type, start, length, conflict);
}

int CrashDisk::rename(const std::string& from, const std::string& to, sys::RenameMode mode) {
    return dead_ ? EIO : FileIoWrapper::rename(from, to, mode);
}

int CrashDisk::link(const std::string& from, const std::string& to) {
    return dead_ ? EIO : FileIoWrapper::link(from, to);
}

int CrashDisk::remove(const std::string& path) {
    if (dead_)
        return EIO;
    const std::string name = sys::whole::canonicalName(path);
    struct stat st;
    if (modelled(name) && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        const size_t file = fileOf({st.st_dev, st.st_ino});
        files_[file].lastSeen = readPath(name);
        // The inode is forgotten once its last name goes and no descriptor holds it, because the
        // system may then give the number to a new file, which would inherit this one's durable
        // bytes. While the file is open its number cannot be reused.
        if (st.st_nlink <= 1 && std::none_of(open_.begin(), open_.end(), [&](const auto& o) { return o.second == file; }))
            inodes_.erase({st.st_dev, st.st_ino});
    }
    return FileIoWrapper::remove(path);
}

int CrashDisk::syncFolder(const std::string& folder) {
    if (dead_ || !syncPoint())
        return EIO;
    // The names in that folder only: each folder's entries reach the disk
    // with its own sync.
    const std::string synced = sys::whole::canonicalFolder(folder);
    if (synced != folder_ && !modelled(synced))
        return 0;
    // Names directly in the folder have an empty parent path, so the folder itself maps to an
    // empty path. Syncing "sub" after sub/a was renamed to sub/b erases sub/a and adds sub/b, and
    // leaves names elsewhere as they were.
    const fs::path within = synced == folder_ ? fs::path() : fs::path(synced).lexically_relative(folder_);
    std::erase_if(durableNames_, [&](const auto& n) { return fs::path(n.first).parent_path() == within; });
    for (const auto& [name, file] : namesNow())
        if (fs::path(name).parent_path() == within)
            durableNames_[name] = file;
    return 0;
}

// ---- The states of a point ----

CrashStates::CrashStates(const CrashPoint& point) : point_(point) {
    std::map<std::string, std::pair<int, int>> names;  // name -> durable, current file (-1: none)
    for (const auto& [name, file] : point.durableNames)
        names[name] = {static_cast<int>(file), -1};
    for (const auto& [name, file] : point.currentNames) {
        auto [it, added] = names.try_emplace(name, -1, -1);
        it->second.second = static_cast<int>(file);
    }
    std::vector<bool> shown(point.files.size(), false);
    for (const auto& [name, files] : names) {
        if (files.first != files.second)
            units_.push_back({Kind::Name, name});
        for (const int f : {files.first, files.second})
            if (f >= 0)
                shown[static_cast<size_t>(f)] = true;
    }
    for (size_t f = 0; f < point.files.size(); ++f) {
        if (!shown[f])
            continue;
        const PointFile& file = point.files[f];
        const int64_t durableLength = static_cast<int64_t>(file.durable.size());
        const int64_t currentLength = static_cast<int64_t>(file.current.size());
        // From base on, a byte counts as different whatever it is, because it was truncated away
        // or not there at the sync. Testing p >= base first also keeps the index inside durable.
        // With 1000 durable bytes, shortest 200 and 600 current, sectors 0 and 1 both differ and a
        // truncation unit is added.
        const int64_t base = std::min(durableLength, file.shortest);
        if (file.shortest < durableLength)
            units_.push_back({Kind::Truncation, {}, f});
        for (int64_t s = 0; s * kSector < currentLength; ++s) {
            bool differs = false;
            for (int64_t p = s * kSector; p < std::min(currentLength, (s + 1) * kSector) && !differs; ++p)
                differs = p >= base || file.durable[static_cast<size_t>(p)] != file.current[static_cast<size_t>(p)];
            if (differs) {
                sectors_.push_back(static_cast<int>(units_.size()));
                units_.push_back({Kind::Sector, {}, f, s});
            }
        }
    }
}

// The n units, kept or lost, give 2^n whole states. A torn sector adds two cuts times the choices
// of the other n - 1 units: three units, two of them sectors, make 8 + 2 * 2 * 4 = 24. The bound
// of 56 keeps the sum from overflowing.
uint64_t CrashStates::size() const {
    const size_t n = units_.size();
    if (n >= 56)
        return uint64_t{1} << 62;
    const uint64_t whole = uint64_t{1} << n;
    return whole + (n > 0 ? sectors_.size() * 2 * (whole / 2) : 0);
}

// Indices below 2^n hold one bit per unit; higher ones encode sector, cut and the other units'
// bits. With three units, of which 1 and 2 are sectors, i = 17 gives j = 9, variant 2 and rest 1:
// unit 2 is torn with cut 0, unit 0 kept, unit 1 lost. i must be below an unsaturated size().
CrashStates::Choice CrashStates::at(uint64_t i) const {
    const size_t n = units_.size();
    Choice c;
    c.kept.assign(n, false);
    const uint64_t whole = uint64_t{1} << n;
    if (i < whole) {
        for (size_t u = 0; u < n; ++u)
            c.kept[u] = (i >> u) & 1;
        return c;
    }
    const uint64_t j = i - whole, half = whole / 2;
    const uint64_t variant = j / half, rest = j % half;
    c.torn = sectors_[variant / 2];
    c.cut = static_cast<int>(variant % 2);
    for (size_t u = 0, bit = 0; u < n; ++u)
        if (static_cast<int>(u) != c.torn)
            c.kept[u] = (rest >> bit++) & 1;
    return c;
}

// Both halves of the list have the same length and start with the uniform state, all old and then
// all new; exploreCrashStates() relies on that order to find them.
std::vector<CrashStates::Choice> CrashStates::edges() const {
    const size_t n = units_.size();
    std::vector<Choice> out;
    for (const bool all : {false, true}) {
        out.push_back({std::vector<bool>(n, all)});
        for (size_t u = 0; u < n; ++u) {
            Choice c{std::vector<bool>(n, all)};
            c.kept[u] = !all;
            out.push_back(c);
        }
        for (const int s : sectors_)
            for (const int cut : {0, 1}) {
                Choice c{std::vector<bool>(n, all), s, cut};
                out.push_back(c);
            }
    }
    return out;
}

CrashStates::Choice CrashStates::random(std::mt19937_64& rng) const {
    Choice c;
    for (size_t u = 0; u < units_.size(); ++u)
        c.kept.push_back(rng() & 1);
    if (!sectors_.empty() && (rng() & 1)) {
        c.torn = sectors_[rng() % sectors_.size()];
        c.cut = static_cast<int>(rng() & 1);
    }
    return c;
}

std::string CrashStates::bytesOf(size_t f, const Choice& c) const {
    const PointFile& file = point_.files[f];
    bool truncated = false;
    for (size_t u = 0; u < units_.size(); ++u)
        if (units_[u].kind == Kind::Truncation && units_[u].file == f)
            truncated = c.kept[u];
    std::string out = truncated ? file.durable.substr(0, static_cast<size_t>(file.shortest)) : file.durable;
    const int64_t base = static_cast<int64_t>(out.size()), current = static_cast<int64_t>(file.current.size());
    // grown tells whether the new length holds: one sector reaching past base that is lost or torn
    // turns it off. With 1000 durable bytes and 2000 current ones, losing sector 3 leaves the
    // length at 1000 even if sectors 1 and 2 arrived.
    bool grown = current > base;
    out.resize(static_cast<size_t>(std::max(base, current)), '\0');
    for (size_t u = 0; u < units_.size(); ++u) {
        const Unit& unit = units_[u];
        if (unit.kind != Kind::Sector || unit.file != f)
            continue;
        const int64_t from = unit.sector * kSector, to = std::min(current, from + kSector);
        const bool growth = to > base;
        if (static_cast<int>(u) == c.torn) {
            // Compared with this state's starting bytes: where the truncation was lost, the sector
            // may turn out to have no change, and then nothing is copied.
            std::vector<int64_t> changed;
            for (int64_t p = from; p < to; ++p)
                if (p >= base || out[static_cast<size_t>(p)] != file.current[static_cast<size_t>(p)])
                    changed.push_back(p);
            // With changes at bytes 10, 40, 41 and 42, cut 0 ends at 11 and cut 1 at 41, which
            // leaves 41 and 42 old. A single changed byte arrives with cut 0 and is lost with cut
            // 1.
            int64_t end = from;
            if (!changed.empty() && c.cut == 0) {
                end = changed.front();
                while (end < to && (end >= base || out[static_cast<size_t>(end)] != file.current[static_cast<size_t>(end)]))
                    ++end;
            } else if (!changed.empty()) {
                end = changed[changed.size() / 2];
            }
            std::copy(file.current.begin() + from, file.current.begin() + end, out.begin() + from);
            grown = grown && !growth;
        } else if (c.kept[u]) {
            std::copy(file.current.begin() + from, file.current.begin() + to, out.begin() + from);
        } else {
            grown = grown && !growth;
        }
    }
    out.resize(static_cast<size_t>(grown ? current : base));
    return out;
}

void CrashStates::materialise(const Choice& c, const fs::path& folder) const {
    for (const auto& e : fs::directory_iterator(folder))
        fs::remove_all(e.path());
    std::map<std::string, int> names;
    for (const auto& [name, file] : point_.durableNames)
        names[name] = static_cast<int>(file);
    for (size_t u = 0; u < units_.size(); ++u) {
        if (units_[u].kind != Kind::Name || !c.kept[u])
            continue;
        const auto it = point_.currentNames.find(units_[u].name);
        names[units_[u].name] = it == point_.currentNames.end() ? -1 : static_cast<int>(it->second);
    }
    // The folders stay whatever the names: they were made before the start.
    for (const auto* all : {&point_.durableNames, &point_.currentNames})
        for (const auto& [name, file] : *all)
            fs::create_directories((folder / name).parent_path());
    for (const auto& [name, file] : names) {
        if (file < 0)
            continue;
        // A file with two names is written twice, so hard links come back as separate files with
        // equal bytes.
        std::ofstream(folder / name, std::ios::binary) << bytesOf(static_cast<size_t>(file), c);
    }
}

std::string CrashStates::nameOf(size_t file) const {
    for (const auto& [name, f] : point_.currentNames)
        if (f == file)
            return name;
    for (const auto& [name, f] : point_.durableNames)
        if (f == file)
            return name + " (removed)";
    return "?";
}

std::string CrashStates::describe(const Choice& c) const {
    std::map<std::string, std::vector<std::string>> files;  // by name: what reached the disk
    std::vector<std::string> names;
    for (size_t u = 0; u < units_.size(); ++u) {
        const Unit& unit = units_[u];
        if (unit.kind == Kind::Name) {
            names.push_back("name " + unit.name + (c.kept[u] ? " as now" : " as at the folder's sync"));
            continue;
        }
        // Units of one file are gathered under its name, as in "a: truncation lost, sector 0 new;
        // name a as now". torn is tested before kept, whose bit means nothing for a torn sector.
        std::vector<std::string>& what = files[nameOf(unit.file)];
        if (unit.kind == Kind::Truncation)
            what.push_back(c.kept[u] ? "truncation on the disk" : "truncation lost");
        else if (static_cast<int>(u) == c.torn)
            what.push_back("sector " + std::to_string(unit.sector) + " cut " +
                           (c.cut == 0 ? "after its first changed run" : "at the middle of its changes"));
        else
            what.push_back("sector " + std::to_string(unit.sector) + (c.kept[u] ? " new" : " old"));
    }
    std::string out;
    for (const auto& [name, what] : files) {
        out += (out.empty() ? "" : "; ") + name + ":";
        for (size_t i = 0; i < what.size(); ++i)
            out += (i ? ", " : " ") + what[i];
    }
    for (const std::string& n : names)
        out += (out.empty() ? "" : "; ") + n;
    return out.empty() ? "nothing changed since the syncs" : out;
}

}  // namespace testing_support

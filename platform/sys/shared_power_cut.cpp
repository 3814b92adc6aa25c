/*
 * Simulates a power cut for file code that runs in several processes. A model folder holds each
 * known file's durable bytes, the names that would outlive the cut, and a shared page that tells
 * whether the power is on. SharedPowerCutFileIo puts its calls through gate(), which counts them
 * and can turn the power off at a chosen one; a successful sync copies bytes into the model, and a
 * folder sync records names. SharedDisk arms the model from the real files, and cut() later sets
 * those files back to their durable state and arms again. The state file is loaded and saved under
 * one lock shared by the processes.
 */
#include "platform/sys/shared_power_cut.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <system_error>

#include "platform/sys/whole_files.h"

namespace sys {
namespace {

namespace fs = std::filesystem;
using Inode = std::pair<dev_t, ino_t>;

// Reads errno, so it must directly follow the call that failed.
[[noreturn]] void fail(const std::string& what, const std::string& name) {
    throw std::system_error(errno, std::generic_category(), what + " " + name);
}

// What the model keeps between calls, in its "state" file.
struct State {
    std::vector<std::string> roots;
    // Ids are not reused while the model stays armed; arming starts again at 1 with the old bytes
    // removed.
    long next = 1;
    std::map<Inode, long> inodes;        // live files the model knows
    // Several names may lead to one id: these are hard links, and cut() links them again.
    std::map<std::string, long> names;   // durable name -> file
    // The mode seen when the file became known; a later change of mode is not followed.
    std::map<long, mode_t> modes;

    // Both sides must be canonical paths. With the root "/a/b", "/a/b/x" is under it, while
    // "/a/bc" and "/a/b" itself are not.
    bool underRoot(const std::string& path) const {
        return std::any_of(roots.begin(), roots.end(), [&](const std::string& root) {
            return path.size() > root.size() && path.compare(0, root.size(), root) == 0 && path[root.size()] == '/';
        });
    }
    // Finds the id of a file or gives it the next one. A new id exists in this State alone until
    // the caller saves it.
    long idOf(const struct stat& st) {
        const auto [it, added] = inodes.try_emplace({st.st_dev, st.st_ino}, next);
        if (added) {
            modes[next] = st.st_mode & 07777;
            ++next;
        }
        return it->second;
    }
};

// The model folder as one process uses it: its own lock description (a
// forked child must not share its parent's), the mapped power page, the
// state and the durable bytes.
class Model {
public:
    explicit Model(const std::string& folder) : folder_(folder) {
        lock_ = ::open((folder + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (lock_ < 0)
            fail("open", folder + "/lock");
        const int fd = ::open((folder + "/power").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        // A new page is all zeros, which powered() reads as on. For a page another process already
        // set up, ftruncate() to the same size changes nothing.
        if (fd < 0 || ::ftruncate(fd, SharedDisk::kPageSize) != 0)
            fail("open", folder + "/power");
        // The mapping is shared, so a cut in one process is seen by the others at their next call;
        // it outlives the descriptor closed below.
        void* page = ::mmap(nullptr, SharedDisk::kPageSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        ::close(fd);
        if (page == MAP_FAILED)
            fail("map", folder + "/power");
        page_ = static_cast<int32_t*>(page);
    }
    ~Model() {
        ::munmap(page_, SharedDisk::kPageSize);
        ::close(lock_);
    }
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    bool powered() const { return __atomic_load_n(&page_[0], __ATOMIC_SEQ_CST) == 0; }
    void setPower(bool on, int pages) {
        // The page count is stored before the switch, so whoever sees the power off also finds the
        // count that belongs to it.
        __atomic_store_n(&page_[1], pages, __ATOMIC_SEQ_CST);
        __atomic_store_n(&page_[0], on ? 0 : 1, __ATOMIC_SEQ_CST);
    }
    int pages() const { return __atomic_load_n(&page_[1], __ATOMIC_SEQ_CST); }

    // The model's one lock, across processes.
    class Locked {
    public:
        // Must not be nested in one process: the lock belongs to the open file description, so an
        // inner Locked would be granted at once and its end would release the outer one too.
        explicit Locked(Model& m) : m_(m) { m_.lockRange(F_WRLCK); }
        ~Locked() { m_.lockRange(F_UNLCK); }
        Locked(const Locked&) = delete;
        Locked& operator=(const Locked&) = delete;

    private:
        Model& m_;
    };

    // Reads one record a line, the kind first. Without a state file the result is an empty State.
    State load() const {
        State s;
        std::ifstream in(folder_ + "/state");
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string kind;
            words >> kind;
            // Takes the remainder of the line, so a path with spaces stays whole; that is why the
            // path comes last in its record.
            auto rest = [&] {
                std::string r;
                std::getline(words >> std::ws, r);
                return r;
            };
            if (kind == "root") {
                s.roots.push_back(rest());
            } else if (kind == "next") {
                words >> s.next;
            } else if (kind == "inode") {
                dev_t dev;
                ino_t ino;
                long id;
                words >> dev >> ino >> id;
                s.inodes[{dev, ino}] = id;
            } else if (kind == "name") {
                long id;
                words >> id;
                s.names[rest()] = id;
            } else if (kind == "mode") {
                long id;
                unsigned mode;
                // Modes are kept in decimal: 0600 stands in the file as 384.
                words >> id >> mode;
                s.modes[id] = mode;
            }
        }
        return s;
    }
    // Rewrites the whole state, so the caller must hold the lock from load() to here, or another
    // process's changes would be lost.
    void save(const State& s) const {
        std::ostringstream out;
        for (const std::string& root : s.roots)
            out << "root " << root << '\n';
        out << "next " << s.next << '\n';
        for (const auto& [inode, id] : s.inodes)
            out << "inode " << inode.first << ' ' << inode.second << ' ' << id << '\n';
        for (const auto& [name, id] : s.names)
            out << "name " << id << ' ' << name << '\n';
        for (const auto& [id, mode] : s.modes)
            out << "mode " << id << ' ' << mode << '\n';
        replace("state", out.str());
    }
    // A file whose name is durable but whose bytes were not synced has no bytes file; it counts as
    // empty, and cut() leaves it so.
    std::string bytesOf(long id) const {
        const std::string name = folder_ + "/f" + std::to_string(id);
        return ::access(name.c_str(), F_OK) == 0 ? whole::readName(name) : std::string();
    }
    void setBytes(long id, const std::string& bytes) const { replace("f" + std::to_string(id), bytes); }
    // Matches the bytes files by their first letter; "lock", "power" and "state" stay, so a new
    // file beside them must not start with 'f'.
    void clear() const {
        for (const auto& e : fs::directory_iterator(folder_))
            if (e.path().filename().string().front() == 'f')
                fs::remove(e.path());
    }

private:
    void lockRange(short type) {
        // The kernel wants l_pid to be 0 for these locks, which the empty initializer provides.
        struct flock l = {};
        l.l_type = type;
        l.l_whence = SEEK_SET;
        l.l_len = 1;
        while (::fcntl(lock_, F_OFD_SETLKW, &l) != 0)
            if (errno != EINTR)
                fail("lock", folder_ + "/lock");
    }
    // Whole, so a reader never meets half of it.
    void replace(const std::string& name, const std::string& bytes) const {
        // The temporary name is fixed, so two writers at once would spoil each other's file;
        // callers hold the model's lock.
        const std::string path = folder_ + "/" + name, tmp = path + ".tmp";
        whole::writeName(tmp, bytes, O_CREAT | O_TRUNC, 0600);
        if (::rename(tmp.c_str(), path.c_str()) != 0)
            fail("rename", path);
    }

    std::string folder_;
    int lock_ = -1;
    int32_t* page_ = nullptr;
};

// The process's model: opened again in a forked child.
Model& modelOf(const std::string& folder) {
    // A forked child inherits this map with its parent's pid in it; the difference makes it open a
    // model of its own at first use.
    static std::map<std::string, std::pair<pid_t, std::unique_ptr<Model>>> models;
    auto& [pid, model] = models[folder];
    if (!model || pid != ::getpid()) {
        model.release();  // the parent's mapping and descriptor stay the parent's
        model = std::make_unique<Model>(folder);
        pid = ::getpid();
    }
    return *model;
}

// Every regular file under the root, the model folder left out.
std::vector<std::string> filesUnder(const std::string& root, const std::string& skip) {
    std::vector<std::string> out;
    std::error_code ec;
    // With the error code a missing root gives an empty list instead of an exception.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (it->path().string() == skip) {
            it.disable_recursion_pending();
            continue;
        }
        // is_regular_file() follows links, so links are sorted out first.
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        out.push_back(it->path().string());
    }
    return out;
}

// Takes everything now under the roots as durable and forgets the former state. The caller holds
// the model's lock; taking it here as well would release the caller's.
void armIn(Model& m, const std::vector<std::string>& roots, const std::string& folder) {
    m.clear();
    State s;
    for (const std::string& root : roots)
        s.roots.push_back(whole::canonicalFolder(root));
    for (const std::string& root : s.roots) {
        for (const std::string& name : filesUnder(root, folder)) {
            struct stat st;
            if (::lstat(name.c_str(), &st) != 0)
                continue;
            // Asked before idOf() adds the file, so a file with several names has its bytes stored
            // once.
            const bool known = s.inodes.count({st.st_dev, st.st_ino}) != 0;
            const long id = s.idOf(st);
            s.names[name] = id;
            if (!known)
                m.setBytes(id, whole::readName(name));
        }
    }
    m.save(s);
    // The power comes on last, when the saved state and bytes already fit the files.
    m.setPower(true, 0);
}

// The pages of a file's write-out, each [start, start + kPageSize), that
// differ between what the disk holds and what the file holds now.
std::vector<size_t> changedPages(const std::string& durable, const std::string& now) {
    // For an empty durable file and a new one of two pages and a byte, the result is 0, kPageSize
    // and 2 * kPageSize.
    std::vector<size_t> pages;
    const size_t end = std::max(durable.size(), now.size());
    for (size_t start = 0; start < end; start += SharedDisk::kPageSize) {
        // Past the end a slice is empty, so a page that one side lacks counts as changed, and so
        // does a last page of another length.
        auto slice = [&](const std::string& s) {
            return start < s.size() ? s.substr(start, SharedDisk::kPageSize) : std::string();
        };
        if (slice(durable) != slice(now))
            pages.push_back(start);
    }
    return pages;
}

// The disk after a write-out torn in the page at start: the pages before it
// written, of it the bytes before the middle of what changed, nothing after,
// and the length as it was.
std::string torn(const std::string& durable, const std::string& now, size_t start) {
    size_t first = start, last = start;
    const size_t end = std::min(start + SharedDisk::kPageSize, std::max(durable.size(), now.size()));
    bool any = false;
    for (size_t i = start; i < end; ++i) {
        // -1 stands for "past the end" and differs from every byte, a zero byte included.
        const int a = i < durable.size() ? static_cast<unsigned char>(durable[i]) : -1;
        const int b = i < now.size() ? static_cast<unsigned char>(now[i]) : -1;
        if (a != b) {
            if (!any)
                first = i;
            last = i;
            any = true;
        }
    }
    // The length is the file system's to commit, after the data: a torn
    // write-out leaves the length the disk had.
    const size_t cut = std::min({first + (last - first + 1) / 2, now.size(), durable.size()});
    std::string out = durable;
    std::copy(now.begin(), now.begin() + static_cast<std::ptrdiff_t>(cut), out.begin());
    return out;
}

// The disk after a write-out of which only the kept pages (of changed,
// numbered from first) arrived.
std::string kept(const std::string& durable, const std::string& now, const std::vector<size_t>& changed,
                 int first, const std::vector<int>& keep) {
    std::string out = durable;
    // Stays true when no changed page is missing. With first 3 and two changed pages, their
    // numbers are 3 and 4; keeping just 4 writes the second and clears this.
    bool all = true;
    for (size_t i = 0; i < changed.size(); ++i) {
        if (std::find(keep.begin(), keep.end(), first + static_cast<int>(i)) == keep.end()) {
            all = false;
            continue;
        }
        const size_t start = changed[i];
        // Bounded by the durable length too, so a page that lies past the old end does not arrive.
        const size_t end = std::min({start + SharedDisk::kPageSize, now.size(), durable.size()});
        if (start < end)
            std::copy(now.begin() + static_cast<std::ptrdiff_t>(start), now.begin() + static_cast<std::ptrdiff_t>(end),
                      out.begin() + static_cast<std::ptrdiff_t>(start));
    }
    // When every page arrived the new length counts as well; otherwise the old length stays.
    return all ? now : out;
}

}  // namespace

SharedDisk::SharedDisk(std::string folder) : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    folder_ = whole::canonicalFolder(folder_);
    // Opens the model now, so an unusable folder shows up here. A folder already in use is joined
    // as it is, its power and state untouched.
    modelOf(folder_);
}

void SharedDisk::arm(const std::vector<std::string>& roots) {
    Model& m = modelOf(folder_);
    Model::Locked locked(m);
    armIn(m, roots, folder_);
}

// Cuts between calls: no write-out is in flight, so the durable bytes stay those of the last
// syncs.
void SharedDisk::powerOff() {
    Model& m = modelOf(folder_);
    Model::Locked locked(m);
    m.setPower(false, 0);
}

bool SharedDisk::powered() const { return modelOf(folder_).powered(); }

// The number of changed pages in the write-out the power went at, and 0 for a cut at another call.
// Read it before cut(), which arms again and sets it to 0.
int SharedDisk::pagesAtCut() const { return modelOf(folder_).pages(); }

// Puts the real files back to what the model calls durable: names that are not durable go first,
// then each file gets its bytes, mode and further names, and the model is armed again.
void SharedDisk::cut() {
    Model& m = modelOf(folder_);
    Model::Locked locked(m);
    const State s = m.load();
    // Names made since their folder's last sync go; a name that holds
    // another file than its durable one is made again.
    std::map<long, std::vector<std::string>> namesOf;
    // Grouped by file, so that hard links are written once and then linked.
    for (const auto& [name, id] : s.names)
        namesOf[id].push_back(name);
    for (const std::string& root : s.roots)
        for (const std::string& name : filesUnder(root, folder_))
            if (!s.names.count(name) && ::unlink(name.c_str()) != 0)
                fail("remove", name);
    for (const auto& [id, names] : namesOf) {
        const std::string bytes = m.bytesOf(id);
        const std::string& first = names.front();
        struct stat st;
        // An existing name is overwritten in place, whatever file it leads to now; a missing one
        // is made again, with its folder if that is gone too.
        if (::lstat(first.c_str(), &st) == 0) {
            whole::writeName(first, bytes, O_TRUNC, 0);
            ::chmod(first.c_str(), s.modes.count(id) ? s.modes.at(id) : 0600);
        } else {
            fs::create_directories(fs::path(first).parent_path());
            whole::writeName(first, bytes, O_CREAT | O_EXCL, s.modes.count(id) ? s.modes.at(id) : 0600);
        }
        // The first name's inode shows which of the other names already lead to the same file.
        struct stat kept;
        ::lstat(first.c_str(), &kept);
        for (size_t i = 1; i < names.size(); ++i) {
            struct stat other;
            if (::lstat(names[i].c_str(), &other) == 0) {
                // Already a link to the restored file; unlinking it would gain nothing.
                if (other.st_dev == kept.st_dev && other.st_ino == kept.st_ino)
                    continue;
                if (::unlink(names[i].c_str()) != 0)
                    fail("remove", names[i]);
            }
            if (::link(first.c_str(), names[i].c_str()) != 0)
                fail("link", names[i]);
        }
    }
    // The restored files are the new starting point. Some have new inode numbers, so the ids are
    // built afresh; this also turns the power on.
    armIn(m, s.roots, folder_);
}

// The model folder is made canonical so that modelOf() finds the entry SharedDisk uses, and
// syncFolder() can tell the folder by comparing paths.
SharedPowerCutFileIo::SharedPowerCutFileIo(FileIo& inner, const std::string& modelFolder, PowerGone gone)
    : FileIoWrapper(inner), model_(whole::canonicalFolder(modelFolder)), gone_(gone) {}

SharedPowerCutFileIo::~SharedPowerCutFileIo() = default;

// nth counts from 1, and 0 or less means no cut. counted_ keeps running, so calls counted earlier
// belong to nth. tornPage counts changed pages from 0 across the files of one sync; below 0 none
// of them arrives.
void SharedPowerCutFileIo::powerOffAt(int nth, CutCount count, int tornPage) {
    nth_ = nth;
    count_ = count;
    tornPage_ = tornPage;
    keeps_ = false;
    keptPages_.clear();
}

void SharedPowerCutFileIo::powerOffKeeping(int nth, CutCount count, std::vector<int> keptPages) {
    // Comes first because it clears the list of kept pages.
    powerOffAt(nth, count);
    keeps_ = true;
    keptPages_ = std::move(keptPages);
}

// _exit() runs no destructors and flushes nothing, like a process that loses its power. A model
// lock still held goes when the kernel closes the descriptor.
int SharedPowerCutFileIo::stopped() {
    if (gone_ == PowerGone::Exit)
        _exit(kPowerGoneExit);
    return EIO;
}

// Returns 0 when the call may go on, otherwise the error to hand back. The fds matter for a sync
// alone, to work out which of its pages reached the disk.
int SharedPowerCutFileIo::gate(FileCall call, bool creates, const std::vector<int>& fds) {
    Model& m = modelOf(model_);
    if (!m.powered())
        return stopped();
    // The calls that alter files, names or what is durable; an open counts when it makes a file.
    const bool change = creates || call == FileCall::Write || call == FileCall::Truncate ||
                        call == FileCall::Reserve || call == FileCall::Rename || call == FileCall::Link ||
                        call == FileCall::Remove || call == FileCall::Sync || call == FileCall::SyncFolder;
    if (count_ == CutCount::EveryCall || change)
        ++counted_;
    // When changes are counted, a reading call leaves counted_ as it is and may find it equal to
    // nth_; the last test lets such a call pass.
    if (nth_ <= 0 || counted_ != nth_ || (count_ == CutCount::Changes && !change))
        return 0;
    // The power goes at this call; a write-out in flight may reach the
    // disk up to a torn page.
    Model::Locked locked(m);
    // Another process may have cut the power while this one waited for the lock; its bytes and
    // page count must stand.
    if (!m.powered())
        return stopped();
    cutHere_ = true;
    int pages = 0;
    // Calls other than a file sync bring nothing to the disk when the power goes at them.
    if (call == FileCall::Sync) {
        State s = m.load();
        for (const int fd : fds) {
            // Files not opened through this object, or lying outside the roots, are not the
            // model's.
            const auto it = std::find_if(paths_.begin(), paths_.end(), [&](const auto& p) { return p.first == fd; });
            struct stat st;
            if (it == paths_.end() || !s.underRoot(it->second) || ::fstat(fd, &st) != 0)
                continue;
            const long id = s.idOf(st);
            const std::string durable = m.bytesOf(id), now = whole::readAll(fd);
            const std::vector<size_t> changed = changedPages(durable, now);
            // The torn page counted within this file. With tornPage_ 5 and three changed pages in
            // the first file, 5 is past its end and the file arrives whole; the second file gets 5
            // - 3 = 2, its third changed page; later files fall below 0 and keep their old bytes.
            const int at = tornPage_ - pages;
            if (keeps_)
                m.setBytes(id, kept(durable, now, changed, pages, keptPages_));
            else if (tornPage_ >= 0 && at >= static_cast<int>(changed.size()))
                m.setBytes(id, now);  // wholly before the torn page
            else if (tornPage_ >= 0 && at >= 0)
                m.setBytes(id, torn(durable, now, changed[static_cast<size_t>(at)]));
            pages += static_cast<int>(changed.size());
        }
        m.save(s);
    }
    // Last, after the bytes and the state are in place.
    m.setPower(false, pages);
    return stopped();
}

// Makes the files' present bytes durable, after a real sync that succeeded. If the power went
// meanwhile nothing is recorded, and the callers ask powered() again for their result.
void SharedPowerCutFileIo::recordSyncs(const std::vector<int>& fds) {
    Model& m = modelOf(model_);
    Model::Locked locked(m);
    if (!m.powered()) {
        stopped();
        return;
    }
    State s = m.load();
    bool changed = false;
    for (const int fd : fds) {
        const auto it = std::find_if(paths_.begin(), paths_.end(), [&](const auto& p) { return p.first == fd; });
        struct stat st;
        if (it == paths_.end() || !s.underRoot(it->second) || ::fstat(fd, &st) != 0)
            continue;
        // The bytes have files of their own, so the state needs saving just when a file became
        // known here.
        const size_t known = s.inodes.size();
        m.setBytes(s.idOf(st), whole::readAll(fd));
        changed |= s.inodes.size() != known;
    }
    if (changed)
        m.save(s);
}

int SharedPowerCutFileIo::open(const std::string& path, OpenMode mode, int& fd) {
    // Asked before the open, which would make the file and hide the difference.
    const bool creates = mode != OpenMode::OpenExisting && ::access(path.c_str(), F_OK) != 0;
    if (const int e = gate(FileCall::Open, creates))
        return e;
    const int e = FileIoWrapper::open(path, mode, fd);
    // Later syncs get a descriptor alone; this list leads back to the name, which must be
    // canonical for underRoot().
    if (e == 0)
        paths_.emplace_back(fd, whole::canonicalName(path));
    return e;
}

int SharedPowerCutFileIo::close(int fd) {
    // The entry goes first, since the system may give the same number to the next file opened.
    paths_.erase(std::remove_if(paths_.begin(), paths_.end(), [&](const auto& p) { return p.first == fd; }),
                 paths_.end());
    // A file is closed even without power: the descriptor is this process's.
    if (!modelOf(model_).powered() && gone_ == PowerGone::Fail) {
        FileIoWrapper::close(fd);
        return EIO;
    }
    if (const int e = gate(FileCall::Close, false))
        return e;
    return FileIoWrapper::close(fd);
}

int SharedPowerCutFileIo::pread(int fd, void* buffer, size_t n, int64_t offset, size_t& done) {
    // Set before the gate, so a refused call reports no bytes.
    done = 0;
    if (const int e = gate(FileCall::Read, false))
        return e;
    return FileIoWrapper::pread(fd, buffer, n, offset, done);
}

int SharedPowerCutFileIo::pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) {
    done = 0;
    if (const int e = gate(FileCall::Write, false))
        return e;
    return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
}

int SharedPowerCutFileIo::size(int fd, int64_t& length) {
    if (const int e = gate(FileCall::Size, false))
        return e;
    return FileIoWrapper::size(fd, length);
}

int SharedPowerCutFileIo::truncate(int fd, int64_t length) {
    if (const int e = gate(FileCall::Truncate, false))
        return e;
    return FileIoWrapper::truncate(fd, length);
}

int SharedPowerCutFileIo::sync(int fd) {
    if (const int e = gate(FileCall::Sync, false, {fd}))
        return e;
    const int e = FileIoWrapper::sync(fd);
    if (e == 0)
        recordSyncs({fd});
    // Another process may have cut the power since the gate; a sync that was not recorded must not
    // report success.
    return modelOf(model_).powered() ? e : stopped();
}

int SharedPowerCutFileIo::syncAll(const std::vector<int>& fds, std::vector<int>& errors) {
    // The whole group is one counted call, and its changed pages are numbered through the files in
    // the order of fds.
    if (const int e = gate(FileCall::Sync, false, fds)) {
        errors.assign(fds.size(), e);
        return e;
    }
    const int e = FileIoWrapper::syncAll(fds, errors);
    std::vector<int> synced;
    // A file whose own sync failed keeps its former durable bytes.
    for (size_t i = 0; i < fds.size() && i < errors.size(); ++i)
        if (errors[i] == 0)
            synced.push_back(fds[i]);
    recordSyncs(synced);
    if (!modelOf(model_).powered()) {
        errors.assign(fds.size(), EIO);
        return stopped();
    }
    return e;
}

int SharedPowerCutFileIo::reserve(int fd, int64_t offset, int64_t length) {
    if (const int e = gate(FileCall::Reserve, false))
        return e;
    return FileIoWrapper::reserve(fd, offset, length);
}

int SharedPowerCutFileIo::setLock(int fd, LockType type, int64_t start, int64_t length) {
    // Locks die with the power too, but a failing unlock must not keep a
    // record file from closing.
    if (type != LockType::Unlock)
        if (const int e = gate(FileCall::SetLock, false))
            return e;
    return FileIoWrapper::setLock(fd, type, start, length);
}

int SharedPowerCutFileIo::testLock(int fd, LockType type, int64_t start, int64_t length, bool& conflict) {
    if (const int e = gate(FileCall::TestLock, false))
        return e;
    return FileIoWrapper::testLock(fd, type, start, length, conflict);
}

namespace {

// A name change under the model's lock: a file that loses its last name
// here is forgotten, so a new file given its inode number is a new file.
template <class Change>
int changeNames(const std::string& model, const std::vector<std::string>& gone, Change change) {
    Model& m = modelOf(model);
    Model::Locked locked(m);
    State s = m.load();
    // Taken before the change, because afterwards the name no longer leads to the inode.
    std::vector<struct stat> before;
    for (const std::string& path : gone) {
        struct stat st;
        if (s.underRoot(whole::canonicalName(path)) && ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            before.push_back(st);
    }
    const int e = change();
    if (e != 0)
        return e;
    bool changed = false;
    for (const struct stat& st : before) {
        struct stat now;
        // Renaming a file to itself or to another link of it leaves the name in place; such a file
        // is not gone.
        const bool named = std::any_of(gone.begin(), gone.end(), [&](const std::string& p) {
            return ::lstat(p.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino;
        });
        // The link count is the one before the change, so 1 means the name was the last. Just the
        // inode is forgotten: the durable names and bytes stay until the folder is synced, and
        // cut() brings the file back.
        if (st.st_nlink <= 1 && !named)
            changed |= s.inodes.erase({st.st_dev, st.st_ino}) != 0;
    }
    if (changed)
        m.save(s);
    return 0;
}

}  // namespace

int SharedPowerCutFileIo::rename(const std::string& from, const std::string& to, RenameMode mode) {
    if (const int e = gate(FileCall::Rename, false))
        return e;
    // The target's former file is the one that can lose a name; the moved file keeps its inode and
    // so its id.
    return changeNames(model_, {to}, [&] { return FileIoWrapper::rename(from, to, mode); });
}

int SharedPowerCutFileIo::link(const std::string& from, const std::string& to) {
    if (const int e = gate(FileCall::Link, false))
        return e;
    // A link takes no name away, so there is no inode to forget; the new name becomes durable with
    // syncFolder().
    return FileIoWrapper::link(from, to);
}

int SharedPowerCutFileIo::remove(const std::string& path) {
    if (const int e = gate(FileCall::Remove, false))
        return e;
    return changeNames(model_, {path}, [&] { return FileIoWrapper::remove(path); });
}

int SharedPowerCutFileIo::syncFolder(const std::string& folder) {
    if (const int e = gate(FileCall::SyncFolder, false))
        return e;
    const int e = FileIoWrapper::syncFolder(folder);
    if (e != 0)
        return e;
    const std::string synced = whole::canonicalFolder(folder);
    Model& m = modelOf(model_);
    Model::Locked locked(m);
    if (!m.powered())
        return stopped();
    State s = m.load();
    // underRoot() takes paths below a root, so a made-up name inside the folder is tested; this
    // way the root folder itself counts too.
    if (!s.underRoot(synced + "/x"))
        return 0;
    // A folder gone since its sync (a share taken away) cannot be listed: its
    // durable names stay as they were, and the sync is not known to hold.
    std::vector<std::pair<std::string, struct stat>> files;
    std::error_code ec;
    // Lists this folder alone; names in the folders below need a sync of their own.
    for (fs::directory_iterator it(synced, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat st;
        const std::string name = it->path().string();
        if (name != model_ && ::lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            files.emplace_back(name, st);
    }
    if (ec)
        return ec.value();
    // The listing replaces this folder's durable names and no others. After a move from a to b
    // with just b synced, the file has both names after a cut.
    std::erase_if(s.names, [&](const auto& named) { return fs::path(named.first).parent_path() == fs::path(synced); });
    // A file not known yet gets an id here but no bytes, so it comes back empty from a cut unless
    // it is synced as well.
    for (const auto& [name, st] : files)
        s.names[name] = s.idOf(st);
    m.save(s);
    return 0;
}

}  // namespace sys

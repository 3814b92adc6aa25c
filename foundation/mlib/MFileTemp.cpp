// Temporary record files and the stored-record-size probe.
//
// Temporary files live in a folder of the user's own (mode 0700) inside
// $TEMP, $TMPDIR or /tmp, and are created exclusively without following
// symlinks, so nobody else can plant or read them.
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MFile.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/fs.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

std::u16string& tempFolder() { static std::u16string folder; return folder; }

// Enough to find a free name among 9999 unless nearly all are taken.
constexpr int kMaxDraws = 20000;

bool isTempName(const std::string& name) {
    return name.size() == 10 && name.compare(0, 2, "Sc") == 0 && name.compare(6, 4, ".tmp") == 0;
}

// ".Sc<pid>.new": where CreateTemp makes a file before it takes its name.
// The sweep leaves these alone (it could catch one before its lock); one
// left by a crash is removed when a process of the same pid makes its next
// temporary file.
std::u16string StagingName() {
    return u".Sc" + sys::fromUtf8(std::to_string(::getpid())) + u".new";
}

std::string baseFolder() {
    for (const char* var : {"TEMP", "TMPDIR"}) {
        const char* value = std::getenv(var);
        if (value && *value)
            return value;
    }
    return "/tmp";
}

// Deleted only while we hold its exclusive share lock: a live temporary
// file holds that lock itself.
void deleteIfStale(const std::string& path) {
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (io.open(path, sys::OpenMode::OpenExisting, fd) != 0)
        return;
    if (sys::takeShareLock(io, fd, sys::ShareMode::Exclusive) == 0)
        ::unlink(path.c_str());
    io.close(fd);
}

}  // namespace

void SeedRandom() { std::srand(static_cast<unsigned>(std::time(nullptr))); }

void MFile::InitTempFolder() {
    std::string folder = baseFolder();
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    folder += (folder == "/" ? "" : "/");
    folder += "register-" + std::to_string(::geteuid());
    const std::u16string name = sys::fromUtf8(folder);

    if (::mkdir(folder.c_str(), 0700) == 0)
        ::chmod(folder.c_str(), 0700);  // whatever the umask
    else if (errno != EEXIST)
        throw MFileException(sys::fileCauseOf(errno, sys::FileOp::Open), name);
    struct stat st;
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid() ||
        (st.st_mode & 07777) != 0700)
        throw MFileException(kAccessDenied, name);
    tempFolder() = name + u"/";

    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        if (isTempName(entry.path().filename().string()))
            deleteIfStale(entry.path().string());
    }
    SeedRandom();
}

const std::u16string& MFile::GetTempFolder() { return tempFolder(); }

void MFile::MakeTempName(std::u16string& out) {
    if (tempFolder().empty())
        InitTempFolder();
    const std::string folder = sys::toUtf8(tempFolder());
    for (int draw = 0; draw < kMaxDraws; ++draw) {
        // glibc's rand() reaches 2^31 - 1: reduce it to the 15 bits the
        // formula was made for, or the names would leave 1..9999.
        const int k = 1 + (std::rand() % 32768) * 9999 / 32768;
        char name[16];
        std::snprintf(name, sizeof name, "Sc%04d.tmp", k);
        struct stat st;
        if (::lstat((folder + name).c_str(), &st) != 0 && errno == ENOENT) {
            out = sys::fromUtf8(name);
            return;
        }
    }
    throw MFileException(kDirectoryFull, tempFolder());
}

// The file is made and share-locked under a staging name that the stale-file
// sweep of other processes ignores, and only then renamed to its free
// "Sc%04d.tmp" name (never over an existing one). A file under a temporary
// name therefore always holds its lock, and no sweep can delete it between
// its creation and its lock.
void MFile::CreateTemp(int recordSize, int flags, int headerSize) {
    if (open_)
        Close();
    if (tempFolder().empty())
        InitTempFolder();
    const std::u16string staging = tempFolder() + StagingName();
    deleteIfStale(sys::toUtf8(staging));  // left by a crashed process of our pid
    temporary_ = true;
    OpenAs(staging, recordSize, flags, headerSize, sys::OpenMode::CreateNew);
    try {
        for (int draw = 0;; ++draw) {
            if (draw >= kMaxDraws)
                throw MFileException(kDirectoryFull, tempFolder());
            std::u16string name;
            MakeTempName(name);
            const std::u16string target = tempFolder() + name;
            const int e = sys::renameNoReplace(sys::toUtf8(staging), sys::toUtf8(target));
            if (e == 0) {
                path_ = target;
                break;
            }
            if (e != EEXIST)  // taken between the look and the rename: draw again
                throw MFileException(sys::fileCauseOf(e, sys::FileOp::Rename), target);
        }
        Flush();
    } catch (...) {
        Close();  // deletes the staging file or the renamed one
        throw;
    }
}

int MFile::GetStoredRecordSize(const std::u16string& path) {
    try {
        return ReadStoredRecordSize(path);
    } catch (const MFileException&) {
        return 0;
    }
}

int MFile::ReadStoredRecordSize(const std::u16string& path) {
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (const int e = io.open(sys::toUtf8(path), sys::OpenMode::OpenExisting, fd)) {
        if (e == ENOENT)
            return 0;
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Open), path);
    }
    char prefix[kPrefixSize];
    size_t done = 0;
    int cause = 0;
    if (const int e = sys::takeShareLock(io, fd, sys::ShareMode::Shared))
        cause = sys::isLockConflict(e) ? kSharingViolation : sys::fileCauseOf(e, sys::FileOp::Lock);
    else if (const int r = io.pread(fd, prefix, sizeof prefix, 0, done))
        cause = sys::fileCauseOf(r, sys::FileOp::Read);
    io.close(fd);
    if (cause != 0)
        throw MFileException(cause, path);
    return done == sizeof prefix ? GetInt32LE(prefix + 4) : 0;
}

}  // namespace MLib

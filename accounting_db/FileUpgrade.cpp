#include "accounting_db/FileUpgrade.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/mlib/MFile.h"
#include "foundation/mlib/Progress.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace {

using ConversionFailed = FileUpgradeFailed;

std::string Native(const std::u16string& folder, const std::u16string& name) {
    std::u16string path = folder;
    if (!path.empty() && path.back() != u'/' && path.back() != u'\\')
        path += u'/';
    return sys::toUtf8(path + name);
}

std::u16string WithEnding(std::u16string name, std::u16string_view ending) {
    return name.replace(name.size() - 4, 4, ending);
}

// -1 when the path does not exist.
int64_t FileLength(const std::string& path) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) {
        if (errno == ENOENT)
            return -1;
        throw ConversionFailed("status of " + path);
    }
    return st.st_size;
}

std::vector<char> ReadBytes(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        throw ConversionFailed("open " + path);
    std::vector<char> bytes;
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            ::close(fd);
            throw ConversionFailed("read " + path);
        }
        if (got == 0)
            break;
        bytes.insert(bytes.end(), buffer, buffer + got);
    }
    ::close(fd);
    return bytes;
}

// A new file that holds the bytes and is on the disk; nothing is left behind
// when it cannot be made whole.
void WriteNewFile(const std::string& path, const std::vector<char>& bytes) {
    sys::FileIo& io = sys::currentFileIo();
    int fd = -1;
    if (io.open(path, sys::OpenMode::CreateNew, fd) != 0)
        throw ConversionFailed("create " + path);
    size_t done = 0;
    bool ok = io.pwrite(fd, bytes.data(), bytes.size(), 0, done) == 0 && io.sync(fd) == 0;
    ok = io.close(fd) == 0 && ok;
    if (!ok) {
        io.remove(path);
        throw ConversionFailed("write " + path);
    }
}

void CloseQuietly(MLib::MFile& file) noexcept {
    try {
        file.Close(false);
    } catch (...) {
        // Nothing was written through the old file; the others stay open
        // only after a failure, which is reported already.
    }
}

class Conversion {
public:
    Conversion(const FileUpgrade& upgrade, ProgressWindow* progress) : u_(upgrade), progress_(progress) {
        datPath_ = Native(u_.folder, u_.name);
        newPath_ = Native(u_.folder, WithEnding(u_.name, u".new"));
        oldPath_ = Native(u_.folder, WithEnding(u_.name, u".old"));
    }

    ~Conversion() {
        CloseQuietly(newFile_);
        CloseQuietly(oldFile_);
        if (newMade_)
            sys::currentFileIo().remove(newPath_);
        if (oldLinked_)
            sys::currentFileIo().remove(oldPath_);
    }

    bool Run() {
        const int64_t length = FileLength(datPath_);
        if (length <= 0)
            return true;
        const int stored = MLib::MFile::GetStoredRecordSize(sys::fromUtf8(datPath_));
        if (stored == u_.newSize)
            return true;
        if (stored != u_.oldSize)
            throw ConversionFailed("record size");

        // Held exclusively to the end: nobody may add a record meanwhile.
        oldFile_.OpenPath(sys::fromUtf8(datPath_), u_.oldSize, MLib::MFile::kHeaderMode, 0);
        const std::vector<char> records = ReadOldRecords();
        std::vector<char> header = u_.header ? u_.header() : std::vector<char>();
        header.resize(static_cast<size_t>(u_.newHeaderSize));
        BuildNewFile(records, header);
        VerifyNewFile(records, header);
        KeepOldFile();
        sys::FileIo& io = sys::currentFileIo();
        if (io.rename(newPath_, datPath_, sys::RenameMode::Replace) != 0)
            throw ConversionFailed("rename " + newPath_);
        newMade_ = false;
        oldLinked_ = false;
        // Done only once the new name is on the disk; else the old file goes
        // back under its name, so a power cut cannot bring back an old file
        // that was reported converted.
        const std::string folder = sys::toUtf8(u_.folder);
        if (io.syncFolder(folder) != 0) {
            io.rename(oldPath_, datPath_, sys::RenameMode::Replace);
            throw ConversionFailed("sync " + folder);
        }
        return true;
    }

private:
    // The new records one after another.
    std::vector<char> ReadOldRecords() {
        const int n = oldFile_.GetRecordCount();
        const size_t size = static_cast<size_t>(u_.newSize);
        std::vector<char> records(size * static_cast<size_t>(n), 0);
        std::vector<char> old(static_cast<size_t>(u_.oldSize));
        double next = progress_->SetRange(n);
        for (int i = 1; i <= n; ++i) {
            std::fill(old.begin(), old.end(), 0);  // a record cut short by the file's end reads as zeros past the cut
            oldFile_.ReadRecord(old.data(), i);
            u_.convert(old.data(), records.data() + size * static_cast<size_t>(i - 1));
            if (i >= next)
                next = progress_->Step();
        }
        return records;
    }

    int Count(const std::vector<char>& records) const { return static_cast<int>(records.size() / u_.newSize); }

    void OpenNewFile() {
        newFile_.OpenPath(sys::fromUtf8(newPath_), u_.newSize, MLib::MFile::kHeaderMode, u_.newHeaderSize);
    }

    void BuildNewFile(const std::vector<char>& records, const std::vector<char>& header) {
        // A leftover of an interrupted run is never the only copy of anything.
        if (const int e = sys::currentFileIo().remove(newPath_); e != 0 && e != ENOENT)
            throw ConversionFailed("remove " + newPath_);
        int fd = -1;
        if (sys::currentFileIo().open(newPath_, sys::OpenMode::CreateNew, fd) != 0)
            throw ConversionFailed("create " + newPath_);
        newMade_ = true;
        sys::currentFileIo().close(fd);
        // Whoever could use the old file can use the new one.
        struct stat st;
        if (::stat(datPath_.c_str(), &st) != 0 || ::chmod(newPath_.c_str(), st.st_mode & 07777) != 0)
            throw ConversionFailed("mode of " + newPath_);

        OpenNewFile();
        if (!header.empty())
            newFile_.WriteHeader(header.data());
        const size_t size = static_cast<size_t>(u_.newSize);
        for (int i = 0; i < Count(records); ++i)
            newFile_.WriteRecord(records.data() + size * static_cast<size_t>(i), i + 1);
        newFile_.Close(false);  // flushed to the disk
    }

    void VerifyNewFile(const std::vector<char>& records, const std::vector<char>& header) {
        OpenNewFile();
        const int n = Count(records);
        if (newFile_.GetRecordCount() != n || newFile_.GetHeaderSize() != u_.newHeaderSize)
            throw ConversionFailed("verify " + newPath_);
        if (!header.empty()) {
            std::vector<char> stored(header.size());
            newFile_.ReadHeader(stored.data());
            if (stored != header)
                throw ConversionFailed("verify " + newPath_);
        }
        const size_t size = static_cast<size_t>(u_.newSize);
        std::vector<char> back(size);
        for (int i = 0; i < n; ++i) {
            newFile_.ReadRecord(back.data(), i + 1);
            if (std::memcmp(back.data(), records.data() + size * static_cast<size_t>(i), size) != 0)
                throw ConversionFailed("verify " + newPath_);
        }
        newFile_.Close(false);
        const int64_t want = MLib::MFile::kPrefixSize + u_.newHeaderSize + int64_t{u_.newSize} * n;
        if (FileLength(newPath_) != want)
            throw ConversionFailed("verify " + newPath_);
    }

    // The old file under ".old" without ever replacing one: only a leftover
    // identical to it (a run stopped before its rename) is taken as it is.
    void KeepOldFile() {
        const int e = sys::currentFileIo().link(datPath_, oldPath_);
        if (e == 0) {
            oldLinked_ = true;
            return;
        }
        if (e == EEXIST) {
            if (ReadBytes(oldPath_) != ReadBytes(datPath_))
                throw ConversionFailed("a different " + oldPath_ + " exists");
            return;
        }
        if (e != EPERM && e != EOPNOTSUPP && e != ENOSYS && e != EMLINK && e != EXDEV)
            throw ConversionFailed("link " + oldPath_);
        WriteNewFile(oldPath_, ReadBytes(datPath_));
        oldLinked_ = true;
    }

    const FileUpgrade& u_;
    ProgressWindow* progress_;
    std::string datPath_, newPath_, oldPath_;
    MLib::MFile oldFile_, newFile_;
    bool newMade_ = false;
    bool oldLinked_ = false;
};

}  // namespace

bool RunFileUpgrade(const FileUpgrade& upgrade, ProgressWindow* progress) {
    Conversion conversion(upgrade, progress);
    return conversion.Run();
}

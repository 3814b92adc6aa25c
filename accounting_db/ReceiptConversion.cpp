#include "accounting_db/ReceiptConversion.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/NumberedName.h"
#include "foundation/mlib/Progress.h"
#include "foundation/recset/DataLocation.h"
#include "platform/sys/file_io.h"
#include "platform/sys/msgbox.h"
#include "platform/sys/utf.h"

namespace {

constexpr int kOldSize = sizeof(TROBHDR_OLD);
constexpr int kNewSize = sizeof(TROBHDR);
constexpr int kCounterSize = 4;

struct ConversionFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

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
    Conversion(const std::u16string& folder, int number, ProgressWindow* progress)
        : folder_(folder), progress_(progress) {
        name_ = MLib::MakeNumberedName(u"TrRacXX.dat", number);
        datPath_ = Native(folder, name_);
        newName_ = WithEnding(name_, u".new");
        newPath_ = Native(folder, newName_);
        oldPath_ = Native(folder, WithEnding(name_, u".old"));
        counterPath_ = Native(folder, u"KontRac.dat");
    }

    ~Conversion() {
        CloseQuietly(newFile_);
        CloseQuietly(counterFile_);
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
        if (stored == kNewSize)
            return true;
        if (stored != kOldSize)
            throw ConversionFailed("record size");

        // Held exclusively to the end: nobody may add a receipt meanwhile.
        oldFile_.OpenPath(sys::fromUtf8(datPath_), kOldSize, MLib::MFile::kHeaderMode, 0);
        const std::vector<TROBHDR> records = ReadOldRecords();
        const int32_t counter = ReadCounter();
        BuildNewFile(records, counter);
        VerifyNewFile(records, counter);
        KeepOldFile();
        sys::FileIo& io = sys::currentFileIo();
        if (io.rename(newPath_, datPath_, sys::RenameMode::Replace) != 0)
            throw ConversionFailed("rename " + newPath_);
        newMade_ = false;
        oldLinked_ = false;
        // Done only once the new name is on the disk; else the old file goes
        // back under its name, so a power cut cannot bring back an old file
        // that was reported converted.
        const std::string folder = sys::toUtf8(folder_);
        if (io.syncFolder(folder) != 0) {
            io.rename(oldPath_, datPath_, sys::RenameMode::Replace);
            throw ConversionFailed("sync " + folder);
        }
        return true;
    }

private:
    std::vector<TROBHDR> ReadOldRecords() {
        const int n = oldFile_.GetRecordCount();
        std::vector<TROBHDR> records;
        records.reserve(static_cast<size_t>(n));
        double next = progress_->SetRange(n);
        for (int i = 1; i <= n; ++i) {
            TROBHDR_OLD old{};  // a record cut short by the file's end reads as zeros past the cut
            oldFile_.ReadRecord(&old, i);
            records.push_back(ConvertOldReceipt(old));
            if (i >= next)
                next = progress_->Step();
        }
        return records;
    }

    int32_t ReadCounter() {
        if (FileLength(counterPath_) < 0)
            return 0;
        counterFile_.OpenPath(sys::fromUtf8(counterPath_), kCounterSize, 0, 0);
        int32_t counter = 0;
        if (counterFile_.GetRecordCount() >= 1)
            counterFile_.ReadRecord(&counter, 1);
        counterFile_.Close(false);
        return counter;
    }

    void BuildNewFile(const std::vector<TROBHDR>& records, int32_t counter) {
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

        newFile_.OpenPath(sys::fromUtf8(newPath_), kNewSize, MLib::MFile::kHeaderMode, sizeof counter);
        newFile_.WriteHeader(&counter);
        for (size_t i = 0; i < records.size(); ++i)
            newFile_.WriteRecord(&records[i], static_cast<int>(i + 1));
        newFile_.Close(false);  // flushed to the disk
    }

    void VerifyNewFile(const std::vector<TROBHDR>& records, int32_t counter) {
        newFile_.OpenPath(sys::fromUtf8(newPath_), kNewSize, MLib::MFile::kHeaderMode, sizeof counter);
        if (newFile_.GetRecordCount() != static_cast<int>(records.size()) || newFile_.GetHeaderSize() != kCounterSize)
            throw ConversionFailed("verify " + newPath_);
        int32_t stored = 0;
        newFile_.ReadHeader(&stored);
        if (stored != counter)
            throw ConversionFailed("verify " + newPath_);
        for (size_t i = 0; i < records.size(); ++i) {
            TROBHDR back;
            newFile_.ReadRecord(&back, static_cast<int>(i + 1));
            if (std::memcmp(&back, &records[i], sizeof back) != 0)
                throw ConversionFailed("verify " + newPath_);
        }
        newFile_.Close(false);
        const int64_t want = MLib::MFile::kPrefixSize + kCounterSize + int64_t{kNewSize} * int64_t(records.size());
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

    std::u16string folder_;
    ProgressWindow* progress_;
    std::u16string name_, newName_;
    std::string datPath_, newPath_, oldPath_, counterPath_;
    MLib::MFile oldFile_, newFile_, counterFile_;
    bool newMade_ = false;
    bool oldLinked_ = false;
};

void ShowFailure(int number) {
    char text[256];
    std::snprintf(text, sizeof text,
                  "Nije uspelo prebacivanje tabele trob računa na novu verziju za %s %d\n"
                  "Potreban je ekskluzivni pristup fajlovima.",
                  "kasu", number);
    MsgBox(sys::fromUtf8(text), MB_OK | MB_ICONWARNING);
}

}  // namespace

bool ConvertReceiptFile(const std::u16string& folder, int registerNo, ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Trob račun");
    progress->SetText(u"Prebacivanje trob računa na novu verziju", false, false);
    try {
        Conversion conversion(folder, registerNo, progress.get());
        return conversion.Run();
    } catch (...) {
        ShowFailure(registerNo);
        return false;
    }
}

bool ConvertReceiptFileAt(const DataLocation& location, ProgressWindow** progressSlot) {
    return ConvertReceiptFile(location.GetCompanyFolder().Text(), location.GetPremises(), progressSlot);
}

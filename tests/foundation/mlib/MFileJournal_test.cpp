// The journal of in-place rewrites as a crash meets it: a cut that keeps any
// of a write-out's pages, a writer killed inside a write with a reader
// beside it, a journal copied back from another time, one whose emptying a
// cut took away, and one that is huge or claims to be.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/DyingFileIo.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/SharedPowerCut.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kShared = MFile::kHeaderMode | MFile::kShared;
constexpr int kHeader = 4;

// Records of 3000 bytes, record n holding 'a' + n before an update and
// 'A' + n after it; the update rewrites records 1..6 (five pages of the
// file) and the header, and may append records 9 and 10.
constexpr int kBig = 3000, kRecords = 8;
std::string OldRecord(int n) { return rec(kBig, static_cast<char>('a' + n)); }
std::string NewRecord(int n) { return rec(kBig, static_cast<char>('A' + n)); }
bool Rewritten(int n) { return n <= 6; }
std::string RecordAt(const std::string& bytes, int n) {
    const size_t at = MFile::kPrefixSize + kHeader + size_t(n - 1) * kBig;
    return at < bytes.size() ? bytes.substr(at, kBig) : std::string();
}
std::string FileBefore() {
    std::string bytes = le32({kRecords, kBig, kHeader, 7});
    for (int n = 1; n <= kRecords; ++n)
        bytes += OldRecord(n);
    return bytes;
}

void Update(const std::u16string& path, bool append) {
    MLib::MFileRef ref;
    ref.OpenPath(path, kBig, kShared, kHeader);
    LockSet update;
    update.AddWrite(ref);
    MFile& f = *ref.File();
    for (int n = 1; n <= 6; ++n)
        f.WriteRecord(NewRecord(n).data(), n);
    if (append)
        for (int n = kRecords + 1; n <= kRecords + 2; ++n)
            f.WriteRecord(NewRecord(n).data(), n);
    f.WriteHeader(le32({8}).data());
    update.UnlockAll();
}

void Lock(const std::u16string& path, int recordSize = kBig) {
    MLib::MFileRef ref;
    ref.OpenPath(path, recordSize, kShared, kHeader);
    LockSet update;
    update.AddWrite(ref);
    update.UnlockAll();
}

// "" when the bytes hold the update whole or not at all; else what is wrong.
std::string WholeOrAbsent(const std::string& bytes, bool append) {
    const int count = valueAt<int32_t>(bytes, 0), header = valueAt<int32_t>(bytes, MFile::kPrefixSize);
    const bool whole = header == 8;
    if (header != 7 && !whole)
        return "header " + std::to_string(header);
    if (count != (whole && append ? kRecords + 2 : kRecords))
        return "count " + std::to_string(count) + " with header " + std::to_string(header);
    for (int n = 1; n <= count; ++n)
        if (RecordAt(bytes, n) != (whole && (Rewritten(n) || n > kRecords) ? NewRecord(n) : OldRecord(n)))
            return "record " + std::to_string(n) + " does not go with header " + std::to_string(header);
    return "";
}

// The records of the file read outside any lock, as a reader on the share
// reads them.
std::string ReadUnlocked(const std::u16string& path) {
    MFile f;
    f.OpenPath(path, kBig, kShared, kHeader);
    std::string bytes = le32({f.GetRecordCount(), kBig, kHeader});
    std::string header(kHeader, '\0');
    f.ReadHeader(header.data());
    bytes += header;
    std::string record(kBig, '\0');
    for (int n = 1; n <= f.GetRecordCount(); ++n) {
        f.ReadRecord(record.data(), n);
        bytes += record;
    }
    return bytes;
}

// SIGKILL at the first write to the record file, at or past from, once the
// journal is written; the write puts down 1/part of its bytes first (none
// when part is 0).
class KilledInPlace : public sys::FileIoWrapper {
public:
    KilledInPlace(int64_t from, int part) : FileIoWrapper(sys::currentFileIo()), from_(from), part_(part) {}
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        std::error_code ec;
        const bool toJournal =
            std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string().ends_with(".jnl");
        if (!toJournal && journaled_ && offset >= from_) {
            if (part_ > 0)
                FileIoWrapper::pwrite(fd, buffer, n / static_cast<size_t>(part_), offset, done);
            ::raise(SIGKILL);
        }
        journaled_ |= toJournal;
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }

private:
    int64_t from_;
    int part_;
    bool journaled_ = false;
};

// body in a forked child; false when it ended otherwise than by the exit code.
bool InChild(const std::function<void()>& body, int wantExit) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        try {
            body();
        } catch (...) {
            std::_Exit(1);
        }
        std::_Exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) == wantExit : WIFSIGNALED(status) && WTERMSIG(status) == wantExit;
}

// The first bytes of a file too large to read whole.
std::string HeadOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes(64, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

long PeakKilobytes() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

// A cut in the sync that writes an update out may keep any of its pages,
// in any order. Once the file is locked again the update is there whole, or
// not at all: never some records new and others old.
TEST(MFileJournal, AnUpdateIsWholeOrAbsentWhicheverPagesOfItsWriteOutACutKept) {
    TempDir dir, modelDir;
    const std::u16string path = dir.file("Roba01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    sys::SharedDisk disk((modelDir.path() / "model").string());
    for (const bool append : {false, true}) {
        const std::string how = append ? "rewrite and append" : "rewrite";
        int subsets = 0;
        SharedCutAtEveryCall(
            disk, {dir.path().string()}, sys::CutCount::Changes, PageCuts::Subsets,
            [&] {
                std::filesystem::remove(sys::toUtf8(path) + ".jnl");
                writeFileBytes(path, FileBefore());
            },
            [&] { Update(path, append); },
            [&](const SharedCut& cut, bool) {
                subsets += cut.keeps;
                ASSERT_NO_THROW(Lock(path)) << how << ", " << cut.Text();
                EXPECT_EQ(WholeOrAbsent(fileBytes(path), append), "") << how << ", " << cut.Text();
            });
        EXPECT_GT(subsets, 0) << how;
    }
}

// A writer killed at each write of its update, a write it ends half done: a
// reader that reads the file outside the lock next reads the update whole
// or not at all, as a lock would leave it, and so does the disk after it.
TEST(MFileJournal, AReaderOutsideTheLockNeverReadsWhatAKilledWriterLeftHalfDone) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    for (int dieAt = 1;; ++dieAt) {
        std::filesystem::remove(sys::toUtf8(path) + ".jnl");
        writeFileBytes(path, FileBefore());
        const bool died = InChild(
            [&] {
                DyingFileIo dying(sys::currentFileIo(), dieAt);
                sys::ScopedFileIo scope(dying);
                Update(path, false);
            },
            DyingFileIo::kExitCode);
        if (!died)
            break;
        const std::string read = ReadUnlocked(path);
        EXPECT_EQ(WholeOrAbsent(read, false), "") << "killed at call " << dieAt << ", read outside the lock";
        EXPECT_EQ(fileBytes(path), read) << "killed at call " << dieAt << ": the disk holds what was read";
    }
}

// A journal from another time put back beside the file (a copy, or a
// restore taken while an update was being written) is not the file's and
// changes nothing, though its old and new images both match the record.
TEST(MFileJournal, AJournalPutBackFromAnotherTimeIsNeverApplied) {
    TempDir dir;
    const std::u16string path = dir.file("Stanje.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const auto commit = [&](int32_t a, int32_t b) {
        MLib::MFileRef ref;
        ref.OpenPath(path, 8, kShared, kHeader);
        LockSet update;
        update.AddWrite(ref);
        ref.File()->WriteRecord(le32({a, b}).data(), 1);
        update.UnlockAll();
    };
    commit(1, 1);
    // Killed at its first write in place, its journal written and synced.
    ASSERT_TRUE(InChild(
        [&] {
            KilledInPlace killed(0, 0);
            sys::ScopedFileIo scope(killed);
            commit(2, 2);
        },
        SIGKILL));
    const std::string oldJournal = fileBytes(journal);
    Lock(path, 8);
    commit(1, 2);
    writeFileBytes(journal, oldJournal);
    Lock(path, 8);
    const std::string bytes = fileBytes(path);
    EXPECT_EQ(bytes.substr(MFile::kPrefixSize + kHeader), le32({1, 2}));
}

// The journal an update empties once its file is synced comes back if a
// cut takes that emptying away; a write in place outside an update (here
// written through, outside any lock) makes the emptying durable first, so
// the journal never meets that write.
TEST(MFileJournal, AnEmptiedJournalIsDurableBeforeTheFileIsWrittenOutsideAnUpdate) {
    TempDir dir;
    const std::u16string path = dir.file("Stanje.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    writeFileBytes(path, le32({1, 8, kHeader, 0, 1, 1}));
    {
        sys::PowerCutFileIo disk(sys::currentFileIo());
        sys::ScopedFileIo onDisk(disk);
        {
            MLib::MFileRef ref;
            ref.OpenPath(path, 8, kShared, kHeader);
            LockSet update;
            update.AddWrite(ref);
            ref.File()->WriteRecord(le32({2, 2}).data(), 1);
            update.UnlockAll();
            // Another handle of the share, as another program's would be.
            MFile later;
            later.OpenPath(path, 8, kShared, kHeader);
            later.WriteRecord(le32({2, 1}).data(), 1);
        }
        disk.cut();
    }
    Lock(path, 8);
    EXPECT_EQ(fileBytes(path).substr(MFile::kPrefixSize + kHeader), le32({2, 1}));
}

// A marked journal is read as far as its head claims: the bytes an earlier,
// longer journal left after it (here gigabytes of them, sparse) are never
// read into memory.
TEST(MFileJournal, OnlyWhatAJournalClaimsIsRead) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    writeFileBytes(path, FileBefore());
    ASSERT_TRUE(InChild(
        [&] {
            KilledInPlace killed(MFile::kPrefixSize + 1, 2);
            sys::ScopedFileIo scope(killed);
            Update(path, false);
        },
        SIGKILL));
    std::filesystem::resize_file(journal, int64_t{6} << 30);
    const long before = PeakKilobytes();
    ASSERT_NO_THROW(Lock(path));
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "kilobytes taken by the recovery";
    EXPECT_EQ(WholeOrAbsent(fileBytes(path), false), "");
    EXPECT_EQ(RecordAt(fileBytes(path), 1), NewRecord(1)) << "the killed writer had begun: its update is completed";
}

// A journal whose head claims more than a journal of its file can hold is
// damage: the lock fails with an error that names the journal, every later
// lock the same, and neither the file nor the journal is changed.
TEST(MFileJournal, AJournalClaimingMoreThanItsFileCanHoldIsReportedAndKept) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const auto le64 = [](int64_t v) { return le32({int32_t(v & 0xFFFFFFFF), int32_t(v >> 32)}); };
    struct Case { const char* what; std::string head; } cases[] = {
        {"a length of 5 GB", "MJN2" + le32({1}) + le64(int64_t{5} << 30) + le64(1)},
        {"an old journal's change of 2 GB", "MJN1" + le32({1}) + le64(16) + le32({0x7FFFFFFF})},
        {"an old journal of 2 billion changes", "MJN1" + le32({0x7FFFFFFF}) + le64(16) + le32({4})},
    };
    for (const Case& c : cases) {
        writeFileBytes(path, FileBefore());
        writeFileBytes(journal, c.head);
        std::filesystem::resize_file(journal, int64_t{5} << 30);
        const std::string head = HeadOf(journal);
        const long before = PeakKilobytes();
        for (int attempt = 1; attempt <= 2; ++attempt) {
            try {
                Lock(path);
                ADD_FAILURE() << c.what << ": the lock took a damaged journal";
            } catch (const MLib::MFileException& e) {
                EXPECT_EQ(sys::toUtf8(e.Path()), journal) << c.what;
                EXPECT_EQ(e.Cause(), MLib::kEndOfFile) << c.what;
            } catch (const std::exception& e) {
                ADD_FAILURE() << c.what << ": " << e.what();
            }
        }
        EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << c.what << ": kilobytes taken";
        EXPECT_EQ(fileBytes(path), FileBefore()) << c.what;
        EXPECT_EQ(std::filesystem::file_size(journal), uint64_t{5} << 30) << c.what;
        EXPECT_EQ(HeadOf(journal), head) << c.what;
    }
}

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
#include "foundation/mlib/MFileJournal.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/prompts.h"
#include "platform/sys/utf.h"
#include "tests/support/DyingFileIo.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedFileFaults.h"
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

// Update of the file by a writer killed at its first write in place at or
// past from (KilledInPlace), its journal left marked.
bool KilledUpdate(const std::u16string& path, int64_t from = 0, int part = 0) {
    return InChild(
        [&] {
            KilledInPlace killed(from, part);
            sys::ScopedFileIo scope(killed);
            Update(path, false);
        },
        SIGKILL);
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
    ASSERT_TRUE(KilledUpdate(path, MFile::kPrefixSize + 1, 2));
    std::filesystem::resize_file(journal, int64_t{6} << 30);
    const long before = PeakKilobytes();
    ASSERT_NO_THROW(Lock(path));
    EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << "kilobytes taken by the recovery";
    EXPECT_EQ(WholeOrAbsent(fileBytes(path), false), "");
    EXPECT_EQ(RecordAt(fileBytes(path), 1), NewRecord(1)) << "the killed writer had begun: its update is completed";
}

// The copies a lock set aside beside the journal, and the log's lines.
struct SetAside {
    std::vector<std::string> notices;
    sys::ScopedNoticeLogger log{[this](const std::u16string& text) { notices.push_back(sys::toUtf8(text)); }};

    static std::vector<std::filesystem::path> Copies(const std::string& journal) {
        std::vector<std::filesystem::path> found;
        const std::filesystem::path j(journal);
        for (const auto& entry : std::filesystem::directory_iterator(j.parent_path()))
            if (entry.path().filename().string().starts_with(j.filename().string() + "."))
                found.push_back(entry.path());
        return found;
    }
};

// A journal that is not a whole journal of its file never stops the file:
// whether it claims more than a journal of the file can hold (here with
// gigabytes behind it), had one byte of its length flipped, or is an old
// form's torn write with an older journal's tail. It is set aside, the log
// names the copy, and the file opens and locks as it stands.
TEST(MFileJournal, AJournalThatIsNotWholeIsSetAsideAndTheFileOpens) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const auto le64 = [](int64_t v) { return le32({int32_t(v & 0xFFFFFFFF), int32_t(v >> 32)}); };
    // A real journal of the update, its writer killed at its first write in place.
    writeFileBytes(path, FileBefore());
    ASSERT_TRUE(KilledUpdate(path));
    const std::string real = fileBytes(journal);
    std::string flipped = real;
    flipped[12] ^= 0x01;  // the length's fifth byte: 4 GB more
    // Its changes as the old form holds them, and one more in the tail an
    // older, longer journal left.
    std::string legacyTorn = "MJN1" + le32({valueAt<int32_t>(real, 4) + 1}) + real.substr(24);
    legacyTorn.resize(real.size() + 64, 'x');
    struct Case { const char* what; std::string head; int64_t size; } cases[] = {
        {"a length of 5 GB", "MJN2" + le32({1}) + le64(int64_t{5} << 30) + le64(1), int64_t{5} << 30},
        {"an old journal's change of 2 GB", "MJN1" + le32({1}) + le64(16) + le32({0x7FFFFFFF}), int64_t{5} << 30},
        {"an old journal of 2 billion changes", "MJN1" + le32({0x7FFFFFFF}) + le64(16) + le32({4}), int64_t{5} << 30},
        {"a flipped bit in its length", flipped, 0},
        {"an old form's write torn over an older tail", legacyTorn, 0},
    };
    for (const Case& c : cases) {
        for (const auto& copy : SetAside::Copies(journal))
            std::filesystem::remove(copy);
        writeFileBytes(path, FileBefore());
        writeFileBytes(journal, c.head);
        if (c.size > 0)
            std::filesystem::resize_file(journal, c.size);
        const std::string head = HeadOf(journal);
        SetAside aside;
        const long before = PeakKilobytes();
        for (int attempt = 1; attempt <= 2; ++attempt)
            EXPECT_NO_THROW(Lock(path)) << c.what << ", lock " << attempt;
        EXPECT_LT(PeakKilobytes() - before, 64 * 1024) << c.what << ": kilobytes taken";
        EXPECT_EQ(fileBytes(path), FileBefore()) << c.what;
        EXPECT_NE(HeadOf(journal).substr(0, 3), "MJN") << c.what << ": the journal is emptied";
        const auto copies = SetAside::Copies(journal);
        ASSERT_EQ(copies.size(), 1u) << c.what;
        EXPECT_EQ(HeadOf(copies[0].string()), head) << c.what;
        EXPECT_LE(std::filesystem::file_size(copies[0]), 64u * 1024 + MLib::journal::kWitnessBytes) << c.what;
        ASSERT_EQ(aside.notices.size(), 1u) << c.what;
        EXPECT_NE(aside.notices[0].find(copies[0].string()), std::string::npos) << aside.notices[0];
    }
}

// A journal that is not applied is kept only where it could have mended
// something. What a cut leaves (a journal torn in its write, one whose
// emptying a cut took away beside a file that moved on) goes without a copy
// or a log line; a stale one whose update the file holds begun but not
// whole, or one that claims more than its file can hold, is kept, the
// newest few of the file's; and a copy the disk refuses is not left behind
// half made.
TEST(MFileJournal, OnlyAJournalThatCouldHaveMendedIsKeptAndFewOfThem) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    writeFileBytes(path, FileBefore());
    ASSERT_TRUE(KilledUpdate(path));
    const std::string real = fileBytes(journal);
    // The file with records n replaced, and the header when given.
    const auto file = [](std::vector<std::pair<int, std::string>> records, int header) {
        std::string bytes = FileBefore();
        bytes.replace(MFile::kPrefixSize, 4, le32({header}));
        for (const auto& [n, record] : records)
            bytes.replace(MFile::kPrefixSize + kHeader + size_t(n - 1) * kBig, kBig, record);
        return bytes;
    };
    std::vector<std::pair<int, std::string>> whole;
    for (int n = 1; n <= 6; ++n)
        whole.push_back({n, NewRecord(n)});
    std::vector<std::pair<int, std::string>> wholeThenLater = whole;
    wholeThenLater[1].second = rec(kBig, 'z');
    const std::string damaged = "MJN2" + le32({1, 0, 5, 1, 0});
    struct Case {
        const char* what;
        std::string bytes, journal;
        size_t copies;
    } cases[] = {
        {"a journal torn in its write", FileBefore(), real.substr(0, real.size() / 2), 0},
        {"the update whole, then record 2 written again", file(wholeThenLater, 8), real, 0},
        {"the update never begun, then record 2 written", file({{2, rec(kBig, 'z')}}, 7), real, 0},
        {"the update begun, then record 6 written in its middle",
         file({{1, NewRecord(1)}, {6, rec(kBig, 'z')}}, 7), real, 1},
        {"a journal that claims more than its file can hold", FileBefore(), damaged, 1},
    };
    for (const Case& c : cases) {
        for (const auto& copy : SetAside::Copies(journal))
            std::filesystem::remove(copy);
        writeFileBytes(path, c.bytes);
        writeFileBytes(journal, c.journal);
        SetAside aside;
        ASSERT_NO_THROW(Lock(path)) << c.what;
        EXPECT_EQ(fileBytes(path), c.bytes) << c.what << ": not applied";
        EXPECT_NE(HeadOf(journal).substr(0, 3), "MJN") << c.what << ": the journal is emptied";
        EXPECT_EQ(SetAside::Copies(journal).size(), c.copies) << c.what;
        EXPECT_EQ(aside.notices.size(), c.copies) << c.what;
    }
    // The same damaged journal back again and again: the newest copies stay.
    for (int time = 1; time <= 5; ++time) {
        writeFileBytes(journal, damaged);
        ASSERT_NO_THROW(Lock(path)) << "time " << time;
    }
    EXPECT_EQ(SetAside::Copies(journal).size(), 3u);
    // A full disk refuses the copy: the lock fails, the journal waits for the
    // next one, and no empty copy is left, however often it is tried.
    for (const auto& copy : SetAside::Copies(journal))
        std::filesystem::remove(copy);
    writeFileBytes(journal, damaged);
    for (int attempt = 1; attempt <= 3; ++attempt) {
        ScopedFileFaults full(FileCall::Write, 1, ENOSPC, FaultRepeat::FromThenOn);
        EXPECT_THROW(Lock(path), MLib::MFileException) << "attempt " << attempt;
    }
    EXPECT_TRUE(SetAside::Copies(journal).empty());
    EXPECT_EQ(HeadOf(journal).substr(0, 4), "MJN2");
    ASSERT_NO_THROW(Lock(path));
    ASSERT_EQ(SetAside::Copies(journal).size(), 1u);
    EXPECT_EQ(fileBytes(SetAside::Copies(journal)[0].string()), damaged);
}

namespace {

// Record n of a file of 8-byte records with a 4-byte header.
std::string SmallRecord(const std::string& bytes, int n) {
    const size_t at = MFile::kPrefixSize + kHeader + size_t(n - 1) * 8;
    return at < bytes.size() ? bytes.substr(at, 8) : std::string();
}

// Writes the records in one update of the shared file; a record of {} is
// left as it is, and cut >= 0 truncates to that count first (withUpdate:
// the cut goes with the update).
void Commit(const std::u16string& path, const std::vector<std::string>& records, int cut = -1,
            bool withUpdate = false) {
    MLib::MFileRef ref;
    ref.OpenPath(path, 8, kShared, kHeader);
    LockSet update;
    update.AddWrite(ref);
    if (cut >= 0 && withUpdate)
        ref.File()->CutWithUpdate(cut);
    else if (cut >= 0)
        ref.File()->Truncate(cut);
    for (size_t i = 0; i < records.size(); ++i)
        if (!records[i].empty())
            ref.File()->WriteRecord(records[i].data(), static_cast<int>(i) + 1);
    update.UnlockAll();
}

}  // namespace

// An update empties its journal without a sync of its own. A truncation
// after it changes the file in place: once a cut takes the emptying away,
// the journal would meet a file that has moved on, find some of its changes
// new and the rest old, and "complete" them over the truncation: the count
// past the file's end, the refilled records overwritten, every lock failing.
TEST(MFileJournal, AnEmptiedJournalNeverComesBackOverATruncation) {
    TempDir dir;
    const std::u16string path = dir.file("Stanje.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const std::string a = le32({1, 1}), b = le32({2, 2}), c = le32({3, 3}), d = le32({4, 4});
    struct Case {
        const char* what;
        std::vector<std::string> update;  // rewrites records in place, appends
        int cut;
        std::vector<std::string> refill;
        std::vector<std::string> want;
    } cases[] = {
        {"to the count before the update", {b, {}, {}, d, d}, 3, {}, {b, c, c}},
        {"to 0 alone", {b, {}, {}, d, d}, 0, {}, {}},
        {"to 0, refilled in the same update", {b, d, {}}, 0, {b, c, c}, {b, c, c}},
    };
    for (const Case& k : cases) {
        std::filesystem::remove(journal);
        writeFileBytes(path, le32({3, 8, kHeader, 0}) + a + c + c);
        {
            sys::PowerCutFileIo disk(sys::currentFileIo());
            sys::ScopedFileIo onDisk(disk);
            Commit(path, k.update);
            Commit(path, k.refill, k.cut);
            disk.cut();
        }
        for (int attempt = 1; attempt <= 2; ++attempt)
            ASSERT_NO_THROW(Lock(path, 8)) << k.what << ", lock " << attempt;
        const std::string bytes = fileBytes(path);
        ASSERT_EQ(valueAt<int32_t>(bytes, 0), int32_t(k.want.size())) << k.what << ": the count";
        // A cut inside an update ends the file at the count after its sync:
        // bytes past the count may outlive the power, and are nobody's.
        ASSERT_GE(bytes.size(), MFile::kPrefixSize + kHeader + 8 * k.want.size()) << k.what;
        for (size_t n = 1; n <= k.want.size(); ++n)
            EXPECT_EQ(SmallRecord(bytes, int(n)), k.want[n - 1]) << k.what << ", record " << n;
        MFile reader;
        reader.OpenPath(path, 8, kShared, kHeader);
        EXPECT_EQ(reader.GetRecordCount(), int(k.want.size())) << k.what;
    }
}

// A later count written without a journal of its own (an append, a cut with
// the update) must not meet the emptied journal of the update before it:
// that journal's prefix would find the count back at its old value, its
// records new, and roll the old count forward over the later one. The
// power goes at every file call; the file must hold one operation's result
// whole, and never less than the last operation that returned.
TEST(MFileJournal, ACountWrittenWithoutAJournalNeverMeetsTheOneBefore) {
    TempDir dir;
    const std::u16string path = dir.file("TrRop01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const std::string a = le32({1, 1}), b = le32({2, 2}), c = le32({3, 3}), d = le32({4, 4}), e = le32({5, 5}),
                      x = le32({6, 6});
    using Records = std::vector<std::string>;
    const auto update = [&](const Records& records, int cut) { Commit(path, records, cut, true); };
    const auto writeThrough = [&](int n, const std::string& record) {
        MFile f;
        f.OpenPath(path, 8, kShared, kHeader);
        f.WriteRecord(record.data(), n);
        f.Close();
    };
    struct Op {
        std::function<void()> run;
        Records after;
    };
    struct Case {
        const char* what;
        Records start;
        std::vector<Op> ops;
    } cases[] = {
        {"a cut to 3 with a rewrite, then an append back to 5",
         {a, b, c, d, e},
         {{[&] { update({x}, 3); }, {x, b, c}}, {[&] { update({{}, {}, {}, d, e}, -1); }, {x, b, c, d, e}}}},
        {"a rewrite with an append to 5, then a cut with the update to 3",
         {a, b, c},
         {{[&] { update({x, {}, {}, d, e}, -1); }, {x, b, c, d, e}}, {[&] { update({}, 3); }, {x, b, c}}}},
        {"a cut to 3 with a rewrite, then appends written through",
         {a, b, c, d, e},
         {{[&] { update({x}, 3); }, {x, b, c}},
          {[&] { writeThrough(4, d); }, {x, b, c, d}},
          {[&] { writeThrough(5, e); }, {x, b, c, d, e}}}},
    };
    for (const Case& k : cases) {
        size_t returned = 0;
        std::string start = le32({int32_t(k.start.size()), 8, kHeader, 0});
        for (const std::string& r : k.start)
            start += r;
        PowerCutAtEveryCall(
            [&] {
                std::filesystem::remove(sys::toUtf8(path) + ".jnl");
                writeFileBytes(path, start);
                returned = 0;
            },
            [&] {
                for (const Op& op : k.ops) {
                    op.run();
                    ++returned;
                }
            },
            [&](int n, bool) {
                const std::string what = std::string(k.what) + ", power gone at call " + std::to_string(n);
                for (int attempt = 1; attempt <= 2; ++attempt)
                    ASSERT_NO_THROW(Lock(path, 8)) << what << ", lock " << attempt;
                const std::string bytes = fileBytes(path);
                const size_t count = size_t(valueAt<int32_t>(bytes, 0));
                const auto holds = [&](const Records& want) {
                    if (count != want.size() || bytes.size() < MFile::kPrefixSize + kHeader + 8 * count)
                        return false;
                    for (size_t r = 1; r <= count; ++r)
                        if (SmallRecord(bytes, int(r)) != want[r - 1])
                            return false;
                    return true;
                };
                const Records& last = returned == 0 ? k.start : k.ops[returned - 1].after;
                const bool whole = holds(last) || (returned < k.ops.size() && holds(k.ops[returned].after));
                EXPECT_TRUE(whole) << what << ": " << returned << " operations returned, the file counts " << count;
                MFile reader;
                reader.OpenPath(path, 8, kShared, kHeader);
                ASSERT_EQ(size_t(reader.GetRecordCount()), count) << what;
                std::string record(8, '\0');
                for (size_t r = 1; r <= count; ++r) {
                    ASSERT_NO_THROW(reader.ReadRecord(record.data(), int(r))) << what << ", record " << r;
                    EXPECT_EQ(record, SmallRecord(bytes, int(r))) << what << ", record " << r;
                }
            });
    }
}

// Emptying a journal leaves its body behind. When the next journal's write
// is cut in its first sector, only its first bytes new, what the disk holds
// there is the new head's start over the old journal's rest: that must
// never read as the old journal, which would be completed over a later,
// synced write.
TEST(MFileJournal, ATornNextJournalNeverRevivesTheOneBefore) {
    TempDir dir;
    const std::u16string path = dir.file("Stanje.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    const std::string a = le32({1, 1}), b = le32({2, 2}), c = le32({3, 3});
    writeFileBytes(path, le32({1, 8, kHeader, 0}) + a);
    Commit(path, {b, c});  // record 1 rewritten, record 2 appended
    {
        // Record 1 back to a, written through outside any lock.
        MFile other;
        other.OpenPath(path, 8, kShared, kHeader);
        other.WriteRecord(a.data(), 1);
    }
    const std::string emptied = fileBytes(journal);
    const std::string file = fileBytes(path);
    // The next update, killed once its journal is synced.
    ASSERT_TRUE(InChild(
        [&] {
            KilledInPlace killed(0, 0);
            sys::ScopedFileIo scope(killed);
            Commit(path, {{}, a});
        },
        SIGKILL));
    const std::string next = fileBytes(journal);
    ASSERT_EQ(fileBytes(path), file) << "nothing was written in place";
    for (size_t cut = 4; cut < std::min<size_t>(512, next.size()); ++cut) {
        std::string torn = next.substr(0, cut) + emptied.substr(std::min(cut, emptied.size()));
        writeFileBytes(journal, torn);
        writeFileBytes(path, file);
        SetAside aside;
        ASSERT_NO_THROW(Lock(path, 8)) << "cut after byte " << cut;
        EXPECT_EQ(SmallRecord(fileBytes(path), 1), a) << "cut after byte " << cut;
        EXPECT_EQ(fileBytes(path), file) << "cut after byte " << cut;
    }
}

namespace {

// SIGKILL at the nth sync or round of syncs, before it reaches the disk.
class KilledAtSync : public sys::FileIoWrapper {
public:
    KilledAtSync(sys::FileIo& inner, int nth) : FileIoWrapper(inner), nth_(nth) {}
    int sync(int fd) override {
        Count();
        return FileIoWrapper::sync(fd);
    }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        Count();
        return FileIoWrapper::syncAll(fds, errors);
    }

private:
    void Count() {
        if (++seen_ == nth_)
            ::raise(SIGKILL);
    }
    int nth_, seen_ = 0;
};

}  // namespace

// An appender killed before the sync of its count leaves the new count in
// the page cache only. The next update takes its journal's old images from
// there: a cut of that update's write-out must still leave it whole or
// absent, whichever of its pages arrived, with the killed append there or
// not but never half.
TEST(MFileJournal, AnUpdateAfterAKilledAppenderIsWholeOrAbsent) {
    TempDir dir, modelDir;
    const std::u16string path = dir.file("Roba01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    sys::SharedDisk disk((modelDir.path() / "model").string());
    const std::string appended = rec(kBig, '9');
    int subsets = 0;
    SharedCutAtEveryCall(
        disk, {dir.path().string()}, sys::CutCount::Changes, PageCuts::Subsets,
        [&] {
            std::filesystem::remove(sys::toUtf8(path) + ".jnl");
            writeFileBytes(path, FileBefore());
        },
        [&] {
            ASSERT_TRUE(InChild(
                [&] {
                    // On the same disk, its syncs made durable as any process's.
                    sys::SharedPowerCutFileIo disk(sys::posixFileIo(), modelDir.path() / "model");
                    KilledAtSync killed(disk, 2);  // the first syncs the appended record, the second its count
                    sys::ScopedFileIo scope(killed);
                    MLib::MFileRef ref;
                    ref.OpenPath(path, kBig, kShared, kHeader);
                    LockSet update;
                    update.AddWrite(ref);
                    ref.File()->WriteRecord(appended.data(), kRecords + 1);
                    update.UnlockAll();
                },
                SIGKILL));
            Update(path, false);
        },
        [&](const SharedCut& cut, bool) {
            subsets += cut.keeps;
            ASSERT_NO_THROW(Lock(path)) << cut.Text();
            std::string bytes = fileBytes(path);
            const int32_t count = valueAt<int32_t>(bytes, 0);
            ASSERT_TRUE(count == kRecords || count == kRecords + 1) << "count " << count << ", " << cut.Text();
            if (count == kRecords + 1) {
                EXPECT_EQ(RecordAt(bytes, kRecords + 1), appended) << cut.Text();
                setValueAt<int32_t>(bytes, 0, kRecords);
                bytes.resize(bytes.size() - kBig);
            }
            EXPECT_EQ(WholeOrAbsent(bytes, false), "") << cut.Text();
        });
    EXPECT_GT(subsets, 0);
}

namespace {

// Counts the changes to one file made while no other open file description
// of it would find its first byte locked.
class LockWitness : public sys::FileIoWrapper {
public:
    explicit LockWitness(const std::string& path) : FileIoWrapper(sys::currentFileIo()), path_(path) {}
    ~LockWitness() override {
        if (witness_ >= 0)
            sys::posixFileIo().close(witness_);
    }
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        Check(fd);
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
    int truncate(int fd, int64_t length) override {
        Check(fd);
        return FileIoWrapper::truncate(fd, length);
    }
    int unlocked = 0, changes = 0;

private:
    void Check(int fd) {
        std::error_code ec;
        if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string() != path_)
            return;
        if (witness_ < 0)
            sys::posixFileIo().open(path_, sys::OpenMode::OpenExisting, witness_);
        bool conflict = false;
        sys::posixFileIo().testLock(witness_, sys::LockType::Write, 0, 1, conflict);
        ++changes;
        unlocked += !conflict;
    }
    std::string path_;
    int witness_ = -1;
};

}  // namespace

// A record file deleted by another program and made anew on the share finds
// the old file's journal, marked, beside it. The open empties it, under the
// lock it makes the layout in; settling the journal there takes the lock
// again, which must not let go of the one it is nested in. It could mend
// nothing of the new file, so it leaves no copy and no log line.
TEST(MFileJournal, AFileMadeAnewSetsAnEarlierFilesJournalAsideUnderItsLock) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    const std::string native = sys::toUtf8(path), journal = native + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    for (const bool unfinished : {false, true}) {
        for (const auto& copy : SetAside::Copies(journal))
            std::filesystem::remove(copy);
        writeFileBytes(path, FileBefore());
        ASSERT_TRUE(InChild(
            [&] {
                KilledInPlace killed(0, 0);
                sys::ScopedFileIo scope(killed);
                Update(path, false);
            },
            SIGKILL));
        std::filesystem::remove(native);
        if (unfinished)  // a creator killed before its prefix
            writeFileBytes(path, std::string(MFile::kPrefixSize, '\0'));
        SetAside aside;
        {
            LockWitness witness(native);
            sys::ScopedFileIo scope(witness);
            MFile made;
            ASSERT_NO_THROW(made.OpenPath(path, kBig, kShared, kHeader)) << "unfinished " << unfinished;
            EXPECT_GT(witness.changes, 0);
            EXPECT_EQ(witness.unlocked, 0) << "changes made without the lock, unfinished " << unfinished;
        }
        EXPECT_NE(HeadOf(journal).substr(0, 3), "MJN") << "unfinished " << unfinished;
        EXPECT_TRUE(SetAside::Copies(journal).empty()) << "unfinished " << unfinished;
        EXPECT_TRUE(aside.notices.empty()) << "unfinished " << unfinished;
        ASSERT_NO_THROW(Lock(path));
        EXPECT_EQ(fileBytes(path), le32({0, kBig, kHeader, 0})) << "unfinished " << unfinished;
    }
}

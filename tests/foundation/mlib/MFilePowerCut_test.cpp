#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
#include "platform/sys/power_cut_file_io.h"
#include "platform/sys/utf.h"
#include "tests/support/PowerCut.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/SharedPowerCut.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kSize = 8;
constexpr int kHeader = 4;

// The file's bytes after every sync or round of syncs that reached the disk.
class SyncedStates : public sys::FileIoWrapper {
public:
    explicit SyncedStates(const std::u16string& path) : FileIoWrapper(sys::currentFileIo()), path_(path) {}
    int sync(int fd) override {
        const int e = FileIoWrapper::sync(fd);
        if (e == 0)
            states.push_back(fileBytes(path_));
        return e;
    }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        const int e = FileIoWrapper::syncAll(fds, errors);
        if (e == 0)
            states.push_back(fileBytes(path_));
        return e;
    }
    std::vector<std::string> states;

private:
    std::u16string path_;
};

// After a power cut a record file must open, hold the records its stored
// count names, and read them all. Appended records past the count may stay
// where the power went after they were synced and before the count was.
void ExpectReadable(const std::u16string& path, const std::string& what) {
    MFile f;
    ASSERT_NO_THROW(f.OpenPath(path, kSize, MFile::kHeaderMode)) << what;
    const int count = f.GetRecordCount();
    EXPECT_GE(fileBytes(path).size(), size_t(MFile::kPrefixSize + kHeader + count * kSize)) << what;
    char record[kSize];
    for (int n = 1; n <= count; ++n)
        EXPECT_NO_THROW(f.ReadRecord(record, n)) << what << ", record " << n;
    char header[kHeader];
    EXPECT_NO_THROW(f.ReadHeader(header)) << what;
}

// An update cut short by a power cut at any file call leaves the record file
// as one of its syncs left it (the one before the update, or a later one),
// readable, and the same update run again finishes it.
TEST(MFilePowerCut, AnUpdateCutAtAnyCallLeavesTheFileAsLastSynced) {
    TempDir dir;
    const std::u16string path = dir.file("Kupci.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    constexpr int kShared = MFile::kHeaderMode | MFile::kShared;
    struct Case {
        const char* what;
        int flags;
        bool inUpdate;  // else each write on its own
        std::function<void(MFile&)> write;
    } cases[] = {
        {"an update rewrites records, appends two and writes the header", kShared, true,
         [](MFile& f) {
             f.WriteRecord(rec(kSize, 'b').data(), 2);
             f.WriteRecord(rec(kSize, 'd').data(), 4);
             f.WriteRecord(rec(kSize, 'f').data(), 6);
             f.WriteRecord(rec(kSize, 'g').data(), 7);
             f.WriteHeader(le32({42}).data());
         }},
        {"an update cuts the file and appends to it", kShared, true,
         [](MFile& f) {
             f.WriteRecord(rec(kSize, 'b').data(), 2);
             f.Truncate(3);
             f.WriteRecord(rec(kSize, 'd').data(), 4);
             f.WriteHeader(le32({42}).data());
         }},
        {"writes outside an update", kShared, false,
         [](MFile& f) {
             f.WriteRecord(rec(kSize, 'b').data(), 2);
             f.WriteRecord(rec(kSize, 'f').data(), 6);
             f.WriteHeader(le32({42}).data());
         }},
        {"an exclusive file written and closed", MFile::kHeaderMode, false,
         [](MFile& f) {
             f.WriteRecord(rec(kSize, 'f').data(), 6);
             f.WriteRecord(rec(kSize, 'b').data(), 2);
             f.WriteHeader(le32({42}).data());
         }},
    };
    const std::string before = le32({5, kSize, kHeader, 7}) + rec(kSize, '1') + rec(kSize, '2') +
                               rec(kSize, '3') + rec(kSize, '4') + rec(kSize, '5');
    for (const auto& c : cases) {
        auto run = [&] {
            MLib::MFileRef ref;
            ref.OpenPath(path, kSize, c.flags, kHeader);
            LockSet update;
            if (c.inUpdate)
                update.AddWrite(ref);
            c.write(*ref.File());
            update.UnlockAll();
        };
        writeFileBytes(path, before);
        std::vector<std::string> synced{before};
        {
            SyncedStates watch(path);
            sys::ScopedFileIo scope(watch);
            run();
            synced.insert(synced.end(), watch.states.begin(), watch.states.end());
        }
        const std::string after = fileBytes(path);
        // The update ends with a sync; a cut with it ends the file at the
        // count after that, and the bytes past the count are nobody's.
        ASSERT_EQ(after, synced.back().substr(0, after.size())) << c.what << ": the update ends with a sync";
        PowerCutAtEveryCall([&] { writeFileBytes(path, before); }, run, [&](int n, bool) {
            const std::string what = std::string(c.what) + ", power gone at call " + std::to_string(n);
            EXPECT_NE(std::find(synced.begin(), synced.end(), fileBytes(path)), synced.end()) << what;
            ExpectReadable(path, what);
            EXPECT_NO_THROW(run()) << what;
            EXPECT_EQ(fileBytes(path), after) << what;
        });
        EXPECT_TRUE(MLib::MFileRegistry::Instance().Empty()) << c.what;
    }
}

// A shared file made by its first update is still there after a power cut
// once the update reported its records written.
TEST(MFilePowerCut, ASharedFileMadeByAnUpdateOutlivesTheCut) {
    TempDir dir;
    const std::u16string path = dir.file("TrRac01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    auto run = [&] {
        MLib::MFileRef ref;
        ref.OpenPath(path, kSize, MFile::kHeaderMode | MFile::kShared, kHeader);
        LockSet update;
        update.AddWrite(ref);
        ref.File()->WriteRecord(rec(kSize, 'r').data(), 1);
        update.UnlockAll();
    };
    PowerCutAtEveryCall([&] { std::filesystem::remove(sys::toUtf8(path)); }, run, [&](int n, bool done) {
        const std::string what = "power gone at call " + std::to_string(n);
        if (done) {
            ASSERT_TRUE(std::filesystem::exists(sys::toUtf8(path))) << what;
        }
        if (std::filesystem::exists(sys::toUtf8(path)))
            ExpectReadable(path, what);
    });
}


// Appends that run past a page of the write-out, torn at any of its pages
// (only a prefix of the page reaches the disk): the stored count never names
// a record the disk did not get, and every counted record is whole.
TEST(MFilePowerCut, ATornWriteOutNeverCountsARecordThatDidNotArrive) {
    TempDir dir, modelDir;
    const std::u16string path = dir.file("Rop01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    constexpr int kBig = 1000, kBefore = 3, kAfter = 9;
    constexpr int kShared = MFile::kHeaderMode | MFile::kShared;
    // Record n holds 'a' + n before the run, 'A' + n when the run added it.
    const auto old = [](int n) { return rec(kBig, static_cast<char>('a' + n)); };
    const auto added = [](int n) { return rec(kBig, static_cast<char>('A' + n)); };
    std::string before = le32({kBefore, kBig, kHeader, 7});
    for (int n = 1; n <= kBefore; ++n)
        before += old(n);
    struct Case { const char* what; bool inUpdate; } cases[] = {
        {"an update appends past the next page", true},
        {"appends outside an update, each written through", false},
    };
    sys::SharedDisk disk((modelDir.path() / "model").string());
    for (const Case& c : cases) {
        int torn = 0;
        SharedCutAtEveryCall(
            disk, {dir.path().string()}, sys::CutCount::EveryCall, true, [&] { writeFileBytes(path, before); },
            [&] {
                MLib::MFileRef ref;
                ref.OpenPath(path, kBig, kShared, kHeader);
                LockSet update;
                if (c.inUpdate)
                    update.AddWrite(ref);
                for (int n = kBefore + 1; n <= kAfter; ++n)
                    ref.File()->WriteRecord(added(n).data(), n);
                update.UnlockAll();
            },
            [&](const SharedCut& cut, bool) {
                const std::string what = std::string(c.what) + ", " + cut.Text();
                torn += cut.tornPage >= 0;
                const std::string bytes = fileBytes(path);
                const int count = valueAt<int32_t>(bytes, 0);
                ASSERT_GE(count, kBefore) << what;
                ASSERT_GE(bytes.size(), size_t(MFile::kPrefixSize + kHeader + count * kBig))
                    << what << ": the count names records past the end";
                for (int n = 1; n <= count; ++n) {
                    const std::string r = bytes.substr(MFile::kPrefixSize + kHeader + (n - 1) * kBig, kBig);
                    EXPECT_TRUE(r == (n <= kBefore ? old(n) : added(n)))
                        << what << ": record " << n << " is not whole";
                }
            });
        EXPECT_GT(torn, 0) << c.what;
    }
}

}  // namespace

namespace {

// A record file of 1000-byte records whose records 2..6 and header an update
// rewrites in place; record n holds 'a' + n before it, 'A' + n after.
constexpr int kBig = 1000, kRecords = 8;
std::string OldRecord(int n) { return rec(kBig, static_cast<char>('a' + n)); }
std::string NewRecord(int n) { return rec(kBig, static_cast<char>('A' + n)); }
bool Rewritten(int n) { return n >= 2 && n <= 6; }
std::string RecordAt(const std::string& bytes, int n) {
    return bytes.substr(MFile::kPrefixSize + kHeader + size_t(n - 1) * kBig, kBig);
}
std::string BigFileBefore() {
    std::string bytes = le32({kRecords, kBig, kHeader, 7});
    for (int n = 1; n <= kRecords; ++n)
        bytes += OldRecord(n);
    return bytes;
}

// The rewrite as a lock set ends it, or as a file's own outermost EndCache.
void RewriteInPlace(const std::u16string& path, bool lockSet) {
    MLib::MFileRef ref;
    ref.OpenPath(path, kBig, MFile::kHeaderMode | MFile::kShared, kHeader);
    MFile& f = *ref.File();
    LockSet update;
    if (lockSet) {
        update.AddWrite(ref);
    } else {
        f.Lock();
        f.BeginCache();
    }
    for (int n = 6; n >= 2; --n)
        f.WriteRecord(NewRecord(n).data(), n);
    f.WriteHeader(le32({8}).data());
    if (!lockSet) {
        f.EndCache();
        f.Unlock();
    }
    update.UnlockAll();
}

// The next update of the file, which mends what a cut left.
void TouchWithAnUpdate(const std::u16string& path) {
    MLib::MFileRef ref;
    ref.OpenPath(path, kBig, MFile::kHeaderMode | MFile::kShared, kHeader);
    LockSet update;
    update.AddWrite(ref);
    update.UnlockAll();
}

}  // namespace

// An update rewriting records in place, its write-out torn at each page it
// changes: once the next update has locked the file, each record is the old
// one or the new one whole, on the disk as through the file, and so is the
// header.
TEST(MFilePowerCut, ATornRewriteInPlaceLeavesEachRecordWholeOldOrNew) {
    TempDir dir, modelDir;
    const std::u16string path = dir.file("RopStp01.idx");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    sys::SharedDisk disk((modelDir.path() / "model").string());
    for (const bool lockSet : {true, false}) {
        const std::string how = lockSet ? "a lock set" : "the file's own EndCache";
        int torn = 0;
        SharedCutAtEveryCall(
            disk, {dir.path().string()}, sys::CutCount::Changes, true,
            [&] {
                std::filesystem::remove(sys::toUtf8(path) + ".jnl");
                writeFileBytes(path, BigFileBefore());
            },
            [&] { RewriteInPlace(path, lockSet); },
            [&](const SharedCut& cut, bool) {
                const std::string what = how + ", " + cut.Text();
                torn += cut.tornPage >= 0;
                ASSERT_NO_THROW(TouchWithAnUpdate(path)) << what;
                const std::string bytes = fileBytes(path);
                ASSERT_EQ(bytes.size(), BigFileBefore().size()) << what;
                EXPECT_EQ(valueAt<int32_t>(bytes, 0), kRecords) << what;
                const int32_t header = valueAt<int32_t>(bytes, MFile::kPrefixSize);
                EXPECT_TRUE(header == 7 || header == 8) << what << ": header " << header;
                MFile f;
                f.OpenPath(path, kBig, MFile::kHeaderMode | MFile::kShared, kHeader);
                std::string read(kBig, '\0');
                for (int n = 1; n <= kRecords; ++n) {
                    const std::string onDisk = RecordAt(bytes, n);
                    EXPECT_TRUE(onDisk == OldRecord(n) || (Rewritten(n) && onDisk == NewRecord(n)))
                        << what << ": record " << n << " on the disk is neither old nor new whole";
                    f.ReadRecord(read.data(), n);
                    EXPECT_EQ(read, onDisk) << what << ": record " << n;
                }
            });
        EXPECT_GT(torn, 0) << how;
    }
}

namespace {

// Journals keep what an update wrote in them: the write that empties a
// journal once its file is synced (zeros over its mark) never reaches the
// disk, as after a power cut that came later.
class JournalsKept : public sys::FileIoWrapper {
public:
    JournalsKept() : FileIoWrapper(sys::currentFileIo()) {}
    int pwrite(int fd, const void* buffer, size_t n, int64_t offset, size_t& done) override {
        std::error_code ec;
        const std::string name = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
        if (name.ends_with(".jnl") && std::string_view(static_cast<const char*>(buffer), n).substr(0, 4) != "MJN2") {
            done = n;
            return 0;
        }
        return FileIoWrapper::pwrite(fd, buffer, n, offset, done);
    }
};

std::string NameOf(int fd) {
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), ec).string();
}

// A writer killed once its journal is synced and its changes written, before
// their sync: the record file's syncs, and the journal's emptying, never
// happen.
class KilledBeforeItsSync : public JournalsKept {
public:
    int sync(int fd) override { return NameOf(fd).ends_with(".jnl") ? JournalsKept::sync(fd) : 0; }
    int syncAll(const std::vector<int>& fds, std::vector<int>& errors) override {
        errors.assign(fds.size(), 0);
        for (size_t i = 0; i < fds.size(); ++i)
            errors[i] = sync(fds[i]);
        return 0;
    }
};

bool JournalHolds(const std::string& journal) {
    return std::filesystem::exists(journal) && fileBytes(journal).starts_with("MJN2");
}

}  // namespace

// What a killed writer left in place is readable, and whoever locks the
// file next may build on it (another register's posting reads the stock a
// killed one wrote): that lock makes it durable, so a power cut after it
// takes away nothing that was seen.
TEST(MFilePowerCut, TheNextLockMakesWhatAKilledWriterLeftDurable) {
    TempDir dir;
    const std::u16string path = dir.file("Roba01.dat");
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    writeFileBytes(path, BigFileBefore());
    sys::PowerCutFileIo disk(sys::currentFileIo());
    sys::ScopedFileIo onDisk(disk);
    {
        KilledBeforeItsSync killed;
        sys::ScopedFileIo scope(killed);
        RewriteInPlace(path, true);
    }
    ASSERT_EQ(RecordAt(fileBytes(path), 2), NewRecord(2));
    TouchWithAnUpdate(path);
    disk.cut();
    const std::string bytes = fileBytes(path);
    for (int n = 1; n <= kRecords; ++n)
        EXPECT_EQ(RecordAt(bytes, n), Rewritten(n) ? NewRecord(n) : OldRecord(n)) << "record " << n;
    EXPECT_EQ(valueAt<int32_t>(bytes, MFile::kPrefixSize), 8) << "the header";
}

// A journal that came back though its update reached the disk whole must not
// undo what a later writer (here one writing through, outside an update,
// which settles it first) put there since, even where the record looks torn
// once a later count shows the journal stale; a record a cut tore is mended
// only by a journal that is whole. The next lock empties either.
TEST(MFilePowerCut, AStaleOrTornJournalChangesNothing) {
    TempDir dir;
    const std::u16string path = dir.file("Rop01.dat");
    const std::string journal = sys::toUtf8(path) + ".jnl";
    ScopedSleeper fast;
    ScopedRetryAnswer no(RetryAnswer::No);
    // Half of record 2 new, the rest old: what a torn rewrite would leave.
    const std::string halfNew = NewRecord(2).substr(0, kBig / 2) + OldRecord(2).substr(kBig / 2);
    struct Case {
        const char* what;
        std::string later;      // record 2 as a later writer leaves it
        bool breakJournal;      // the journal's last byte changed
        bool append;            // the later writer appends a record too
        bool cut;               // no writer: record 2 is left so on the disk, as a cut leaves it
        std::string want;       // record 2 once the file is locked again
    } cases[] = {
        {"a later writer's record", rec(kBig, 'z'), false, false, false, rec(kBig, 'z')},
        {"a later writer put the old record back", OldRecord(2), false, false, false, OldRecord(2)},
        {"a later writer's record that shares bytes with old and new",
         NewRecord(2).substr(0, 10) + rec(kBig - 10, 'z'), false, false, false,
         NewRecord(2).substr(0, 10) + rec(kBig - 10, 'z')},
        {"a later writer appended and left the record as if torn", halfNew, false, true, false, halfNew},
        {"the record torn, the journal whole: mended", halfNew, false, false, true, NewRecord(2)},
        {"the record torn, the journal torn: left", halfNew, true, false, true, halfNew},
    };
    for (const Case& c : cases) {
        writeFileBytes(path, BigFileBefore());
        std::filesystem::remove(journal);
        {
            JournalsKept kept;
            sys::ScopedFileIo scope(kept);
            RewriteInPlace(path, true);
        }
        ASSERT_TRUE(JournalHolds(journal)) << c.what;
        if (c.cut) {
            std::string bytes = fileBytes(path);
            bytes.replace(MFile::kPrefixSize + kHeader + kBig, kBig, c.later);
            writeFileBytes(path, bytes);
        } else {
            MFile f;
            f.OpenPath(path, kBig, MFile::kHeaderMode | MFile::kShared, kHeader);
            f.WriteRecord(c.later.data(), 2);
            if (c.append)
                f.WriteRecord(rec(kBig, 'z').data(), kRecords + 1);
        }
        if (c.breakJournal) {
            std::string bytes = fileBytes(journal);
            bytes.back() ^= 1;
            writeFileBytes(journal, bytes);
        }
        const std::string before = fileBytes(path);
        TouchWithAnUpdate(path);
        const std::string after = fileBytes(path);
        EXPECT_EQ(RecordAt(after, 2), c.want) << c.what;
        for (int n = 3; n <= valueAt<int32_t>(after, 0); ++n)
            EXPECT_EQ(RecordAt(after, n), RecordAt(before, n)) << c.what << ", record " << n;
        EXPECT_FALSE(JournalHolds(journal)) << c.what;
    }
    MFile f;
    f.OpenPath(path, kBig, MFile::kHeaderMode | MFile::kShared, kHeader);
    f.Close(true);
    EXPECT_FALSE(std::filesystem::exists(journal)) << "a file deleted at its close takes its journal along";
}

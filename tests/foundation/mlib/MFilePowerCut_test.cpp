#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/MFile.h"
#include "foundation/mlib/MFileRegistry.h"
#include "platform/sys/file_io.h"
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

// The file's bytes after every sync that reached the disk.
class SyncedStates : public sys::FileIoWrapper {
public:
    explicit SyncedStates(const std::u16string& path) : FileIoWrapper(sys::currentFileIo()), path_(path) {}
    int sync(int fd) override {
        const int e = FileIoWrapper::sync(fd);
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
        ASSERT_EQ(after, synced.back()) << c.what << ": the update ends with a sync";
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

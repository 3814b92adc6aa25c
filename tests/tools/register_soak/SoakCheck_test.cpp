// The soak's checker on the files of a real soak: a clean run passes, and
// each fault put into the bytes of a copy is found under its own name.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"
#include "tools/register_soak/SoakCheck.h"

namespace {

namespace fs = std::filesystem;
using testing_support::fileBytes;
using testing_support::writeFileBytes;

// The receipts are per register, so the clean soak is expected to hold 2 * 10 = 20 in all.
constexpr int kRegisters = 2;
constexpr int kReceipts = 10;

// A record file's bytes, changed in place: record n of a file with the
// given header block lies at 12 + header + (n - 1) * size.
class Bytes {
public:
    // Reads the whole file into memory. The changes stay there until the destructor writes them
    // back, so two objects on one file at a time would overwrite each other's work.
    Bytes(fs::path path, int size, int header) : path_(std::move(path)), size_(size), header_(header) {
        bytes_ = fileBytes(path_);
    }
    // Puts the changes on disk. A temporary does this at the end of its statement and a named
    // object at the end of its lambda, in both cases before the checker runs.
    ~Bytes() { writeFileBytes(path_, bytes_); }
    // For the receipt headers (size 304, header block 4) field 138 of record 3 lies at 12 + 4 + 2
    // * 304 + 138 = 762. Nothing checks the range, so n must be a record that the file holds.
    size_t Offset(int n, int field) const { return 12 + header_ + size_t(n - 1) * size_ + field; }
    template <class T>
    T Get(int n, int field) const {
        T v;
        // Copied rather than read through a cast pointer, since fields such as the double at
        // offset 10 need not be aligned.
        std::memcpy(&v, bytes_.data() + Offset(n, field), sizeof v);
        return v;
    }
    template <class T>
    void Set(int n, int field, T v) {
        std::memcpy(bytes_.data() + Offset(n, field), &v, sizeof v);
    }
    // The negative field cancels the 12 bytes and the header block, which leads to byte 0, where
    // the file keeps its count. SetCount writes the same four bytes.
    int32_t Count() const { return Get<int32_t>(1, -12 - header_); }
    void SetCount(int32_t n) { std::memcpy(bytes_.data(), &n, sizeof n); }
    // Record n appended as a copy; the count follows.
    void AppendCopyOf(int n) {
        // The copy lands at the end of the file, so it becomes record Count() + 1 only when the
        // file ends with its last counted record.
        bytes_ += bytes_.substr(Offset(n, 0), size_);
        SetCount(Count() + 1);
    }
    // Takes absolute positions, as Offset gives them, not record numbers. The two ranges must not
    // overlap. Each replacement has the same width, so the second position stays valid after the
    // first.
    void Swap(size_t a, size_t b, size_t width) {
        std::string x = bytes_.substr(a, width);
        bytes_.replace(a, width, bytes_.substr(b, width));
        bytes_.replace(b, width, x);
    }

private:
    fs::path path_;
    std::string bytes_;
    int size_, header_;
};

// The soak runs once for the suite and its result is never changed. Each test works on its own
// copy, so the damage done by one cannot reach another.
class SoakCheckTest : public ::testing::Test {
protected:
    // One clean soak for the whole program, without faults of its own.
    static void SetUpTestSuite() {
        dir_ = new testing_support::TempDir;
        const std::string root = (dir_->path() / "clean").string();
        // Every kind of disturbance is set to 0, so any fault the checker finds was put in by a
        // test or is a real error. The time limit keeps a stuck soak from blocking the suite.
        std::vector<std::string> args = {REGISTER_SOAK_PATH, "--root", root, "--registers", std::to_string(kRegisters),
                                         "--receipts", std::to_string(kReceipts), "--kill-every-ms", "0", "--cuts",
                                         "0", "--share-losses", "0", "--full-disks", "0", "--limit-s", "120"};
        const pid_t pid = fork();
        if (pid == 0) {
            // execv needs a list of pointers ending in a null pointer. They point into args, which
            // therefore has to stay unchanged until the call.
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            freopen("/dev/null", "w", stdout);
            execv(argv[0], argv.data());
            // Reached only when execv fails. _exit ends the child without running the test
            // program's own cleanup a second time, and 127 makes the tests stop at their first
            // assertion.
            _exit(127);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        // A soak ended by a signal has no exit code and is recorded as -1, so it cannot pass for a
        // success.
        soakExit_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    SoakCheckTest() {
        fs::copy(dir_->path() / "clean", copy_.path() / "soak", fs::copy_options::recursive);
        // An EXPECT, because a fatal assertion cannot be used in a constructor. The world is read
        // once and stays valid when a test renews its copy from the same clean folder.
        EXPECT_TRUE(soak::ReadWorld((Root() / "world.txt").string(), world_));
    }

    fs::path Root() const { return copy_.path() / "soak"; }
    fs::path Company() const { return Root() / "vesbo" / "2026" / "001"; }
    // Builds the input anew from the current copy, so it can be called again after each change on
    // disk.
    soak::Findings Check() const {
        soak::CheckInput input{Company(), {}, world_};
        for (int r = 1; r <= kRegisters; ++r)
            input.registerFolders[r] = Root() / ("kasa" + std::to_string(r)) / "2026";
        return soak::Check(input);
    }

    static testing_support::TempDir* dir_;
    static int soakExit_;
    testing_support::TempDir copy_;
    soak::World world_;
};

testing_support::TempDir* SoakCheckTest::dir_ = nullptr;
int SoakCheckTest::soakExit_ = -1;

TEST_F(SoakCheckTest, ACleanSoakHasEveryReceiptOnceAndNothingElse) {
    ASSERT_EQ(soakExit_, 0);
    const soak::Findings f = Check();
    EXPECT_EQ(f.Count("receipts expected"), kRegisters * kReceipts);
    EXPECT_EQ(f.Count("receipts stored"), kRegisters * kReceipts);
    // More than 20, not exactly 20: the number of turnover records is not tied one to one to the
    // receipts.
    EXPECT_GT(f.Count("turnover records"), kRegisters * kReceipts);
    for (const std::string& kind : soak::kFaultKinds)
        EXPECT_EQ(f.Count(kind), 0) << kind;
    // Also fails on a detail that belongs to none of the listed kinds, and prints it.
    for (const std::string& d : f.Details())
        ADD_FAILURE() << d;
}

// Field offsets as the layouts give them.
constexpr int kHdr = 304, kLine = 34, kRop = 112, kGoods = 134, kDebt = 87;

// Each case pairs one change of bytes with the name under which the checker must report it. The
// changes are made to a fresh copy, so the cases are independent and their order does not matter.
TEST_F(SoakCheckTest, EachFaultInTheBytesIsFoundUnderItsName) {
    ASSERT_EQ(soakExit_, 0);
    struct Case {
        const char* fault;
        std::function<void(const fs::path& company, const fs::path& root)> put;
        const char* found;
    } cases[] = {
        {"a line takes another receipt's price",
         [](auto& c, auto&) {
             Bytes lines(c / "TrRop01.dat", kLine, 0);
             lines.Set(1, 10, lines.Get<double>(lines.Count(), 10));
         },
         "receipts with foreign lines"},
        {"a receipt's header is blanked",
         [](auto& c, auto&) { Bytes(c / "TrRac01.dat", kHdr, 4).Set<int64_t>(3, 138, 0); },
         "receipts lost"},
        {"a header is stored twice",
         [](auto& c, auto&) {
             Bytes h(c / "TrRac01.dat", kHdr, 4);
             h.AppendCopyOf(2);
         },
         "receipts doubled"},
        {"two headers name the same lines",
         [](auto& c, auto&) {
             Bytes h(c / "TrRac01.dat", kHdr, 4);
             // Field 296 is the header's reference to its lines. Receipt 2 now points to those of
             // receipt 1.
             h.Set<int32_t>(2, 296, h.Get<int32_t>(1, 296));
         },
         "line records shared"},
        {"the line file loses its last counted line",
         [](auto& c, auto&) {
             Bytes lines(c / "TrRop01.dat", kLine, 0);
             // Only the count shrinks. The bytes of the last line remain in the file but no longer
             // belong to it.
             lines.SetCount(lines.Count() - 1);
         },
         "receipts with wrong lines"},
        {"a total differs from the receipt",
         [](auto& c, auto&) { Bytes(c / "TrRac01.dat", kHdr, 4).Set<double>(1, 154, 0.01); },
         "total mismatches"},
        {"an article's stock is off",
         [](auto& c, auto&) {
             Bytes goods(c / "Roba01.dat", kGoods, 0);
             // Adding 1 to the stored value gives a wrong stock whatever the soak left there.
             goods.Set<double>(1, 86, goods.Get<double>(1, 86) + 1);
         },
         "stock mismatches"},
        {"a turnover record's quantity changes",
         [](auto& c, auto&) {
             Bytes rop(c / "Rop01.dat", kRop, 4);
             rop.Set<double>(1, 30, rop.Get<double>(1, 30) + 1);
         },
         "turnover mismatches"},
        {"a turnover record is counted without its keys",
         [](auto& c, auto&) {
             Bytes rop(c / "Rop01.dat", kRop, 4);
             // The record and the count grow while the index files are left alone, so the new
             // record has no key.
             rop.AppendCopyOf(1);
         },
         "keyless turnover records"},
        {"a debt's amount differs",
         [](auto& c, auto&) { Bytes(c / "KupZad.dat", kDebt, 0).Set<double>(1, 55, 12345.0); },
         "debt mismatches"},
        {"two entries of the time index change places",
         [](auto& c, auto&) {
             Bytes idx(c / "TrRac01.idx", 1016, 4);
             // Field -4 of record 1 is byte 12, the start of the 4-byte header block. It holds the
             // record number of the index's root page.
             const int root = idx.Get<int32_t>(1, -4);
             // Exchanges two neighbouring 8-byte values in the root page. With root 1 they lie at
             // bytes 20 and 28. The page keeps its size and values, and only their order is wrong.
             idx.Swap(idx.Offset(root, 4), idx.Offset(root, 12), 8);
         },
         "index damage"},
        {"a register counts a receipt it does not hold",
         [](auto&, auto& root) {
             Bytes own(root / "kasa1" / "2026" / "TrRac01.dat", kHdr, 4);
             // Writes to the header block at byte 12 and leaves the count at byte 0 as it is. With
             // 10 records the block would then say 11.
             own.Set<int32_t>(1, -4, own.Count() + 1);
         },
         "record file damage"},
        {"a register has sent less than it counted",
         [](auto&, auto& root) { writeFileBytes(root / "kasa2" / "2026" / "RepTo.dat", testing_support::le32({3})); },
         "receipts not sent"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fault);
        // Removed first, because fs::copy without an overwrite option fails on files that exist,
        // and a leftover change would blur the next case.
        fs::remove_all(Root());
        fs::copy(dir_->path() / "clean", Root(), fs::copy_options::recursive);
        c.put(Company(), Root());
        const soak::Findings f = Check();
        // At least one, since a single changed field may be noticed in more than one place.
        EXPECT_GE(f.Count(c.found), 1) << c.found;
    }
}

}  // namespace

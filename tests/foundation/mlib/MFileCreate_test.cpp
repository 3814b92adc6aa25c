// Two registers opening a missing shared file at one moment.
#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "platform/sys/file_io.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

constexpr int kFlags = MFile::kHeaderMode | MFile::kShared;

// Reports the file empty once, as it was when the second register opened
// it, before the first had written anything.
class SeesTheFileEmptyOnce : public sys::FileIoWrapper {
public:
    using FileIoWrapper::FileIoWrapper;
    int size(int fd, int64_t& length) override {
        if (!seen_) {
            seen_ = true;
            length = 0;
            return 0;
        }
        return inner().size(fd, length);
    }

private:
    bool seen_ = false;
};

TEST(MFileCreate, ASecondRegisterCreatingTheFileKeepsTheFirstOnesRecords) {
    TempDir dir;
    const std::u16string path = dir.file("TrRac01.dat");
    MFile first;
    first.OpenPath(path, 8, kFlags, 4);
    first.Lock();
    first.WriteRecord("receipt", 1);
    first.WriteRecord("receipt", 2);
    first.Unlock();

    MFile second;
    {
        SeesTheFileEmptyOnce late(sys::currentFileIo());
        sys::ScopedFileIo scope(late);
        second.OpenPath(path, 8, kFlags, 4);
    }
    EXPECT_EQ(second.GetRecordCount(), 2);
    EXPECT_EQ(first.GetRecordCount(), 2);
    char record[8];
    second.ReadRecord(record, 2);
    EXPECT_STREQ(record, "receipt");
}

}  // namespace

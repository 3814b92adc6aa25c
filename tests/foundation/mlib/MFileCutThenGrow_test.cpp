#include <gtest/gtest.h>

#include "foundation/mlib/MFile.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/TempDir.h"

using MLib::MFile;
using namespace testing_support;

namespace {

// A cut with a locked update, then a truncation that reaches above the cut
// in the same update: the records cut away must not come back, and nothing
// of the update reaches the disk before its end.
TEST(MFileCutThenGrow, RecordsCutInTheUpdateDoNotReturnAndTheDiskWaitsForItsEnd) {
    TempDir dir;
    const std::u16string path = dir.file("TrRb.dat");
    MFile f;
    f.OpenPath(path, 4, MFile::kHeaderMode | MFile::kShared, 2);
    f.WriteHeader("hh");
    for (const char* r : {"old1", "old2", "old3", "old4", "old5", "old6"})
        f.WriteRecord(r, f.GetRecordCount() + 1);
    const std::string before = fileBytes(path);

    f.Lock();
    f.BeginCache();
    f.WriteRecord("new1", 1);
    f.Truncate(3);  // goes with the update
    f.Truncate(5);  // above the cut, below the stored count
    EXPECT_EQ(fileBytes(path), before) << "the disk moved inside the update";
    char got[5] = {};
    f.ReadRecord(got, 4);
    EXPECT_NE(std::string(got, 4), "old4") << "a record cut in the update came back";
    f.EndCache();
    f.Unlock();
    const std::string after = fileBytes(path);
    EXPECT_EQ(after.find("old4"), std::string::npos) << "a cut record is stored again";
    EXPECT_EQ(after.find("old5"), std::string::npos) << "a cut record is stored again";
}

}  // namespace

#pragma once
// A fixture for lock sets over small record files (4-byte records, shared,
// with a header) whose files each sync in a round of their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/mlib/LockSet.h"
#include "platform/sys/utf.h"
#include "tests/support/RecordFileBytes.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"
#include "tests/support/TempDir.h"

class TwoRoundSetTest : public ::testing::Test {
protected:
    static constexpr int kHdrShared = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

    // A name may lie in a folder below the test's ("001/B").
    void Open(MLib::MFileRef& f, const std::string& name) const {
        std::filesystem::create_directories(std::filesystem::path(Path(name)).parent_path());
        f.OpenPath(sys::fromUtf8(Path(name)), 4, kHdrShared, 0);
    }
    std::string Path(const std::string& name) const { return (dir.path() / (name + ".dat")).string(); }
    // The record count as the file's bytes hold it.
    int32_t StoredCount(const std::string& name) const {
        return testing_support::valueAt<int32_t>(testing_support::fileBytes(Path(name)), 0);
    }
    static void Put(MLib::MFileRef& f, int32_t v) { f.WriteRecord(&v, f.GetRecordCount() + 1); }
    // Each file in a sync round of its own, in the order given.
    static void AddInRounds(LockSet& set, const std::vector<MLib::MFileRef*>& files) {
        for (size_t i = 0; i < files.size(); ++i) {
            set.SyncRound(static_cast<int>(i) + 1);
            set.AddWrite(*files[i]);
        }
    }

    testing_support::TempDir dir;
    testing_support::ScopedRetryAnswer no{testing_support::RetryAnswer::No};
    testing_support::ScopedSleeper fast{[](int) {}};
};

// Every file call of an update failing in turn, as a full disk would fail
// it: the update throws (or a lock retry gets past it), lets go of every
// lock, leaves no key pointing past the records, no lookup finds a record of
// another key, and the same update then works.
#include <gtest/gtest.h>

#include <errno.h>

#include <climits>
#include <filesystem>
#include <functional>
#include <vector>
#include <memory>
#include <string>

#include "foundation/mlib/MFileException.h"
#include "tests/register_app/files/GoodsFixture.h"
#include "tests/support/ScopedFileFaults.h"
#include "tests/support/ScopedRetryAnswer.h"
#include "tests/support/ScopedSleeper.h"

namespace {

using namespace goods_test;
using testing_support::ScopedFileFaults;
using sys::FileCall;

struct Scenario {
    const char* what;
    std::function<void(CTrobRb&)> setUp;
    std::function<void(CTrobRb&)> update;
    // What the update must have done once it went through.
    std::function<void(CTrobRb&, const std::string&)> check;
};

// Goods 1..4 with codes G1..G4, the one of accounting number 2 deleted.
void FourGoods(CTrobRb& rb) {
    for (int i = 1; i <= 4; ++i)
        AddNew(rb, Goods{u"G" + std::u16string(1, char16_t(u'0' + i)), i});
    rb.DeleteByAccountingNo(2);
}

// Every entry of an index, in key order.
template <class K>
std::vector<IndexEntry<K>> Entries(const testing_support::TempDir& dir, const char16_t* name, const K& lowest) {
    IndexFile<K> index;
    index.Open(dir.folder().c_str(), name);
    std::vector<IndexEntry<K>> out;
    index.BeginWalk(lowest);
    while (const auto e = index.NextEntry())
        out.push_back(*e);
    return out;
}

// No entry points past the records, and every code and number a lookup
// finds gives a record that files it.
void ExpectLookupsSound(const testing_support::TempDir& dir, CTrobRb& rb, const std::string& where) {
    const int count = rb.GetRecordCount();
    for (const auto& e : Entries(dir, u"TrRbEan.idx", MLib::MString<15>())) {
        EXPECT_LE(e.record, count) << where;
        if (rb.FindByCode(e.key)) {
            EXPECT_EQ(rb.Rec().code.Compare(e.key), 0) << where;
        }
    }
    for (const auto& e : Entries(dir, u"TrRbRx.idx", INT32_MIN)) {
        EXPECT_LE(e.record, count) << where;
        if (e.key != 0 && rb.FindByAccountingNo(e.key)) {
            EXPECT_EQ(rb.Rec().GetAccountingNo(), e.key) << where;
        }
    }
}

int LockLevel(const testing_support::TempDir& dir, const char16_t* name, int size) {
    MLib::MFileRef ref;
    ref.Open(dir.folder().c_str(), name, size, MLib::MFile::kHeaderMode | MLib::MFile::kShared,
             size == 93 ? 0 : 4);
    return ref.File()->GetLockLevel();
}

TEST(RegisterTableFaults, EveryFailingCallLeavesTheFilesUsable) {
    testing_support::ScopedRetryAnswer no(testing_support::RetryAnswer::No);
    testing_support::ScopedSleeper fast;
    const Scenario scenarios[] = {
        {"new goods into a free record", FourGoods, [](CTrobRb& rb) { AddNew(rb, Goods{u"N1", 10}); },
         [](CTrobRb& rb, const std::string& where) {
             EXPECT_TRUE(rb.FindByCode(u"N1")) << where;
             EXPECT_TRUE(rb.FindByAccountingNo(10)) << where;
         }},
        {"new goods appended", [](CTrobRb& rb) { AddNew(rb, Goods{u"G1", 1}); },
         [](CTrobRb& rb) { AddNew(rb, Goods{u"N1", 10}); },
         [](CTrobRb& rb, const std::string& where) { EXPECT_TRUE(rb.FindByCode(u"N1")) << where; }},
        {"stored goods with a new code", FourGoods,
         [](CTrobRb& rb) {
             ASSERT_TRUE(rb.FindByAccountingNo(3));
             rb.Rec().SetCode(u"N3");
             rb.Save();
         },
         [](CTrobRb& rb, const std::string& where) {
             EXPECT_FALSE(rb.FindByCode(u"G3")) << where;
             ASSERT_TRUE(rb.FindByCode(u"N3")) << where;
             EXPECT_EQ(rb.GetRecordNumber(), 3) << where;
         }},
        {"delete", FourGoods, [](CTrobRb& rb) { rb.DeleteByAccountingNo(3); },
         [](CTrobRb& rb, const std::string& where) {
             EXPECT_FALSE(rb.FindByCode(u"G3")) << where;
             EXPECT_FALSE(rb.FindByAccountingNo(3)) << where;
         }},
    };
    for (const Scenario& s : scenarios) {
        // The files before the update, made once and copied for every run.
        testing_support::TempDir before;
        {
            CTrobRb rb(before.folder());
            s.setUp(rb);
        }
        int calls = 0;
        {
            testing_support::TempDir dir;
            std::filesystem::copy(before.path(), dir.path(), std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
            CTrobRb rb(dir.folder());
            ScopedFileFaults counting;
            s.update(rb);
            calls = counting.io().calls(FileCall::Any);
        }
        ASSERT_GT(calls, 0) << s.what;
        int failures = 0;
        for (int k = 1; k <= calls; ++k) {
            const std::string where = std::string(s.what) + ", call " + std::to_string(k);
            testing_support::TempDir dir;
            std::filesystem::copy(before.path(), dir.path(), std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
            auto rb = std::make_unique<CTrobRb>(dir.folder());
            bool failed = false;
            {
                ScopedFileFaults full(FileCall::Any, k, ENOSPC);
                try {
                    s.update(*rb);
                } catch (const MLib::MFileException&) {
                    failed = true;
                }
            }
            EXPECT_EQ(LockLevel(dir, u"TrRb.dat", 93), 0) << where;
            EXPECT_EQ(LockLevel(dir, u"TrRbEan.idx", 1020), 0) << where;
            EXPECT_EQ(LockLevel(dir, u"TrRbRx.idx", 1016), 0) << where;
            ExpectLookupsSound(dir, *rb, where);
            if (!failed) {
                EXPECT_EQ(rb->CheckIndexes(), "") << where;
                continue;
            }
            ++failures;
            // The same object goes on: the update again, then another.
            s.update(*rb);
            AddNew(*rb, Goods{u"LAST", 99});
            EXPECT_TRUE(rb->FindByCode(u"LAST")) << where;
            s.check(*rb, where);
            ExpectLookupsSound(dir, *rb, where);
        }
        EXPECT_GT(failures, calls / 2) << s.what;
    }
}

}  // namespace

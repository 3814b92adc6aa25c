/*
 * Checks that customers in the file can be found by code, identification and accounting number
 * after being added, changed, deleted or replaced. Each successful lookup makes the found record
 * current, and Rec and Save then work on that record, so the order of lookups and changes matters.
 * After the changes, ExpectKeysResolve reads the records straight from the file and compares them
 * with what the indexes return.
 */
#include "register_app/files/CTrobKup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/sys/utf.h"
#include "tests/register_app/files/GoodsFixture.h"

namespace {

using namespace goods_test;

class CTrobKupTest : public ::testing::Test {
protected:
    testing_support::TempDir dir;
    // Declared after dir because it is built from that folder, and it is destroyed before the
    // folder goes.
    CTrobKup kup{dir.folder()};

    // Every live record is found under each of its keys, and only there.
    void ExpectKeysResolve(const std::string& where) {
        const int count = kup.GetRecordCount();
        for (int n = 1; n <= count; ++n) {
            // Read from the file and not through kup, so the expected keys do not depend on the
            // indexes being tested.
            const std::string bytes = RecordBytes(dir, "TrKup.dat", 201, n);
            KupRecord rec;
            std::memcpy(&rec, bytes.data(), sizeof rec);
            if (rec.IsDeleted())
                continue;
            // An empty code or identification has no key, so there is nothing to look up. The
            // accounting number below is checked without such a condition.
            if (!rec.code.IsEmpty()) {
                EXPECT_TRUE(kup.FindById(rec.GetCode())) << where;
                EXPECT_EQ(kup.GetRecordNumber(), n) << where << " code " << sys::toUtf8(rec.GetCode());
            }
            if (!rec.buyerId.IsEmpty()) {
                EXPECT_TRUE(kup.FindById(rec.GetBuyerId())) << where;
                EXPECT_EQ(kup.GetRecordNumber(), n) << where << " id " << sys::toUtf8(rec.GetBuyerId());
            }
            EXPECT_TRUE(kup.FindByAccountingNo(rec.GetAccountingNo())) << where;
            EXPECT_EQ(kup.GetRecordNumber(), n) << where;
        }
        // Lookups cannot reveal a leftover key that points to a changed record. The index check
        // covers that, and an empty text means it found nothing.
        EXPECT_EQ(kup.CheckIndexes(), "") << where;
    }
};

TEST_F(CTrobKupTest, KeysFollowEveryChangeOfAStoredCustomer) {
    // Each row: the customer as stored before (none when its number is 0),
    // as saved after, the ids that find it then and those that no longer do.
    struct Row {
        const char* what;
        Customer before;
        Customer after;
        std::vector<std::u16string> found;
        std::vector<std::u16string> gone;
        bool deleteFirst = false;  // the link's copy of a changed code
    } rows[] = {
        {"no code", {}, {u"", u"10:111", 1}, {u"10:111"}, {u""}},
        {"no identification", {}, {u"K2", u"", 2}, {u"K2", u"k2"}, {}},
        {"code changed", {u"K3", u"10:333", 3}, {u"K33", u"10:333", 3}, {u"K33", u"10:333"}, {u"K3"}},
        {"identification changed", {u"K4", u"10:444", 4}, {u"K4", u"11:444", 4}, {u"K4", u"11:444"}, {u"10:444"}},
        {"accounting number changed", {u"K5", u"10:555", 5}, {u"K5", u"10:555", 55}, {u"K5", u"10:555"}, {}},
        {"code emptied", {u"K6", u"10:666", 6}, {u"", u"10:666", 6}, {u"10:666"}, {u"K6"}},
        {"identification added", {u"K7", u"", 7}, {u"K7", u"12:777", 7}, {u"K7", u"12:777"}, {}},
        {"code changed, deleted first", {u"K8", u"10:888", 8}, {u"K88", u"10:888", 8}, {u"K88", u"10:888"}, {u"K8"},
         true},
    };
    // The rows share one file, so the check at the end of each pass also covers the customers of
    // earlier rows.
    for (const Row& r : rows) {
        if (r.before.accountingNo != 0) {
            AddNew(kup, r.before);
            // Makes the stored customer current, so that the fill and save below change this
            // record and do not add another.
            ASSERT_TRUE(kup.FindByAccountingNo(r.before.accountingNo)) << r.what;
            // The record stays current after the delete, and the save brings it back under its new
            // keys.
            if (r.deleteFirst)
                kup.DeleteByAccountingNo(r.before.accountingNo);
            Fill(kup.Rec(), r.after);
            kup.Save();
        } else {
            AddNew(kup, r.after);
        }
        // Read before the lookups below, as each of them moves the current record.
        const int n = kup.GetRecordNumber();
        // The row with code K2 also looks for k2, so upper and lower case must find the same
        // customer.
        for (const auto& id : r.found) {
            EXPECT_TRUE(kup.FindById(id)) << r.what << ": " << sys::toUtf8(id);
            EXPECT_EQ(kup.GetRecordNumber(), n) << r.what;
            EXPECT_EQ(kup.Rec().GetAccountingNo(), r.after.accountingNo) << r.what;
        }
        for (const auto& id : r.gone)
            EXPECT_FALSE(kup.FindById(id)) << r.what << ": " << sys::toUtf8(id);
        // When 5 becomes 55, the old number must stop finding the customer.
        if (r.before.accountingNo != r.after.accountingNo && r.before.accountingNo != 0) {
            EXPECT_FALSE(kup.FindByAccountingNo(r.before.accountingNo)) << r.what;
        }
        ExpectKeysResolve(r.what);
    }
}

TEST_F(CTrobKupTest, DeletedCustomerLeavesOnlyKeyZero) {
    AddNew(kup, Customer{u"K1", u"10:1", 1});
    AddNew(kup, Customer{u"K2", u"10:2", 2});
    kup.DeleteByAccountingNo(1);
    EXPECT_FALSE(kup.FindById(u"K1"));
    EXPECT_FALSE(kup.FindById(u"10:1"));
    // A deleted record stays in the file and is listed as free under key zero of this index, here
    // record 1.
    EXPECT_EQ(FreeList(dir, u"TrKupRt.idx"), std::vector<int>{1});
    ExpectKeysResolve("after delete");
    // The next customer takes the free record.
    EXPECT_EQ(AddNew(kup, Customer{u"K3", u"", 3}), 1);
    // Taking record 1 again must also remove it from the free list, or a later customer would
    // overwrite K3.
    EXPECT_EQ(FreeList(dir, u"TrKupRt.idx"), std::vector<int>{});
    ExpectKeysResolve("after reuse");
}

TEST_F(CTrobKupTest, LookupsThatFindNothingClearTheRecord) {
    AddNew(kup, Customer{u"K1", u"10:1", 1});
    // A customer is loaded first, so there is something for the failed lookup to clear. Leftover
    // data could be taken for the customer that was asked for.
    ASSERT_TRUE(kup.FindById(u"K1"));
    EXPECT_FALSE(kup.FindById(u"nema"));
    EXPECT_EQ(kup.GetRecordNumber(), 0);
    EXPECT_EQ(kup.Rec().GetAccountingNo(), 0);
    EXPECT_EQ(kup.Rec().GetCode(), u"");
    // Loads a customer again, this time by identification, so the failed lookup by number is also
    // seen to clear it.
    ASSERT_TRUE(kup.FindById(u"10:1"));
    EXPECT_FALSE(kup.FindByAccountingNo(0));
    EXPECT_EQ(kup.Rec().GetAccountingNo(), 0);
    // An empty id is never a key.
    EXPECT_FALSE(kup.FindById(u""));
}

}  // namespace

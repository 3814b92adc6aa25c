// The bytes of index files: page layouts, split points, separators, chain
// and header, checked at the offsets of the file format as written down for
// the back office, not through the code's own layout tables.
#include <gtest/gtest.h>

#include "foundation/mlib/LockSet.h"
#include "tests/accounting_db/IndexTestKit.h"

using namespace index_test;

namespace {

// The format, per layout, written out by hand.
struct Layout {
    // Offsets are counted from the start of a page, whose keys begin at byte 4, after two 16-bit
    // fields. For int leaves, 126 keys of 4 bytes end at 508 and 126 record numbers at 1012, where
    // the next-leaf field is. Inner pages hold one child more than keys: 84 keys, 84 records and
    // 85 children fill 1016 bytes.
    int pageSize;
    int leafRecords, leafNext, leafCapacity;
    int innerRecords, innerChildren;
    int left, right;  // leaf split
};

// Declared without a body, so a key type that is used without a row here fails to link instead of
// being checked against wrong numbers.
template <class K> Layout LayoutOf();
template <> Layout LayoutOf<int>() { return {1016, 508, 1012, 126, 340, 676, 63, 63}; }
template <> Layout LayoutOf<unsigned>() { return {1016, 508, 1012, 126, 340, 676, 63, 63}; }
template <> Layout LayoutOf<MLib::DTime>() { return {1016, 508, 1012, 126, 340, 676, 63, 63}; }
template <> Layout LayoutOf<MLib::CTime>() { return {1016, 676, 1012, 84, 508, 760, 42, 42}; }
template <> Layout LayoutOf<MLib::MString<8>>() { return {1016, 676, 1012, 84, 508, 760, 42, 42}; }
// Nothing is aligned: 4 + 53 * 15 = 799, and 53 record numbers later the next-leaf field is at the
// odd offset 1011. With an odd capacity the right leaf gets the extra entry.
template <> Layout LayoutOf<MLib::MString<15>>() { return {1020, 799, 1011, 53, 664, 840, 26, 27}; }
template <> Layout LayoutOf<MLib::MString<38>>() { return {1020, 916, 1012, 24, 840, 928, 12, 12}; }
template <> Layout LayoutOf<MLib::MWString<30>>() { return {960, 844, 900, 14, 844, 900, 7, 7}; }

// The range is half open, and an empty one counts as zero, which suits layouts where an array runs
// right up to the next field.
bool AllZero(const std::string& b, size_t from, size_t to) {
    for (size_t i = from; i < to; ++i)
        if (b[i] != 0)
            return false;
    return true;
}

template <class K>
class IndexFormat : public ::testing::Test {
protected:
    testing_support::TempDir dir;
};
TYPED_TEST_SUITE(IndexFormat, AllKinds);

TYPED_TEST(IndexFormat, FirstLeafSplitWritesTwoLeavesAndAnInnerRoot) {
    using K = TypeParam;
    const Layout f = LayoutOf<K>();
    const int keySize = static_cast<int>(StoredKey<K>(0).size());
    IndexFile<K> idx;
    idx.Open(this->dir.folder().c_str(), u"T.idx");
    // Stops one short of the capacity. No lock set is open, so each insert must have reached the
    // file by the time it returns, as the bytes are read while the index is still open.
    for (int i = 1; i < f.leafCapacity; ++i)
        idx.Insert(MakeKey<K>(i), i);
    const std::string before = fileBytes(this->dir.file("T.idx"));
    ASSERT_EQ(before.size(), 16u + f.pageSize);  // still one leaf, never full at rest
    EXPECT_EQ(I16(before, 18), f.leafCapacity - 1);

    // The entry that fills the leaf also splits it: for int, the 126th leaves 63 on each side.
    idx.Insert(MakeKey<K>(f.leafCapacity), f.leafCapacity);
    const std::string b = fileBytes(this->dir.file("T.idx"));
    ASSERT_EQ(b.size(), 16u + 3u * f.pageSize);
    EXPECT_EQ(I32(b, 0), 3);
    EXPECT_EQ(I32(b, 4), f.pageSize);
    EXPECT_EQ(I32(b, 8), 4);
    EXPECT_EQ(I32(b, 12), 3) << "the new root is page 3";

    // Pages are numbered from 1 and follow the 16-byte header; with 1016-byte pages these three
    // start at 16, 1032 and 2048.
    const size_t p1 = PageAt(1, f.pageSize), p2 = PageAt(2, f.pageSize), p3 = PageAt(3, f.pageSize);
    // Left leaf: the first part, chained to the new page.
    EXPECT_EQ(I16(b, p1), 1);
    EXPECT_EQ(I16(b, p1 + 2), f.left);
    EXPECT_EQ(b.substr(p1 + 4, keySize), StoredKey<K>(1));
    EXPECT_EQ(b.substr(p1 + 4 + size_t(f.left - 1) * keySize, keySize), StoredKey<K>(f.left));
    EXPECT_EQ(I32(b, p1 + f.leafRecords), 1);
    EXPECT_EQ(I32(b, p1 + f.leafRecords + 4 * (f.left - 1)), f.left);
    EXPECT_EQ(I32(b, p1 + f.leafNext), 2);
    // The entries moved to the right leaf must be wiped here, not just cut off by the smaller
    // count.
    EXPECT_TRUE(AllZero(b, p1 + 4 + size_t(f.left) * keySize, p1 + f.leafRecords)) << "slots past the count are zero";
    EXPECT_TRUE(AllZero(b, p1 + f.leafRecords + 4 * f.left, p1 + f.leafNext));
    EXPECT_TRUE(AllZero(b, p1 + f.leafNext + 4, p2)) << "bytes after the next-leaf field are zero";
    // Right leaf: the rest, ending the chain.
    EXPECT_EQ(I16(b, p2), 1);
    EXPECT_EQ(I16(b, p2 + 2), f.right);
    EXPECT_EQ(b.substr(p2 + 4, keySize), StoredKey<K>(f.left + 1));
    EXPECT_EQ(I32(b, p2 + f.leafRecords), f.left + 1);
    EXPECT_EQ(b.substr(p2 + 4 + size_t(f.right - 1) * keySize, keySize), StoredKey<K>(f.leafCapacity));
    EXPECT_EQ(I32(b, p2 + f.leafNext), 0);
    // Root: one separator, a copy of the right leaf's first entry.
    EXPECT_EQ(I16(b, p3), 0);
    EXPECT_EQ(I16(b, p3 + 2), 1);
    // The separator is the whole entry, key and record number, and it also stays in the right
    // leaf.
    EXPECT_EQ(b.substr(p3 + 4, keySize), StoredKey<K>(f.left + 1));
    EXPECT_EQ(I32(b, p3 + f.innerRecords), f.left + 1);
    EXPECT_EQ(I32(b, p3 + f.innerChildren), 1);
    EXPECT_EQ(I32(b, p3 + f.innerChildren + 4), 2);
    EXPECT_TRUE(AllZero(b, p3 + 4 + keySize, p3 + f.innerRecords));
    EXPECT_TRUE(AllZero(b, p3 + f.innerChildren + 8, p3 + f.pageSize));

    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
    for (int i = 1; i <= f.leafCapacity; ++i)
        ASSERT_EQ(idx.Find(MakeKey<K>(i)), i) << i;
}

TYPED_TEST(IndexFormat, FirstInsertMakesPageOneALeafRoot) {
    using K = TypeParam;
    const Layout f = LayoutOf<K>();
    IndexFile<K> idx;
    idx.Open(this->dir.folder().c_str(), u"T.idx");
    const std::string empty = fileBytes(this->dir.file("T.idx"));
    EXPECT_EQ(empty, le32({0, f.pageSize, 4, 0})) << "a new index is a prefix and root 0";

    // Key and record number differ on purpose, so a mix-up of the two fields would show.
    idx.Insert(MakeKey<K>(7), 42);
    const std::string b = fileBytes(this->dir.file("T.idx"));
    ASSERT_EQ(b.size(), 16u + f.pageSize);
    EXPECT_EQ(b.substr(0, 16), le32({1, f.pageSize, 4, 1}));
    EXPECT_EQ(I16(b, 16), 1);
    EXPECT_EQ(I16(b, 18), 1);
    EXPECT_EQ(b.substr(20, StoredKey<K>(7).size()), StoredKey<K>(7));
    EXPECT_EQ(I32(b, 16 + f.leafRecords), 42);
    EXPECT_EQ(I32(b, 16 + f.leafNext), 0);
}

// Ascending 32-bit keys fill leaves of 63; the 84th separator splits the root.
TEST(IndexFormat32, InnerSplitKeepsTheSeparatorInTheRightPage) {
    testing_support::TempDir dir;
    IndexFile<int> idx;
    idx.Open(dir.folder().c_str(), u"T.idx");
    // The first split, at 126 keys, gives two leaves and one separator. Each 63 further keys add
    // one of each, so 83 more rounds make 84 separators in 5355 inserts.
    const int inserts = 126 + 83 * 63;
    {
        // All inserts form one update, and the block closes the set before the file is read.
        LockSet update;
        update.AddWrite(idx.Handle());
        for (int i = 1; i <= inserts; ++i)
            idx.Insert(i, i);
    }
    const std::string b = fileBytes(dir.file("T.idx"));
    const int pages = I32(b, 0);
    const int root = I32(b, 12);
    ASSERT_EQ(root, pages) << "the new root is written last";
    const size_t r = PageAt(root, 1016);
    ASSERT_EQ(I16(b, r), 0);
    ASSERT_EQ(I16(b, r + 2), 1);
    const int left = I32(b, r + 676), right = I32(b, r + 680);
    // The old root was page 3, from the first leaf split. The 85 leaves and three inner pages make
    // 88 pages, with the right half at 87 and the root at 88.
    EXPECT_EQ(left, 3) << "the old root keeps its number";
    EXPECT_EQ(right, pages - 1);
    const size_t lp = PageAt(left, 1016), rp = PageAt(right, 1016);
    // 42 and 42 account for all 84 separators, so the one in the root is a copy and not an entry
    // taken out of the right page.
    EXPECT_EQ(I16(b, lp + 2), 42);
    EXPECT_EQ(I16(b, rp + 2), 42);
    // The promoted separator heads the right page too.
    EXPECT_EQ(b.substr(r + 4, 4), b.substr(rp + 4, 4));
    EXPECT_EQ(I32(b, r + 340), I32(b, rp + 340));
    // 1 + 63 * 43 is 2710. Separator n is the first key of leaf n + 1, and the right page begins
    // with separator 43.
    EXPECT_EQ(I32(b, r + 4), 1 + 63 * 43) << "the first key of the 44th leaf";
    // Child 0 of the right page repeats the left page's last child.
    EXPECT_EQ(I32(b, rp + 676), I32(b, lp + 676 + 4 * 42));
    EXPECT_TRUE(AllZero(b, lp + 4 + 42 * 4, lp + 340));
    EXPECT_TRUE(AllZero(b, lp + 676 + 43 * 4, lp + 1016));

    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
    for (int i = 1; i <= inserts; ++i)
        ASSERT_EQ(idx.Find(i), i) << i;
    auto all = WalkFrom(idx, 0);
    ASSERT_EQ(all.size(), size_t(inserts));
    for (int i = 0; i < inserts; ++i)
        ASSERT_EQ(all[i].key, i + 1);
    // Inserting around the promoted separator still lands in the right place.
    const int sep = I32(b, r + 4);
    // Equal keys are ordered by record number. Entry (2710, 1) sorts before the separator (2710,
    // 2710) and (2710, 102710) after it, so the run of equal keys crosses from the left subtree to
    // the right one, and Find must still give the lowest record.
    idx.Insert(sep, 1);
    idx.Insert(sep, sep + 100000);
    idx.Insert(sep - 1, 7);
    EXPECT_EQ(idx.Find(sep), 1);
    const auto run = RecordsOf(WalkFrom(idx, sep));
    EXPECT_EQ(std::vector<int32_t>(run.begin(), run.begin() + 3), (std::vector<int32_t>{1, sep, sep + 100000}));
    EXPECT_EQ(idx.Find(sep - 1), 7);
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();
}

}  // namespace

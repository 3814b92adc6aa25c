// Random inserts and removes against a std::multiset with the same order,
// per key kind; and the in-memory builder against the file, byte for byte.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <set>

#include "accounting_db/Reindex.h"
#include "foundation/mlib/LockSet.h"
#include "tests/accounting_db/IndexTestKit.h"

using namespace index_test;

namespace {

// Narrow text keys also come in the other case, which the index folds.
template <class K>
K KeyVariant(int i, bool otherCase) {
    // Kinds other than these three ignore otherCase, so callers can pass a coin toss for any K.
    K k = MakeKey<K>(i);
    if constexpr (std::is_same_v<K, MLib::MString<8>> || std::is_same_v<K, MLib::MString<15>> ||
                  std::is_same_v<K, MLib::MString<38>>) {
        if (otherCase)
            k.MakeLower();
    }
    return k;
}

// The expected state of the index. Identical pairs are kept as separate entries, which is why this
// is a multiset and not a set.
template <class K>
struct Model {
    using Format = typename IndexKey<K>::Format;
    struct Entry {
        K key;
        int32_t record;
    };
    // Equal keys are ordered by record, so (5, 3) comes before (5, 9), and the first entry of a
    // key holds its smallest record.
    struct Less {
        bool operator()(const Entry& a, const Entry& b) const {
            const int c = CompareKeys(a.key, b.key);
            return c != 0 ? c < 0 : a.record < b.record;
        }
    };
    std::multiset<Entry, Less> entries;

    void Insert(const K& k, int32_t r) { entries.insert({k, r}); }
    void Remove(const K& k, int32_t r) {
        // lower_bound may land on a greater entry when the pair is absent, hence the comparison.
        // Erasing through the iterator takes out one of several identical pairs; erasing by value
        // would take them all.
        auto it = entries.lower_bound({k, r});
        if (it != entries.end() && CompareKeys(it->key, k) == 0 && it->record == r)
            entries.erase(it);
    }
    int32_t Find(const K& k) const {
        // INT32_MIN sorts before every record used here, so this lands on the key's first entry.
        // With (5, 3) and (5, 9) stored, Find(5) gives 3 and Find(6) gives 0. Records must not be
        // 0, or a hit would look like a miss.
        auto it = entries.lower_bound({k, INT32_MIN});
        return it != entries.end() && CompareKeys(it->key, k) == 0 ? it->record : 0;
    }
};

template <class K>
class IndexStress : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test and key kind, so no index file carries over
    // between them.
    testing_support::TempDir dir;
};
TYPED_TEST_SUITE(IndexStress, AllKinds);

TYPED_TEST(IndexStress, AgreesWithAMultiset) {
    using K = TypeParam;
    IndexFile<K> idx;
    idx.Open(this->dir.folder().c_str(), u"S.idx");
    Model<K> model;
    // The fixed seed makes a failing run repeat with the same operations.
    std::mt19937 rng(20240611);
    auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    // Removed pairs stay in this list, so a later pick may name one already gone; index and model
    // must then both do nothing.
    std::vector<std::pair<int, int32_t>> inserted;  // (key number, record)

    auto operate = [&] {
        const int roll = pick(100);
        // An empty list forces an insert, since the branches that pick from it would otherwise
        // call pick(0), a division by zero.
        if (roll < 60 || inserted.empty()) {
            const int k = pick(150);
            const int32_t r = 1 + pick(400);
            // The index may get the other case while the model gets the plain key, so the two
            // agree only if the index folds case.
            idx.Insert(KeyVariant<K>(k, pick(2)), r);
            model.Insert(MakeKey<K>(k), r);
            inserted.push_back({k, r});
        } else if (roll < 65) {
            const auto [k, r] = inserted[static_cast<size_t>(pick(static_cast<int>(inserted.size())))];
            idx.Insert(MakeKey<K>(k), r);  // an identical pair
            model.Insert(MakeKey<K>(k), r);
        } else if (roll < 90) {
            const auto [k, r] = inserted[static_cast<size_t>(pick(static_cast<int>(inserted.size())))];
            idx.Remove(KeyVariant<K>(k, pick(2)), r);
            model.Remove(MakeKey<K>(k), r);
        } else {
            // Keys 150 to 159 and records 401 to 450 are never inserted, so those removals must
            // change nothing.
            const int k = pick(160), r = 1 + pick(450);  // mostly absent
            idx.Remove(MakeKey<K>(k), r);
            model.Remove(MakeKey<K>(k), r);
        }
    };

    for (int batch = 0; batch < 6; ++batch) {
        // Batches 2 and 5 run without a LockSet; the other four do 900 operations in one update,
        // which ends with its block, before the check.
        if (batch % 3 == 2) {
            for (int i = 0; i < 60; ++i)  // written through, outside an update
                operate();
        } else {
            LockSet update;
            update.AddWrite(idx.Handle());
            for (int i = 0; i < 900; ++i)
                operate();
        }
        const IndexCheckReport report = idx.Check();
        ASSERT_TRUE(report.Clean()) << "batch " << batch << "\n" << report.Text();

        const auto all = WalkFrom(idx, MakeKey<K>(0));
        // The sizes must match first, because the loop below advances the model's iterator once
        // per walked entry.
        ASSERT_EQ(all.size(), model.entries.size()) << "batch " << batch;
        auto it = model.entries.begin();
        for (size_t i = 0; i < all.size(); ++i, ++it)
            ASSERT_TRUE(CompareKeys(all[i].key, it->key) == 0 && all[i].record == it->record)
                << "batch " << batch << " entry " << i << ": " << KeyName(all[i].key) << " " << all[i].record;

        for (int i = 0; i < 60; ++i) {
            const int k = pick(170);
            ASSERT_EQ(idx.Find(KeyVariant<K>(k, pick(2))), model.Find(MakeKey<K>(k))) << KeyName(MakeKey<K>(k));
        }
        for (int i = 0; i < 15; ++i) {
            const K from = MakeKey<K>(pick(170));
            idx.BeginWalk(from);
            // For an absent key both sides must start at the next greater one.
            auto m = model.entries.lower_bound({from, INT32_MIN});
            for (int step = 0; step < 40; ++step, ++m) {
                const auto e = idx.NextEntry();
                ASSERT_EQ(e.has_value(), m != model.entries.end()) << KeyName(from) << " step " << step;
                // The model is at its end here too; going on would dereference and advance its end
                // iterator.
                if (!e)
                    break;
                ASSERT_TRUE(CompareKeys(e->key, m->key) == 0 && e->record == m->record)
                    << KeyName(from) << " step " << step;
            }
        }
    }
    // A tree of one leaf would have exercised no splits.
    EXPECT_GT(idx.Check().depth, 1);
}

TYPED_TEST(IndexStress, BuilderWritesTheFileThatInsertsWrite) {
    using K = TypeParam;
    using Builder = typename IndexBuilderKey<K>::type;
    std::mt19937 rng(99);
    std::vector<std::pair<int, int32_t>> pairs;
    for (int i = 0; i < 1500; ++i)
        pairs.push_back({static_cast<int>(rng() % 700), static_cast<int32_t>(1 + rng() % 3000)});
    pairs.push_back(pairs[10]);  // an identical pair

    MLib::MemIndex<Builder> tree;
    // Both sides take the pairs in the same order, since page layout depends on insertion order.
    for (const auto& [k, r] : pairs)
        tree.Insert(MakeKey<Builder>(k), r);
    IndexFile<K> rebuilt, inserted;
    rebuilt.Open(this->dir.folder().c_str(), u"R.idx");
    inserted.Open(this->dir.folder().c_str(), u"I.idx");
    // This entry must be gone after ReplaceWith, or the bytes would differ.
    rebuilt.Insert(MakeKey<K>(5), 5);  // replaced whole
    rebuilt.ReplaceWith(tree);
    {
        LockSet update;
        update.AddWrite(inserted.Handle());
        for (const auto& [k, r] : pairs)
            inserted.Insert(MakeKey<K>(k), r);
    }
    const std::string bytes = fileBytes(this->dir.file("R.idx"));
    EXPECT_EQ(bytes, fileBytes(this->dir.file("I.idx")));
    // A 16-byte header precedes the pages: three pages of 1016 bytes would make 3064.
    EXPECT_EQ(bytes.size(), 16u + size_t(tree.GetPageCount()) * IndexFile<K>::kPageSize);
    EXPECT_TRUE(rebuilt.Check().Clean()) << rebuilt.Check().Text();
}

// The 32-bit builder and the file instance read and extend each other's trees.
TEST(IndexBuilder, LongBuilderAndIntFileShareTheFormat) {
    testing_support::TempDir dir;
    MLib::MemIndex<long> tree;
    for (long i = 1; i <= 1000; ++i)
        tree.Insert(i * 3, static_cast<int32_t>(i));
    IndexFile<int> idx;
    idx.Open(dir.folder().c_str(), u"L.idx");
    idx.ReplaceWith(tree);
    {
        LockSet update;
        update.AddWrite(idx.Handle());
        // The new keys 4, 7, ... 3001 fall between and just after the builder's 3, 6, ... 3000, so
        // the inserts reach leaves all over the tree.
        for (int i = 1; i <= 1000; ++i)
            idx.Insert(i * 3 + 1, 5000 + i);
    }
    for (int i = 1; i <= 1000; ++i) {
        ASSERT_EQ(idx.Find(i * 3), i);
        ASSERT_EQ(idx.Find(i * 3 + 1), 5000 + i);
        // These keys were never inserted; the last, 3002, lies above every stored key.
        ASSERT_EQ(idx.Find(i * 3 + 2), 0);
    }
    EXPECT_TRUE(idx.Check().Clean()) << idx.Check().Text();

    // And the other way: what the file built equals what the builder builds.
    MLib::MemIndex<long> again;
    // All multiples of 3 go in first, repeating the order in which L.idx was filled.
    for (long i = 1; i <= 1000; ++i)
        again.Insert(i * 3, static_cast<int32_t>(i));
    for (long i = 1; i <= 1000; ++i)
        again.Insert(i * 3 + 1, static_cast<int32_t>(5000 + i));
    IndexFile<int> copy;
    copy.Open(dir.folder().c_str(), u"C.idx");
    copy.ReplaceWith(again);
    EXPECT_EQ(fileBytes(dir.file("C.idx")), fileBytes(dir.file("L.idx")));
}

TEST(IndexBuilder, FirstRootIsPageOne) {
    MLib::MemIndex<int> tree;
    EXPECT_EQ(tree.GetRoot(), 0);
    EXPECT_EQ(tree.GetPageCount(), 0);
    tree.Insert(1, 1);
    // Page numbers start at 1, which leaves 0 free to mean an empty tree.
    EXPECT_EQ(tree.GetRoot(), 1);
    EXPECT_EQ(tree.GetPages().size(), 2u) << "element 0 stays unused";
}

}  // namespace

// The index check: every reachable page once, the chain once, each bounded by
// the page count and the depth bound. Content never throws; only the file's
// own I/O errors do.
#include <algorithm>

#include "accounting_db/IndexFile.h"
#include "accounting_db/RecordExtent.h"

namespace {

// A damaged file can hold thousands of faults of one kind; the first few say enough.
constexpr int kListedPerKind = 20;

}  // namespace

// A record count of -1 turns off the upper limit on record numbers, and the null callback leaves
// out the comparison with the records' keys.
template <class K>
IndexCheckReport IndexFile<K>::Check() {
    return CheckTree(-1, nullptr);
}

template <class K>
IndexCheckReport IndexFile<K>::Check(int recordCount) {
    return CheckTree(recordCount, nullptr);
}

// The callback is passed on by address and used during this call alone; it is asked for the keys
// of records 1 to recordCount.
template <class K>
IndexCheckReport IndexFile<K>::Check(int recordCount, const RecordKeysFn<K>& keysOf) {
    return CheckTree(recordCount, &keysOf);
}

// The passes build on each other: file length and root first, then the recursive walk that gathers
// leaves and entries, then the leaf chain, the unreachable pages and last the record keys. A fault
// is added to the report and the check goes on, except where the file is too short for its header
// or the root is out of range.
template <class K>
IndexCheckReport IndexFile<K>::CheckTree(int recordCount, const RecordKeysFn<K>* keysOf) {
    using Severity = IndexFinding::Severity;
    IndexCheckReport report;
    // Page 0 marks a finding about the file as a whole, or one such as an absent key that belongs
    // to no page.
    auto error = [&](int page, std::string text) { report.findings.push_back({Severity::Error, page, std::move(text)}); };
    auto warning = [&](int page, std::string text) { report.findings.push_back({Severity::Warning, page, std::move(text)}); };

    MLib::MFile& file = File();
    ResetCursor();
    int32_t pages = file.GetRecordCount();
    // The report keeps the count the file claims, even when the working count is cut down below.
    report.pages = pages;

    if (file.GetHeaderSize() != kHeaderSize)
        error(0, "header size " + std::to_string(file.GetHeaderSize()) + " instead of 4");
    // Within an update the pages it appended are still in its cache.
    if (const std::optional<int64_t> length = LengthOnDisk(file); length && !file.HoldsChanges()) {
        const int64_t base = MLib::MFile::kPrefixSize + int64_t{file.GetHeaderSize()};
        if (*length < base) {
            error(0, "file of " + std::to_string(*length) + " bytes too short for its header");
            return report;
        }
        // If the file claims 10 pages but has room for seven and a half, the division rounds down
        // and the check goes on with pages 1 to 7.
        const int64_t expected = base + int64_t{pages} * kPageSize;
        if (*length < expected) {
            error(0, "file of " + std::to_string(*length) + " bytes cannot hold its " + std::to_string(pages) + " pages");
            // A damaged count must not size the work: only pages the file holds can be read.
            pages = static_cast<int32_t>((*length - base) / kPageSize);
        } else if (*length > expected)
            warning(0, "file of " + std::to_string(*length) + " bytes is longer than its " + std::to_string(pages) + " pages");
    }

    pages_ = pages;

    const int32_t root = ReadRoot();
    // Root 0 means an empty tree and passes. The range must hold before the walk, because the page
    // number indexes arrays of pages + 1 elements.
    if (root < 0 || root > pages) {
        error(0, "root " + std::to_string(root) + " outside pages 0.." + std::to_string(pages));
        return report;
    }
    // Pages are only ever added under a root; a reindexing of no records leaves none.
    if (root == 0 && pages > 0)
        error(0, "root 0 in a file of " + std::to_string(pages) + " pages");

    struct Entry {
        StoredKey key;
        int32_t record;
        int32_t page;
    };
    // One side of the range a subtree may cover; while set is false that side is open, as both are
    // at the root.
    struct Bound {
        bool set = false;
        StoredKey key{};
        int32_t record = 0;
    };
    // Entries are ordered by key and then by record number, so equal keys of records 3 and 7 are
    // two distinct entries, 3 first.
    auto compare = [](const StoredKey& ak, int32_t ar, const StoredKey& bk, int32_t br) {
        const int c = Format::Compare(ak.data(), bk.data());
        return c != 0 ? c : ar < br ? -1 : ar > br ? 1 : 0;
    };
    auto describe = [](const StoredKey& k, int32_t r) {
        return "(" + Format::Describe(k.data()) + ", " + std::to_string(r) + ")";
    };

    // Indexed by page number directly, with element 0 left unused.
    std::vector<char> visited(static_cast<size_t>(pages) + 1, 0);
    std::vector<int32_t> leaves;
    std::vector<int32_t> nextOf(static_cast<size_t>(pages) + 1, 0);
    std::vector<Entry> entries;
    int leafDepth = -1;
    int beyondRecords = 0;

    // The key is copied out because entries and bounds outlive the page buffer it came from.
    auto keyAt = [](const Page& p, int i) {
        StoredKey k;
        std::memcpy(k.data(), p.Key(i), k.size());
        return k;
    };

    // Checks page n and then its children from left to right, calling itself through the self
    // parameter. Both bounds are inclusive: an entry equal to a separator is accepted on either
    // side of it.
    auto visit = [&](auto& self, int32_t n, int depth, const Bound& lo, const Bound& hi) -> void {
        if (depth >= kMaxIndexDepth) {
            error(n, "tree deeper than any real index");
            return;
        }
        // Stopping here ends any loop among the pages and keeps the entries of a shared page from
        // being collected twice.
        if (visited[static_cast<size_t>(n)]) {
            error(n, "page reached twice from the root");
            return;
        }
        // Marked before the read, so a damaged page is not reported as unreachable as well. Its
        // subtree is skipped, though, so the pages below it can show up as unreachable and its
        // entries as missing later on.
        visited[static_cast<size_t>(n)] = 1;
        Page p;
        try {
            ReadWholePage(n, p);
        } catch (const CorruptIndexError& e) {
            error(n, e.Detail());
            return;
        }
        if (const PageFault fault = CheckPage(p, n, pages)) {
            error(n, fault.what);
            return;
        }
        const int count = p.Count();
        // One flag for each kind of fault, so that a page reports just the first position of each.
        bool unordered = false, below = false, above = false, unterminated = false, unnumbered = false;
        for (int i = 0; i < count; ++i) {
            const StoredKey k = keyAt(p, i);
            const int32_t r = p.Record(i);
            if (!unterminated && !Format::Terminated(k.data())) {
                unterminated = true;
                error(n, "key without its terminator at position " + std::to_string(i));
            }
            if (!p.IsLeaf() && !unnumbered && r < 1) {
                unnumbered = true;
                error(n, "separator record number " + std::to_string(r) + " at position " + std::to_string(i));
            }
            // Equal neighbours pass this test; an exact duplicate shows up only in the comparison
            // with the records' keys, as an extra entry.
            if (i > 0 && !unordered && p.CompareEntry(i - 1, k.data(), r) > 0) {
                unordered = true;
                error(n, "entries out of order at position " + std::to_string(i));
            }
            if (lo.set && !below && compare(k, r, lo.key, lo.record) < 0) {
                below = true;
                error(n, describe(k, r) + " below its parent's separator " + describe(lo.key, lo.record));
            }
            if (hi.set && !above && compare(k, r, hi.key, hi.record) > 0) {
                above = true;
                error(n, describe(k, r) + " above its parent's separator " + describe(hi.key, hi.record));
            }
        }
        if (p.IsLeaf()) {
            // The first leaf reached sets the depth that the other leaves must share.
            if (leafDepth < 0)
                leafDepth = depth;
            else if (depth != leafDepth)
                error(n, "leaf at depth " + std::to_string(depth) + ", others at " + std::to_string(leafDepth));
            // Children are visited left to right, so leaves and entries are collected in tree
            // order, which the chain and boundary checks below depend on.
            leaves.push_back(n);
            nextOf[static_cast<size_t>(n)] = p.Next();
            for (int i = 0; i < count; ++i) {
                const int32_t r = p.Record(i);
                // A number below 1 is reported but its entry is still collected. The counter for
                // numbers past the last record goes on rising after the listing stops, for the
                // total at the end.
                if (r < 1)
                    error(n, "record number " + std::to_string(r) + " at position " + std::to_string(i));
                else if (recordCount >= 0 && r > recordCount && beyondRecords++ < kListedPerKind)
                    error(n, "record " + std::to_string(r) + " beyond the " + std::to_string(recordCount) + " records");
                entries.push_back({keyAt(p, i), r, n});
            }
            return;
        }
        // Below the leftmost path child 0 repeats the left neighbour's last
        // child and is never followed: the first separator routes instead.
        if (lo.set && compare(keyAt(p, 0), p.Record(0), lo.key, lo.record) != 0)
            error(n, "first separator differs from the separator above it");
        // With separators 10 and 20 on the leftmost path, child 0 gets everything up to 10, child
        // 1 the range 10 to 20 and child 2 that from 20 up to the page's own upper bound.
        for (int i = lo.set ? 1 : 0; i <= count; ++i) {
            Bound childLo = lo, childHi = hi;
            if (i > 0)
                childLo = {true, keyAt(p, i - 1), p.Record(i - 1)};
            if (i < count)
                childHi = {true, keyAt(p, i), p.Record(i)};
            self(self, p.Child(i), depth + 1, childLo, childHi);
        }
    };
    if (root != 0)
        visit(visit, root, 0, Bound{}, Bound{});
    // Depth counts levels: a root that is itself a leaf gives 1, an empty tree gives 0.
    report.depth = leafDepth + 1;
    report.leaves = static_cast<int>(leaves.size());
    report.entries = static_cast<long>(entries.size());

    // The chain must run through the reachable leaves in tree order.
    for (size_t i = 0; i < leaves.size(); ++i) {
        const int32_t next = nextOf[static_cast<size_t>(leaves[i])];
        // Take leaves 3, 5 and 8 in tree order. If page 5 links to 0 the chain ends early, if it
        // links to 3 or to itself it returns, and if it links to 9 it misses leaf 8. The link is
        // only compared, never followed, so a wild number does no harm.
        if (i + 1 == leaves.size()) {
            if (next != 0)
                error(leaves[i], "leaf chain goes on past the last leaf to page " + std::to_string(next));
            break;
        }
        if (next == leaves[i + 1])
            continue;
        if (next == 0)
            error(leaves[i], "leaf chain ends before leaf " + std::to_string(leaves[i + 1]));
        else if (std::find(leaves.begin(), leaves.begin() + static_cast<long>(i) + 1, next) != leaves.begin() + static_cast<long>(i) + 1)
            error(leaves[i], "leaf chain returns to leaf " + std::to_string(next));
        else
            error(leaves[i], "leaf chain misses leaf " + std::to_string(leaves[i + 1]) + " for page " + std::to_string(next));
        // Only the first break is reported, as the rest of the chain can't be judged once it has
        // left the tree order.
        break;
    }
    // Order inside a page was tested during the walk, so only pairs across a page boundary matter.
    // This has to come before the sort below, which destroys the tree order.
    for (size_t i = 1; i < entries.size(); ++i) {
        const Entry& a = entries[i - 1];
        const Entry& b = entries[i];
        if (a.page != b.page && compare(a.key, a.record, b.key, b.record) > 0) {
            error(b.page, "leaf begins below the end of the leaf before it");
            break;
        }
    }

    int unreachable = 0, firstUnreachable = 0;
    for (int32_t n = 1; n <= pages; ++n)
        if (!visited[static_cast<size_t>(n)] && unreachable++ == 0)
            firstUnreachable = n;
    if (unreachable > 0)
        warning(firstUnreachable, std::to_string(unreachable) + " unreachable pages");

    // Both sides become sorted lists that are merged: what the index holds against what the
    // records say it should hold.
    if (keysOf) {
        std::vector<Entry> expected;
        std::vector<K> keys;
        for (int r = 1; r <= recordCount; ++r) {
            // Emptied for each record, which may yield no key, one or several.
            keys.clear();
            (*keysOf)(r, keys);
            for (const K& k : keys) {
                Entry e{{}, r, 0};
                // Stored in the same form as in the pages, so that one comparison serves both
                // lists.
                Traits::Store(e.key.data(), k);
                expected.push_back(e);
            }
        }
        auto less = [&](const Entry& a, const Entry& b) { return compare(a.key, a.record, b.key, b.record) < 0; };
        std::stable_sort(entries.begin(), entries.end(), less);
        std::stable_sort(expected.begin(), expected.end(), less);
        int missing = 0, extra = 0;
        size_t i = 0, j = 0;
        // If the index holds (A, 1) and (C, 3) and the records give (A, 1) and (B, 2), then A
        // matches, B is missing and C is extra. Once one list runs out, the rest of the other is
        // all missing or all extra.
        while (i < entries.size() || j < expected.size()) {
            const int c = i == entries.size()    ? 1
                          : j == expected.size() ? -1
                                                 : compare(entries[i].key, entries[i].record, expected[j].key, expected[j].record);
            if (c == 0) {
                ++i, ++j;
            } else if (c < 0) {
                if (extra++ < kListedPerKind)
                    error(entries[i].page, describe(entries[i].key, entries[i].record) + " is not a key of its record");
                ++i;
            } else {
                if (missing++ < kListedPerKind)
                    error(0, describe(expected[j].key, expected[j].record) + " is missing");
                ++j;
            }
        }
        // With 25 extra entries, 20 are listed one by one and this line gives the total of 25.
        if (extra > kListedPerKind)
            error(0, std::to_string(extra) + " entries in all are not keys of their records");
        if (missing > kListedPerKind)
            error(0, std::to_string(missing) + " record keys in all are missing");
    }
    if (beyondRecords > kListedPerKind)
        error(0, std::to_string(beyondRecords) + " entries in all name records beyond the record file");
    return report;
}

// The member templates are defined in a source file, so each key type must be instantiated here; a
// new key type whose index is checked elsewhere fails to link until it is added to the list.
#define INSTANTIATE_CHECK(K)                                                 \
    template IndexCheckReport IndexFile<K>::CheckTree(int, const RecordKeysFn<K>*); \
    template IndexCheckReport IndexFile<K>::Check();                         \
    template IndexCheckReport IndexFile<K>::Check(int);                      \
    template IndexCheckReport IndexFile<K>::Check(int, const RecordKeysFn<K>&);

INSTANTIATE_CHECK(int)
INSTANTIATE_CHECK(unsigned)
INSTANTIATE_CHECK(MLib::DTime)
INSTANTIATE_CHECK(MLib::CTime)
INSTANTIATE_CHECK(MLib::MString<8>)
INSTANTIATE_CHECK(MLib::MString<15>)
INSTANTIATE_CHECK(MLib::MString<38>)
INSTANTIATE_CHECK(MLib::MWString<30>)

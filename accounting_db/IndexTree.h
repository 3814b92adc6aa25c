#pragma once
// The insert of both trees (IndexFile on its file, MLib::MemIndex on its page
// array), written once so that both build the same bytes.
//
// Store: Root() and PageCount() as the operation starts, the count at most
// kMostPages<F> (so the pages added below cannot overflow it); Read(n, page)
// fills a checked image of page n; Write(n, page); SetRoot(n).
#include <vector>

#include "accounting_db/IndexPage.h"

namespace index_detail {

template <class F>
struct PathStep {
    int32_t page;
    IndexPage<F> image;
};

// A register killed while it wrote back a split may leave a leaf split
// whose parent never learnt of the new right page (the pages are written
// before the pages that point to them, bottom-up). The leaf chain still
// holds every entry in order, so an entry above all of the leaf reached
// belongs further right when the next non-empty leaf starts at or below it.
// In an intact tree this costs a read only at a leaf's upper end. A next
// leaf that begins below the end of the leaf before it is damage: moving
// onto it would pass by the leaf that holds the entry.
template <class F, class Store, class Fail>
void MoveRight(Store& store, PathStep<F>& leaf, const unsigned char* key, int32_t record, int32_t pages,
               Fail& fail) {
    IndexPage<F> next;
    for (int steps = 0; leaf.image.Count() > 0 && leaf.image.FirstAbove(key, record) == leaf.image.Count();) {
        int32_t n = leaf.image.Next();
        for (;;) {
            if (n == 0 || ++steps > pages)
                return;
            store.Read(n, next);
            if (!next.IsLeaf() || next.Count() > 0)
                break;
            n = next.Next();
        }
        if (!next.IsLeaf())
            return;
        const int last = leaf.image.Count() - 1;
        if (next.CompareEntry(0, leaf.image.Key(last), leaf.image.Record(last)) < 0)
            fail(n, "leaf chain leads back to lower keys");
        if (next.FirstAbove(key, record) == 0)
            return;
        leaf.page = n;
        leaf.image = next;
    }
}

// An entry not found in the leaf the path ends in is absent only if the
// path could hold it: every page in entry order, and the leaf between the
// separators its parents routed by. A damaged page breaks one of these
// (a separator gone below its left leaf's entries breaks none; only the
// whole index check sees it). No page is read: the path is in memory.
template <class F, class Fail>
void CheckRoute(const std::vector<PathStep<F>>& path, const unsigned char* key, int32_t record, Fail& fail) {
    for (const PathStep<F>& step : path)
        for (int i = 1; i < step.image.Count(); ++i)
            if (step.image.CompareEntry(i - 1, step.image.Key(i), step.image.Record(i)) > 0)
                fail(step.page, "entries out of order");
    const PathStep<F>& leaf = path.back();
    const int count = leaf.image.Count();
    if (count == 0)
        return;
    for (size_t level = 0; level + 1 < path.size(); ++level) {
        const IndexPage<F>& p = path[level].image;
        const int child = p.FirstAbove(key, record);
        if (child > 0 && leaf.image.CompareEntry(0, p.Key(child - 1), p.Record(child - 1)) < 0)
            fail(leaf.page, "leaf below the separator it was reached by");
        if (child < p.Count() && leaf.image.CompareEntry(count - 1, p.Key(child), p.Record(child)) > 0)
            fail(leaf.page, "leaf above the separator after it");
    }
}

// The pages from root down to the leaf that the entry's key and record
// route to, each image as read.
template <class F, class Store, class Fail>
void Descend(Store& store, std::vector<PathStep<F>>& path, int32_t root, const unsigned char* key, int32_t record,
             Fail& fail) {
    path.clear();
    for (int32_t n = root;;) {
        if (static_cast<int>(path.size()) == kMaxIndexDepth)
            fail(n, "tree deeper than any real index");
        path.push_back({n, IndexPage<F>()});
        IndexPage<F>& p = path.back().image;
        store.Read(n, p);
        if (p.IsLeaf())
            return;
        n = p.Child(p.FirstAbove(key, record));
    }
}

// Whether the leaf the entry's descent reaches, moved right along the chain
// as a lookup moves, holds the entry; path is left as that descent.
template <class F, class Store, class Fail>
bool HoldsEntry(Store& store, std::vector<PathStep<F>>& path, int32_t root, const unsigned char* key,
                int32_t record, int32_t pages, Fail& fail) {
    Descend(store, path, root, key, record, fail);
    MoveRight(store, path.back(), key, record, pages, fail);
    const IndexPage<F>& leaf = path.back().image;
    const int at = leaf.FirstAbove(key, record);
    return at > 0 && leaf.CompareEntry(at - 1, key, record) == 0;
}

// Files the separator of page child (its first entry) in path[above - 1],
// splitting pages upward as needed, and over the old root a new one when
// path[0] splits too or above is 0. New pages go after pages, which grows.
// split is the page whose split made child (0: none): each parent that
// names a split's new page must reach the disk after the split page, as
// store.After(split, parent) records for later writes of the split page.
template <class F, class Store>
void FileSeparator(Store& store, std::vector<PathStep<F>>& path, size_t above, const unsigned char* key,
                   int32_t record, int32_t child, int32_t split, int32_t& pages, int32_t root) {
    using Page = IndexPage<F>;
    typename Page::StoredKey sepKey;
    std::memcpy(sepKey.data(), key, sepKey.size());
    int32_t sepRecord = record;
    int32_t sepChild = child;

    Page right;
    for (size_t level = above; level-- > 0;) {
        Page* page = &path[level].image;
        page->InsertInnerEntry(page->FirstAbove(sepKey.data(), sepRecord), sepKey.data(), sepRecord, sepChild);
        if (split != 0)
            store.After(split, path[level].page);
        if (page->Count() < F::kInner.capacity) {
            page->ClearUnused();
            store.Write(path[level].page, *page);
            return;
        }
        page->SplitInner(right);
        page->ClearUnused();
        store.Write(path[level].page, *page);
        store.Write(++pages, right);
        std::memcpy(sepKey.data(), right.Key(0), sepKey.size());
        sepRecord = right.Record(0);
        sepChild = pages;
        split = path[level].page;
    }

    Page newRoot;
    newRoot.SetLeaf(false);
    newRoot.SetChild(0, root);
    newRoot.InsertInnerEntry(0, sepKey.data(), sepRecord, sepChild);
    store.Write(++pages, newRoot);
    store.SetRoot(pages);
}

// The whole path is read before the first write, so a damaged page found on
// the way changes nothing. New pages are appended; the old page of a split
// is written before the new one and a new root last, the header only for a
// first leaf and a new root. fail(page, what) must throw.
template <class F, class Store, class Fail>
void InsertEntry(Store& store, std::vector<PathStep<F>>& path, const unsigned char* key, int32_t record,
                 Fail fail) {
    using Page = IndexPage<F>;
    const int32_t root = store.Root();
    int32_t pages = store.PageCount();

    if (root == 0) {
        Page leaf;
        leaf.SetLeaf(true);
        leaf.InsertLeafEntry(0, key, record);
        store.Write(pages + 1, leaf);
        store.SetRoot(pages + 1);
        return;
    }

    Descend(store, path, root, key, record, fail);
    MoveRight(store, path.back(), key, record, pages, fail);
    Page* page = &path.back().image;
    page->InsertLeafEntry(page->FirstAbove(key, record), key, record);
    if (page->Count() < F::kLeaf.capacity) {
        page->ClearUnused();
        store.Write(path.back().page, *page);
        return;
    }

    Page right;
    page->SplitLeaf(right, pages + 1);
    page->ClearUnused();
    store.Write(path.back().page, *page);
    store.Write(++pages, right);
    FileSeparator(store, path, path.size() - 1, right.Key(0), right.Record(0), pages, path.back().page, pages, root);
}

}  // namespace index_detail

#pragma once
// One page image of an index tree and the edits the tree makes to it. Every
// index passed in is below the page's capacity (plus one child): callers
// check a page read from a file (CheckPage) before they touch it.
#include <array>
#include <cstdint>
#include <cstring>

#include "accounting_db/IndexKeys.h"

// No real tree comes near it: a 32-bit tree of depth 32 would hold far more
// than 2^32 entries. Only a damaged file leads a descent this deep.
inline constexpr int kMaxIndexDepth = 32;

// The most pages a file of this format can hold: a record file ends before
// 4 GB. A larger count comes from a damaged prefix, and the few pages an
// insert adds to a count up to this cannot overflow.
template <class F>
inline constexpr int32_t kMostPages = static_cast<int32_t>(((int64_t{1} << 32) - 16) / F::kPageSize);

// A leaf chain read from a damaged file may run in a circle while the page
// count claims room for any number of steps. Brent's cycle detection finds
// the circle within three times the pages the chain runs through, so a walk
// is bounded by the pages it can actually read, with no record of them.
class ChainGuard {
public:
    // Counts the step to page; false when the chain has come back to a page it passed.
    bool Step(int32_t page) {
        ++steps_;
        if (page == mark_)
            return false;
        if (++sinceMark_ == span_) {
            mark_ = page;
            span_ *= 2;
            sinceMark_ = 0;
        }
        return true;
    }
    int Steps() const { return steps_; }

private:
    int steps_ = 0;
    int32_t mark_ = 0;  // no page
    int span_ = 1;
    int sinceMark_ = 0;
};

template <class F>
class IndexPage {
public:
    static constexpr int kSize = F::kPageSize;
    static constexpr int kKeySize = F::kKeySize;
    using StoredKey = std::array<unsigned char, F::kKeySize>;

    unsigned char* Bytes() { return b_.data(); }
    const unsigned char* Bytes() const { return b_.data(); }
    void Clear() { b_.fill(0); }

    int LeafFlag() const { return index_detail::LoadLE<uint16_t>(&b_[0]); }
    bool IsLeaf() const { return LeafFlag() == 1; }
    int Count() const { return index_detail::LoadLE<uint16_t>(&b_[2]); }
    void SetLeaf(bool leaf) { index_detail::StoreLE<uint16_t>(&b_[0], leaf ? 1 : 0); }
    void SetCount(int n) { index_detail::StoreLE<uint16_t>(&b_[2], static_cast<uint16_t>(n)); }
    const PageLayout& Layout() const { return IsLeaf() ? F::kLeaf : F::kInner; }

    const unsigned char* Key(int i) const { return &b_[Layout().keys + i * kKeySize]; }
    int32_t Record(int i) const { return Load32(Layout().records + 4 * i); }
    // Read at the leaf's offset whatever the flag says: a cleared buffer ends a chain.
    int32_t Next() const { return Load32(F::kLeaf.links); }
    void SetNext(int32_t n) { Store32(F::kLeaf.links, n); }
    int32_t Child(int i) const { return Load32(F::kInner.links + 4 * i); }
    void SetChild(int i, int32_t n) { Store32(F::kInner.links + 4 * i, n); }

    // Key only: the first position whose key is not below key, searching
    // positions below hi (count for an inner page, count - 1 for a leaf,
    // where all keys smaller leaves the last position).
    int FirstNotBelow(const unsigned char* key, int hi) const {
        int lo = -1;
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (F::Compare(Key(mid), key) < 0)
                lo = mid;
            else
                hi = mid;
        }
        return hi;
    }

    // Whole entry: the first position whose entry is above (key, record);
    // equal entries stay before it, so equal pairs keep their arrival order.
    int FirstAbove(const unsigned char* key, int32_t record) const {
        int lo = -1, hi = Count();
        while (hi - lo > 1) {
            const int mid = (lo + hi) / 2;
            if (CompareEntry(mid, key, record) <= 0)
                lo = mid;
            else
                hi = mid;
        }
        return hi;
    }

    int CompareEntry(int i, const unsigned char* key, int32_t record) const {
        const int c = F::Compare(Key(i), key);
        if (c != 0)
            return c;
        const int32_t r = Record(i);
        return r < record ? -1 : r > record ? 1 : 0;
    }

    void InsertLeafEntry(int pos, const unsigned char* key, int32_t record) {
        const PageLayout& l = F::kLeaf;
        const int n = Count();
        Shift(l.keys + pos * kKeySize, kKeySize, n - pos, 1);
        Shift(l.records + pos * 4, 4, n - pos, 1);
        std::memcpy(&b_[l.keys + pos * kKeySize], key, kKeySize);
        Store32(l.records + pos * 4, record);
        SetCount(n + 1);
    }

    void RemoveLeafEntry(int pos) {
        const PageLayout& l = F::kLeaf;
        const int n = Count();
        Shift(l.keys + (pos + 1) * kKeySize, kKeySize, n - pos - 1, -1);
        Shift(l.records + (pos + 1) * 4, 4, n - pos - 1, -1);
        SetCount(n - 1);
    }

    // The separator goes to pos, its right child to child pos + 1.
    void InsertInnerEntry(int pos, const unsigned char* key, int32_t record, int32_t rightChild) {
        const PageLayout& l = F::kInner;
        const int n = Count();
        Shift(l.keys + pos * kKeySize, kKeySize, n - pos, 1);
        Shift(l.records + pos * 4, 4, n - pos, 1);
        Shift(l.links + (pos + 1) * 4, 4, n - pos, 1);
        std::memcpy(&b_[l.keys + pos * kKeySize], key, kKeySize);
        Store32(l.records + pos * 4, record);
        Store32(l.links + (pos + 1) * 4, rightChild);
        SetCount(n + 1);
    }

    // Leaf at capacity: entries from `left` on move to the front of right,
    // which takes over the chain; this page then links to rightPage.
    void SplitLeaf(IndexPage& right, int32_t rightPage) {
        const PageLayout& l = F::kLeaf;
        const int moved = Count() - l.left;
        right.Clear();
        right.SetLeaf(true);
        right.SetCount(moved);
        std::memcpy(&right.b_[l.keys], &b_[l.keys + l.left * kKeySize], static_cast<size_t>(moved) * kKeySize);
        std::memcpy(&right.b_[l.records], &b_[l.records + l.left * 4], static_cast<size_t>(moved) * 4);
        right.SetNext(Next());
        SetCount(l.left);
        SetNext(rightPage);
    }

    // Inner page at capacity: separators from `left` on move to right with
    // their right children; right's child 0 repeats this page's last child
    // and is never followed, as right's first separator equals the one that
    // goes up.
    void SplitInner(IndexPage& right) {
        const PageLayout& l = F::kInner;
        const int moved = Count() - l.left;
        right.Clear();
        right.SetLeaf(false);
        right.SetCount(moved);
        std::memcpy(&right.b_[l.keys], &b_[l.keys + l.left * kKeySize], static_cast<size_t>(moved) * kKeySize);
        std::memcpy(&right.b_[l.records], &b_[l.records + l.left * 4], static_cast<size_t>(moved) * 4);
        std::memcpy(&right.b_[l.links], &b_[l.links + l.left * 4], static_cast<size_t>(moved + 1) * 4);
        SetCount(l.left);
    }

    // Zeros in the slots at and after the count and after the layout, so one
    // tree is one byte image and no stale bytes reach a shared file.
    void ClearUnused() {
        const PageLayout& l = Layout();
        const int n = Count();
        const int cap = l.capacity;
        Zero(l.keys + n * kKeySize, (cap - n) * kKeySize);
        Zero(l.records + n * 4, (cap - n) * 4);
        if (IsLeaf()) {
            Zero(l.links + 4, kSize - l.links - 4);
        } else {
            Zero(l.links + (n + 1) * 4, (cap - n) * 4);
            Zero(l.links + (cap + 1) * 4, kSize - l.links - (cap + 1) * 4);
        }
    }

private:
    int32_t Load32(int offset) const { return index_detail::LoadLE<int32_t>(&b_[offset]); }
    void Store32(int offset, int32_t v) { index_detail::StoreLE<int32_t>(&b_[offset], v); }
    void Zero(int offset, int n) {
        if (n > 0)
            std::memset(&b_[offset], 0, static_cast<size_t>(n));
    }
    // Moves count items of size bytes at offset by one item (up or down).
    void Shift(int offset, int size, int count, int direction) {
        if (count > 0)
            std::memmove(&b_[offset + direction * size], &b_[offset], static_cast<size_t>(count) * size);
    }

    std::array<unsigned char, kSize> b_{};
};

// What is wrong with a page as read: nothing (cause 0), a page number past
// the last page (14), or anything else (1).
struct PageFault {
    int cause = 0;
    const char* what = "";
    explicit operator bool() const { return cause != 0; }
};

// Pages come from shared files written by other programs: nothing in one is
// trusted before this passes. self is the page's own number, pages the
// number of pages in the file.
template <class F>
PageFault CheckPage(const IndexPage<F>& p, int32_t self, int32_t pages) {
    const int flag = p.LeafFlag();
    if (flag != 0 && flag != 1)
        return {1, "leaf flag is neither 0 nor 1"};
    const int n = p.Count();
    if (flag == 1) {
        if (n > F::kLeaf.capacity - 1)
            return {1, "leaf count above capacity"};
        const int32_t next = p.Next();
        if (next < 0 || next == self)
            return {1, "bad next-leaf number"};
        if (next > pages)
            return {14, "next leaf past the last page"};
        return {};
    }
    if (n < 1 || n > F::kInner.capacity - 1)
        return {1, "inner count out of range"};
    for (int i = 0; i <= n; ++i) {
        const int32_t c = p.Child(i);
        if (c < 1)
            return {1, "child number below 1"};
        if (c > pages)
            return {14, "child past the last page"};
    }
    return {};
}

#pragma once
// An index tree built in memory for a reindexing, with the insert of the
// index files, then written over its file in one pass (IndexFile::ReplaceWith).
// Element n of the page array is page n; element 0 stays zero.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "accounting_db/IndexTree.h"

namespace MLib {

template <class K>
class MemIndex {
public:
    using Traits = IndexKey<K>;
    using Format = typename Traits::Format;
    using Page = IndexPage<Format>;

    MemIndex() = default;
    MemIndex(const MemIndex&) = delete;
    MemIndex& operator=(const MemIndex&) = delete;

    void Insert(const K& key, int32_t record) {
        typename Page::StoredKey stored;
        Traits::Store(stored.data(), key);
        Store store{*this};
        index_detail::InsertEntry<Format>(store, path_, stored.data(), record, [](int32_t, const char* what) {
            throw std::logic_error(what);
        });
    }

    int32_t GetRoot() const { return root_; }
    // Pages 1..GetPageCount() are elements 1..; element 0 is unused.
    const std::vector<Page>& GetPages() const { return pages_; }
    int32_t GetPageCount() const { return pages_.empty() ? 0 : static_cast<int32_t>(pages_.size() - 1); }

private:
    struct Store {
        MemIndex& m;
        int32_t Root() const { return m.root_; }
        int32_t PageCount() const { return m.GetPageCount(); }
        void Read(int32_t n, Page& page) const {
            if (n < 0 || static_cast<size_t>(n) >= m.pages_.size())
                throw std::invalid_argument("page outside the in-memory index");
            page = m.pages_[static_cast<size_t>(n)];
        }
        // Grows the array with zeroed pages as needed, up to what a file holds.
        void Write(int32_t n, const Page& page) {
            if (n < 0 || n > kMostPages<Format>)
                throw std::invalid_argument("page outside the in-memory index");
            if (static_cast<size_t>(n) >= m.pages_.size())
                m.pages_.resize(static_cast<size_t>(n) + 1);
            m.pages_[static_cast<size_t>(n)] = page;
        }
        void SetRoot(int32_t n) { m.root_ = n; }
        void After(int32_t, int32_t) {}  // pages change in memory, in no order
    };

    int32_t root_ = 0;
    std::vector<Page> pages_;
    std::vector<index_detail::PathStep<Format>> path_;
};

}  // namespace MLib

#pragma once
// The typed record set: the current record and its saved copy (as it was
// when last taken from the cache), the table's file and the record cache.
#include <cstring>
#include <string_view>
#include <type_traits>
#include <vector>

#include "foundation/recset/RecSet.h"
#include "foundation/recset/RecordRules.h"

template <class T>
class RecSetT : public RecSet {
    static_assert(std::is_trivially_copyable_v<T>, "records are copied as bytes");

public:
    using Rules = RecordRules<T>;
    struct CacheEntry {
        T record;
        int32_t recNo;
    };
    static constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

    RecSetT(int16_t tableId, const DataLocation& location) : RecSet(tableId, location, &file_) {
        record_ = &rec_;
        Rules::SetEmpty(rec_);
        Rules::SetEmpty(saved_);
    }

    bool IsEmpty() const override { return Rules::IsBlank(rec_); }
    bool IsEmptyRecord(const void* record) const override {
        T r;
        std::memcpy(&r, record, sizeof r);
        return Rules::IsBlank(r);
    }
    void* GetRecord() override { return &rec_; }
    int GetRecordCount() override { return file_.GetRecordCount(); }
    int GetRecordSize() const override { return static_cast<int>(sizeof(T)); }
    std::unique_ptr<unsigned char[]> NewRecord() const override {
        T r;
        Rules::SetEmpty(r);
        auto buffer = std::make_unique<unsigned char[]>(sizeof r);
        std::memcpy(buffer.get(), &r, sizeof r);
        return buffer;
    }
    void MarkDeleted() override { Rules::MarkDeleted(rec_); }
    void Clear() override {
        Rules::SetEmpty(rec_);
        recNo_ = 0;
    }

    // The current record against the saved copy.
    virtual bool IsUnchanged() const { return Rules::Same(rec_, saved_); }
    // n <= 0 gives the empty record and 0 without reading.
    virtual int ReadRecord(T& buffer, int n) {
        if (n <= 0) {
            Rules::SetEmpty(buffer);
            return 0;
        }
        file_.ReadRecord(&buffer, n);
        return n;
    }
    virtual void WriteRecord(const T& buffer, int n) { file_.WriteRecord(&buffer, n); }
    // Entry i (from 1) becomes current, i < 1 clears; either way the saved
    // copy follows. std::out_of_range past the cache.
    virtual void GoToCached(int i) {
        if (i < 1) {
            Clear();
        } else {
            const CacheEntry& e = cache_.at(static_cast<size_t>(i - 1));
            rec_ = e.record;
            recNo_ = e.recNo;
        }
        saved_ = rec_;
    }
    // Every non-blank record in number order, read through the block cache.
    virtual std::vector<CacheEntry>& LoadCache() {
        const int count = file_.GetRecordCount();
        cache_.clear();
        cache_.reserve(static_cast<size_t>(count));
        LockSet locks;
        locks.AddRead(file_);
        for (int n = 1; n <= count; ++n) {
            T r;
            Rules::SetEmpty(r);
            file_.ReadRecord(&r, n);
            if (!Rules::IsBlank(r))
                cache_.push_back({r, n});
        }
        locks.UnlockAll();
        return cache_;
    }

    T& Record() { return rec_; }
    const T& Record() const { return rec_; }
    const T& Saved() const { return saved_; }
    std::vector<CacheEntry>& Cache() { return cache_; }
    MLib::MFileRef& FileRef() { return file_; }

protected:
    // The table's file in the location's company folder or year folder.
    void OpenFile(std::u16string_view name, bool inCompanyFolder) {
        const MLib::MPath& folder = location_.GetFolder(inCompanyFolder);
        file_.Open(folder.Text().c_str(), name, static_cast<int>(sizeof(T)), kOpenFlags, 0);
    }

    T rec_;
    T saved_;
    MLib::MFileRef file_;
    std::vector<CacheEntry> cache_;
};

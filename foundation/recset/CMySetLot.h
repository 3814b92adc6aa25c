#pragma once
// The line set of a document: a CMySet whose records are the document's
// lines. A line is never blank for the free-record search, so new lines are
// appended unless the concrete set picks its own numbers.
#include <cstdint>
#include <span>
#include <vector>

#include "foundation/recset/CMySet.h"

// Price changes noted per line while a document is posted.
class CLotPriceCng {
public:
    static constexpr size_t kMaxEntries = 1073741823;

    virtual ~CLotPriceCng() = default;
    // Empty, with room for n entries; std::length_error above kMaxEntries.
    void Reset(size_t n);
    // Entry i counted from 1; 0 below 1 or past the end.
    int32_t GetAt(int i) const;
    void Add(int32_t value) { entries_.push_back(value); }
    void SetAt(int i, int32_t value);
    size_t Size() const { return entries_.size(); }

private:
    std::vector<int32_t> entries_;
};

class CMySetLot : public CMySet {
public:
    CMySetLot(const DataLocation& location, void* record) : CMySet(location, record) {}
    ~CMySetLot() override;

    bool IsEmptyRecord(const void*) override { return false; }
    void MarkDeleted() override {}

    // The lines of one document; sets the line count.
    virtual void LoadLines(int32_t documentKey) = 0;
    // Writes the current line, numbering it when it has no number (or when
    // asked); its line number.
    virtual int WriteLine(bool newNumber) = 0;
    // n < 1 or past the count: an empty line. The line is also copied into
    // its saved copy.
    virtual void GoToLine(int n) = 0;
    virtual void ClearLines() = 0;
    virtual void DeleteLines(std::span<const int32_t> lines) = 0;
    virtual void MoveLines(std::span<const int32_t> lines, bool up) = 0;
    virtual bool HasLineNo() = 0;
    virtual bool IsLineUnchanged() = 0;
    virtual void* GetSavedLine() = 0;

    void ResetLines() {
        lineCount_ = 0;
        GoToLine(0);
    }
    int GetLineCount() const { return lineCount_; }
    CLotPriceCng& PriceChanges() { return priceCng_; }

protected:
    int lineCount_ = 0;
    CLotPriceCng priceCng_;
};

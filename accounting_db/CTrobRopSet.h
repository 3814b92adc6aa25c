#pragma once
// The line file "TrRopXX.dat" of the register receipts. It holds one
// receipt's lines in memory as a vector, lets the caller select, change,
// merge, add and remove lines there, and reads or writes the whole run at
// once; the header set places the run in the file. The current line number is
// the line's 1-based position in the vector (0: a new line not yet in it).
#include <string>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "foundation/recset/CMySet.h"

class CTrobRopSet : public CMySet {
public:
    static constexpr const char16_t* kFileName = u"TrRopXX.dat";

    // The location's company folder, "XX" = its premises number.
    explicit CTrobRopSet(const DataLocation& location);
    // "XX" = the register number, two digits.
    CTrobRopSet(const std::u16string& folder, int registerNo);
    // The location, current line and lines; no file is opened.
    CTrobRopSet(const CTrobRopSet& other);
    // The current line and the lines only: the line number and the held lines stay.
    CTrobRopSet& operator=(const CTrobRopSet& other);

    void* GetRecord() override { return &line_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { line_.deleted = 1; }
    void Clear() override;
    // Removes the current line from the vector; the file is not touched.
    void Delete() override { DeleteCurrentLine(); }

    // 0 clears; otherwise line n of the vector becomes current. Throws
    // std::out_of_range, changing nothing, for a line the vector lacks.
    void SelectLine(int n);
    // A new line (number 0) with merge joins the first line of equal goods
    // and price; a line already in the vector is replaced in place.
    void StoreLine(bool merge);
    void DeleteCurrentLine();
    void ClearLines();
    // Records first .. first + count - 1 that exist; the others are skipped.
    // A record count past the file's end fails with cause 14 when reached.
    void LoadLines(int first, int count);
    // Line i as record first + i. The caller holds the file locked for writing.
    // A run past the last record number fails with cause 14, writing nothing.
    void WriteLines(int first);
    void Truncate(int n) { file_.Truncate(n); }
    void TruncateAll() { file_.Truncate(0); }
    void SaveHeldLines() { held_ = lines_; }
    // The held lines come back and the held vector is emptied.
    void RestoreHeldLines();

    TROBROP& Line() { return line_; }
    const TROBROP& Line() const { return line_; }
    int GetLineNo() const { return recNo_; }
    std::vector<TROBROP>& Lines() { return lines_; }
    const std::vector<TROBROP>& Lines() const { return lines_; }
    const std::vector<TROBROP>& HeldLines() const { return held_; }

private:
    TROBROP line_;
    std::vector<TROBROP> lines_;
    std::vector<TROBROP> held_;
};

#pragma once
// The receipt file "TrRacXX.dat": the current receipt (header and, through
// the embedded line set, its lines), one held receipt, and the receipt
// counter in the file's 4-byte header block. The register keeps its own
// receipts this way ("XX" = register number); the accounting copy collects a
// premises' receipts ("XX" = premises number).
//
// A receipt's lines follow the lines of the receipt before it, so only the
// last receipt may grow. Records up to the counter are finished (signed, or
// deposits) and are never cut off the file.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "accounting_db/ReceiptRecords.h"
#include "accounting_db/CTrobRopSet.h"
#include "foundation/recset/CMySet.h"

class CTrobHdrSet : public CMySet {
public:
    static constexpr const char16_t* kFileName = u"TrRacXX.dat";
    static constexpr int kHeaderSize = 4;

    CTrobHdrSet(const std::u16string& folder, int registerNo);
    explicit CTrobHdrSet(const DataLocation& location);

    void* GetRecord() override { return &header_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { header_.issueTime = 0; }
    void Clear() override;
    // Header n with its lines; n <= 0 clears. Takes no lock.
    void GoTo(int n) override;
    // Header and lines under write locks of both files, the lines counted
    // and synced first; returns the record number. A receipt that is not the
    // last cannot take more lines than it holds: that is refused with
    // std::logic_error before anything is written. One whose stored lines
    // are not whole (LinesWhole) takes new ones after every line counted or
    // claimed; one whose lines are whole keeps their place.
    int Write() override;
    void Delete() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;

    // The header alone at the current record number (1 or more, else the
    // record file's cause 17), then the counter, under both write locks.
    void WriteWithCounter(int counter);
    // The header alone under the receipt file's lock; 0 becomes count + 1.
    int WriteHeaderOnly();
    // Both files to 0 records; the counter stays. Takes no lock.
    void ClearAll();
    // The next Write appends the receipt in memory as a new record: the
    // record it was loaded from keeps its bytes.
    void Detach() { ClearRecNo(); }
    // Keeps a copy of the current receipt, replacing an earlier one.
    void Hold();
    // The held receipt becomes current; nothing happens when none is held.
    void RestoreHeld();
    // A refund is stored negative; 0 becomes -0.0.
    void NegateAmounts();
    // Per-entry payments of normal and advance receipts signed at or after
    // since, change taken out of entry 1. Unsigned (no processor time, or
    // marked TROBHDR::kStoredUnsigned) and empty records are skipped; a card
    // deposit (never signed) counts by its issue time.
    void SumPaymentsSince(double out[8], int64_t since);
    int GetReceiptCounter();
    // Whether the lines header n names are its own and all on the disk:
    // inside the line file's count, after the lines of the receipts before
    // it and before those of the receipts after it. A header that names no
    // lines has them. Such a header alone is what a crash between the two
    // files, or a damaged file, leaves; it must not be counted or sent, and
    // its lines are never written over by another receipt.
    bool LinesWhole(int n);
    // The lines header n names that lie past the line file's count, read
    // from the disk as the crash left them; none unless the whole run is
    // there right after the counted lines (the last receipt's only).
    std::optional<std::vector<TROBROP>> LinesPastTheCount(int n);

    TROBHDR& Header() { return header_; }
    const TROBHDR& Header() const { return header_; }
    CTrobRopSet& Lines() { return lines_; }
    bool IsHolding() const { return held_.has_value(); }

private:
    int LinesEndUpTo(int k);
    // The first line of the first receipt after k that names lines; 0 when none.
    int LinesStartAfter(int k);
    bool RunWhole(const TROBHDR& h, int n);
    // Calls run(first, last) for the lines each counted header from record
    // from on, other than record except, names.
    template <class Run>
    void EachOtherRun(int except, Run run, int from = 1);
    // The last line a counted header other than record except names; 0 when none.
    int64_t LastClaimedLine(int except);
    // The same for a new record past the count, without reading every
    // header at each append.
    int64_t LastClaimedLineForAppend();
    // Where lines go that no other header may claim: after the line file's
    // count and after every line a counted header other than record except
    // names, whichever is later. A header can be counted while its lines are
    // not (files of older versions, a damaged file).
    int FreeLinesStart(int except);
    // Whether a counted header other than n names a line of the run.
    bool ClaimedByOther(int first, int lineCount, int n);

    TROBHDR header_;
    CTrobRopSet lines_;
    std::optional<TROBHDR> held_;
};


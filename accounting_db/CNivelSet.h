#pragma once
// Price-level change documents (document type 21) of a premises:
// "NivXX.dat", or in variant 1 the second file "NivpXX.dat", with their
// lines posted as goods turnover of kind 5. CAutoNivelSet builds one from a
// source document's lines: each line whose value at the goods' price level
// differs from its value at the line's price.
//
// A line's old price is kept at turnover +64, its price difference at +72
// and the document's source kind at +80 (a kind-5 line sets the selling
// price only when that is 1, a manual document).
#include <cstdint>
#include <string>
#include <vector>

#include "accounting_db/Nivel.h"
#include "accounting_db/RobDocHdr.h"

namespace nivel_line {
inline double OldPrice(const ROP& r) { return r.At<double>(64); }
inline void SetOldPrice(ROP& r, double v) { r.Set(64, v); }
inline double PriceDifference(const ROP& r) { return r.At<double>(72); }
inline void SetPriceDifference(ROP& r, double v) { r.Set(72, v); }
inline int16_t SourceKind(const ROP& r) { return r.At<int16_t>(80); }
inline void SetSourceKind(ROP& r, int16_t v) { r.Set(80, v); }
}  // namespace nivel_line

class CNivelSet : public CMySetRobDocHdr {
public:
    static constexpr int kDocType = 21;
    static constexpr const char16_t* kFileName = u"NivXX.dat";
    static constexpr const char16_t* kSecondFileName = u"NivpXX.dat";

    CNivelSet(const DataLocation& location, bool withGoods);
    ~CNivelSet() override;

    void* GetRecord() override { return &header_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    // Only the second file's documents are blanked.
    void MarkDeleted() override;
    void Clear() override;
    void SetVariant(int v) override;
    void* GetWorkRecord() override { return &work_; }
    void SetLinesKey(int32_t key) override { header_.posting = key; }
    int32_t GetLinesKey() override { return header_.posting; }
    int32_t GetDocExtraInt() override { return 0; }
    MLib::DTime GetDocDate() override { return MLib::DTime::FromValue(header_.date); }
    double GetDocTotal() override { return 0.0; }
    void ResetTotals() override;
    void ClearWorkRecord() override;
    void AddLineToTotals() override { AddNivelValues(header_, NivelValuesOf(work_), 1); }
    void SubtractLineFromTotals() override { AddNivelValues(header_, NivelValuesOf(work_), -1); }
    // The five values of the line into the work record; the line's price
    // difference becomes new - old.
    int ComputeLine(const void* line, int flag) override;
    // Every staged line takes the document's source kind, then the document
    // is saved and posted under one lock set.
    int SaveAndPost() override;

    const std::vector<NivelListEntry>& ListByDate(int32_t from, int32_t to);
    void CollectByDate(std::vector<NivelCollectEntry>& list, int32_t from, int32_t to);
    std::u16string FormatSource() const { return FormatNivelSource(header_.sourceKind, header_.sourceNo); }
    // The live document of that source, 0 when none.
    int FindBySource(int16_t kind, int32_t number);

    NIVEL& Header() { return header_; }
    const NIVEL& WorkRecord() const { return work_; }

protected:
    void OpenVariant(int v);

    NIVEL header_{};
    NIVEL work_{};
    std::vector<NivelListEntry> list_;
};

class CAutoNivelSet : public CNivelSet {
public:
    explicit CAutoNivelSet(const DataLocation& location);
    ~CAutoNivelSet() override;

    // Document n (0: a new one) with no lines, dated on the day of date,
    // with the source. Returns 1.
    int SetSource(int n, MLib::DTime date, int16_t kind, int32_t number);
    // The source's lines that change value at the goods' price level.
    void BuildLines(CRop& source);
    // BuildLines, then saved and posted: the record number, or 0 when a
    // register receipt changes nothing.
    int Post(CRop& source);
};

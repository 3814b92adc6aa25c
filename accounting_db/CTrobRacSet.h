#pragma once
// The register receipts of a premises as goods documents (type 5, journal
// table 7) of the accounting database, over the receipt files of
// CTrobRacFiles. With goods a receipt is posted: its lines become goods
// turnover, it is keyed by processor time and invoice number, journaled,
// and it keeps its customer debt, its VAT-return item and, where the
// premises asks for it, an automatic price-level change. Without goods only
// reading, searching and reindexing work.
//
// Storing a receipt from a register (StoreReceipt) is exactly once: it is
// checked before anything is written, found again by its identity (register,
// issue time, invoice number) when it was stored before, and posted under
// one lock set that holds every file the posting writes. A retry after a
// failure posts it again under its own number, which converges.
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "accounting_db/KupZadRecord.h"
#include "accounting_db/RegisterReport.h"
#include "accounting_db/TrobRacMarks.h"
#include "accounting_db/RobDocHdr.h"
#include "accounting_db/CTrobRacFiles.h"

class CKupZad;
class CPopdvLink;
class CPorezSum;
class CAutoNivelSet;
class ProgressWindow;

class CTrobRacSet : public CMySetRobDocHdr {
public:
    static constexpr int kDocType = 5;

    // The location must name a premises.
    CTrobRacSet(const DataLocation& location, bool withGoods);
    ~CTrobRacSet() override;

    void* GetRecord() override { return &Header(); }
    int GetRecordCount() override { return files_.Headers().GetRecordCount(); }
    std::unique_ptr<unsigned char[]> NewRecord() override { return files_.Headers().NewRecord(); }
    std::unique_ptr<unsigned char[]> CopyRecord() override { return files_.Headers().CopyRecord(); }
    bool IsEmptyRecord(const void* record) override { return files_.Headers().IsEmptyRecord(record); }
    void MarkDeleted() override { Header().issueTime = 0; }
    void Clear() override;
    void GoTo(int n) override;
    // Header and lines; a receipt with record number 0 is appended.
    int Write() override;
    int ReadRecord(void* buffer, int n) override { return files_.Headers().ReadRecord(buffer, n); }
    void WriteRecord(const void* buffer, int n) override { files_.Headers().WriteRecord(buffer, n); }
    // Takes the current receipt out: its turnover, keys, debt's partner and
    // VAT item, then the header. No lock and no journal entry: the caller
    // holds the write locks.
    void Delete() override;
    // Receipt files, the base's (journal, turnover, goods), the debt files
    // with cards and partners, the VAT items, then both indexes last: the
    // date-time key is what says a receipt is fully posted.
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    void SetVariant(int) override {}
    void* GetWorkRecord() override { return &work_; }
    void SetLinesKey(int32_t key) override { Header().posting = key; }
    int32_t GetLinesKey() override { return Header().posting; }
    int32_t GetDocExtraInt() override { return Header().cardCustomer; }
    MLib::DTime GetDocDate() override;
    double GetDocTotal() override { return Header().total; }
    void ResetTotals() override { Header().total = 0; }
    void ClearWorkRecord() override;
    void AddLineToTotals() override;
    void SubtractLineFromTotals() override;
    int ComputeLine(const void* line, int flag) override;
    // Header n, its lines, and with goods its posted items with the total
    // recomputed from them.
    int LoadDocument(int n) override;
    // Saves and posts the current, written receipt; its record number.
    int SaveAndPost() override;

    void SearchByTime(std::vector<RacSearchHit>& hits, int64_t from, int64_t to, const CRacFilter& filter) {
        files_.SearchByTime(hits, from, to, filter);
    }
    int FindByInvoice(std::u16string_view invoice) { return files_.FindByInvoice(invoice); }
    bool Reindex(ProgressWindow** progressSlot = nullptr) { return files_.Reindex(progressSlot); }
    std::vector<RacRecord> ListFlagged() { return files_.ListFlagged(); }
    // Deletes every live receipt from n to the end; how many.
    int DeleteFrom(int n);
    // No lock: the caller holds the files.
    std::vector<std::vector<RegisterReportEntry>> RegisterReport(int64_t from, int64_t to);
    // The header rewritten, journaled when it changed, its debt and VAT item
    // updated; its lines are not posted. No lock: the caller holds the files.
    void UpdateHeader();
    // The current receipt stored as record n, its items posted under n.
    void MoveTo(int n);
    // The current receipt's turnover records take the header's posting number.
    int RenumberPosting();
    // With the premises' switch: the price-level change of receipt n's posted
    // items (one per receipt, posted again when it exists); its record number.
    int AutoPriceLevelChange(int n);
    void UpdateVatReturnItem();
    void AddLinesToVatSummary(CPorezSum& sum);

    StoredReceipt FindStored(const TROBHDR& h) { return files_.FindStored(h); }
    // A register's receipt, stored and posted exactly once: the accounting
    // record number. A receipt fully posted before is left as it is.
    int StoreReceipt(const TROBHDR& header, const std::vector<TROBROP>& lines);

    TROBHDR& Header() { return files_.Headers().Header(); }
    CTrobHdrSet& Headers() { return files_.Headers(); }
    CTrobRacFiles& Files() { return files_; }
    CKupZad* Debts() { return debts_.get(); }
    int32_t CardPaymentEntry() const { return cardPaymentEntry_; }

private:
    bool PremisesSwitch(int which) const;
    std::unique_ptr<CAutoNivelSet> PriceLevelSetForPosting();
    void AddPostingLocks(LockSet& locks);
    std::unique_ptr<CAutoNivelSet> AddLastPostingLocks(LockSet& locks);
    // Typed errors before any write: lines that cannot move stock, and for
    // receipts that enter the VAT return, tax labels without a rate.
    void CheckBeforeWriting(const TROBHDR& h, const std::vector<TROBROP>& lines);
    void StageLines();
    // Which turnover number a receipt stored before but not fully posted
    // can post under again.
    void ResumeTurnoverNo(uint32_t stored);
    // keysFirst: a broken attempt's turnover that an index lacks is keyed and
    // written back alone, and nothing is stored (the store starts over).
    std::optional<int> StoreReceipt(const TROBHDR& header, const std::vector<TROBROP>& lines, bool keysFirst);
    // Keys the turnover a broken attempt left for the receipt at record where
    // an index lacks it; whether any key was missing.
    bool KeyStoredTurnover(int record, const std::vector<TROBROP>& lines);
    // Whether a broken attempt's lines reached the line file. For turnover
    // records without marks (older versions, which wrote the goods before
    // the lines) the stock moved when they did.
    bool LinesStored(const TROBHDR& stored, const std::vector<TROBROP>& lines);
    void ApplyStoredTurnover();
    void MendPostingIndexes();
    // attempt: taken under the locks before this attempt moved anything.
    int PostLocked(bool firstPosting, bool priceLevel, receipt_marks::StockAttempt& attempt);
    void UpdateDebt(bool headerUpdate);
    void MarkDebt(const KUPZAD& stored, bool exists, bool marked, double before);
    void Journal(int16_t event);

    CTrobRacFiles files_;
    std::unique_ptr<CKupZad> debts_;
    std::unique_ptr<CPopdvLink> vatItems_;
    int32_t cardPaymentEntry_ = -1;
    TROBHDR work_{};
    // The header a Write replaced, whose keys a posting must take away.
    int replacedRecNo_ = 0;
    // Storing a receipt found but not fully posted: its debt's mark counts.
    bool retry_ = false;
    TROBHDR replaced_{};  // ComputeLine keeps the current item's amount in its total
};

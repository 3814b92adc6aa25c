#pragma once
// The goods turnover of a premises: "RopXX.dat" (company folder, 112-byte
// ROP records, 4-byte header block = the last turnover number issued),
// "RopRbXX.idx" goods key -> turnover records (free records under 0) and
// "RopStpXX.idx" turnover number -> turnover records.
//
// CRop is also the line set of a goods document: the lines being edited are
// 112-byte images in memory, and PostDocument turns them into turnover
// records, moving stock and prices of the goods. Posting again compares each
// stored record with its line and takes back only what changed.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/FreeRecords.h"
#include "accounting_db/KeylessRecords.h"
#include "accounting_db/CRobaSet.h"
#include "accounting_db/RopRecord.h"
#include "foundation/recset/CMySetLot.h"

// A document line (or a stored record being taken back) names an article
// that cannot move stock: missing, deleted, with a deleted master or a
// deleted base. The posting is refused before anything is written.
class TurnoverArticleError : public std::runtime_error {
public:
    TurnoverArticleError(int line, int article);
    int Line() const { return line_; }
    int Article() const { return article_; }

private:
    int line_;
    int article_;
};

class CRop : public CMySetLot {
public:
    static constexpr int kHeaderSize = 4;

    explicit CRop(const DataLocation& location);
    // A probe: only "RopRbXX.idx", to tell whether a goods key has turnover.
    CRop(const DataLocation& location, int goodsKey);
    ~CRop() override;

    void* GetRecord() override { return &line_; }
    int GetRecordSize() override { return sizeof(ROP); }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    void Clear() override;
    // While the free search is on: the lowest free turnover record, else
    // (and from then on for the posting) count + 1.
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // Under the write locks (IndexFile::Mend).
    void MendIndexes();
    // The first thing each update of the turnover does (AddWriteLocks):
    // records a killed posting left without keys are taken back or
    // completed (KeylessRecords).
    KeylessRecords::Outcome SettleKeylessRecords();
    // Both indexes against the record file, as a reindexing would build
    // them; "" when they agree.
    std::string CheckIndexes();

    void LoadLines(int32_t turnoverNo) override;
    int WriteLine(bool renumber) override;
    void GoToLine(int n) override;
    void ClearLines() override;
    void DeleteLines(std::span<const int32_t> lines) override;
    void MoveLines(std::span<const int32_t> lines, bool up) override;
    bool HasLineNo() override { return line_.lineNo != 0; }
    bool IsLineUnchanged() override;
    void* GetSavedLine() override { return &saved_; }

    // Replaces the document's turnover records by its lines; the turnover
    // number, which the document keeps. A failure leaves the files, the
    // lines and the set's number as they were.
    uint32_t PostDocument(int docRecNo, MLib::DTime docDate, int16_t kind, CRobaSet& goods);
    void ChangeTurnoverNo(uint32_t newNo);
    uint32_t GetLastTurnoverNo();
    // Records of the goods key with a kind above 0, by turnover number or by
    // date (equal keys in index order).
    int LoadGoodsTurnover(std::vector<ROP>& list, int goodsKey, bool byTurnoverNo);
    // Added in date order, converted to the stock-holding article's units.
    int LoadGoodsTurnoverConverted(std::vector<ROP>& list, CRobaSet& goods, int goodsKey);

    // "RopXX.dat" and "RopXX.idx" of another database folder, opened
    // exclusively and registered for reading.
    void OpenOtherFiles(const std::u16string& folder, LockSet& locks);
    // An empty pair is deleted.
    void CloseOtherFiles();
    int LoadLinesFromOther(uint32_t turnoverNo);
    void AppendLinesToOther();

    uint32_t GetTurnoverNo() const { return turnoverNo_; }
    void SetTurnoverNo(uint32_t n) { turnoverNo_ = n; }
    bool HasTurnover() const { return hasTurnover_; }
    ROP& Line() { return line_; }
    const ROP& LineAt(int n) const { return lines_.at(static_cast<size_t>(n - 1)); }
    IndexFile<int>& GoodsIndex() { return rbIdx_; }
    IndexFile<unsigned>& NumberIndex() { return stpIdx_; }
    // The record numbers the indexes list under a turnover number, or under
    // a goods key (0: the free records), in index order.
    std::vector<int32_t> RecordsUnder(uint32_t number) { return stpIdx_.RecordsOf(number); }
    std::vector<int32_t> RecordsOfKey(int goodsKey) { return rbIdx_.RecordsOf(goodsKey); }
    // The two indexes reach the disk apart, so a broken write-back can leave
    // a document's records keyed in one and not the other. Each record of
    // document docRecNo under number, found through either index (the
    // goods-key one under the goods keys its lines move), gets both keys
    // back and leaves the free list. So do the document's records that
    // neither index lists: a write-back broken before both appends them
    // keyless just before the first record of the next number keyed, or at
    // the file's end, where no later writer's settle reaches them once
    // another document has been appended. Whether any key was missing.
    bool MendDocumentKeys(uint32_t number, int docRecNo, const std::vector<int>& goodsKeys);

    // Used instead of the next number when a new document is posted.
    uint32_t presetTurnoverNo = 0;

private:
    void LoadDocLines();
    void InsertByLineNo(const ROP& r);
    uint32_t Post(int docRecNo, MLib::DTime docDate, int16_t kind, CRobaSet& goods);
    void WriteHeader(uint32_t n);

    uint32_t turnoverNo_ = 0;
    IndexFile<int> rbIdx_;
    IndexFile<unsigned> stpIdx_;
    FreeRecords freeRecords_;
    std::vector<ROP> lines_;
    bool freeSearch_ = false;
    bool hasTurnover_ = false;
    MLib::MFileRef otherDat_;
    IndexFile<unsigned> otherIdx_;
    std::u16string otherFolder_;
    ROP line_{};
    ROP saved_{};
};

// Whether the premises record n can take a turnover line: live, its master
// live and, for a package, its base live.
bool CanMoveStock(CRobaSet& goods, int n);
// The goods key whose stock a line of article n moves: a package moves its
// base.
int StockKeyOf(CRobaSet& goods, int n);

int16_t DocTypeToTurnoverKind(int docType);
int TurnoverKindToDocType(int16_t kind);
// Sense, quantity and value of a line for the documents' summaries.
bool TurnoverLineValue(ROP& line, CRobaSet& goods, int& sense, double& quantity, double& value, int& flag,
                       bool applyDiscount, bool negateReturns);
double DiscountedPrice(double price, float percent);

// The stock card of one article over a period (date mode) or up to a
// turnover number.
class CRopUI {
public:
    CRopUI() = default;
    virtual ~CRopUI() = default;

    void Compute(CRop& turnover, CRobaSet& goods, int goodsKey, uint32_t turnoverNoLimit, MLib::DTime from,
                 MLib::DTime to);
    void ComputeFromList(const std::vector<ROP>& list, MLib::DTime from, MLib::DTime to);
    void Add(const CRopUI& other);

    int32_t countingMode = 3;
    int32_t recordCount = 0;
    double lastSellingPrice = 0;
    double lastPrice = 0;
    double lastPurchasePrice = 0;
    double startPurchasePrice = 0;
    uint32_t lastSellingTurnoverNo = 0;
    double sellingPrice = 0;
    double purchasePrice = 0;
    int32_t periodDays = 0;
    int32_t daysWithoutStock = 0;
    double openingQuantity = 0;
    double openingValue = 0;
    double quantityIn = 0;
    double valueIn = 0;
    double quantityOut = 0;
    double valueOut = 0;
    double quantityAdjusted = 0;
    double valueAdjusted = 0;
    double closingValue = 0;
    double totalIn = 0;
    double totalOut = 0;
    double closingQuantity = 0;
    double closingValueAtSellingPrice = 0;

private:
    void Reset();
    void Accumulate(const std::vector<ROP>& list, uint32_t limit, MLib::DTime from, MLib::DTime to,
                    const std::function<void(ROP&)>& convert);
};

#pragma once
// What a register receipt's posting leaves in its own records so that a
// retry after a broken write-back can tell whether the stock and the
// customer's totals already moved. The turnover and the debt, with their
// keys, reach the disk in sync rounds before the goods and the partners (a
// kill stops the write-back between two files, a power cut anywhere in a
// round). So each record that carries a mark is on the disk before the
// effect it describes, and a retry of a receipt that is not fully posted
// compares the effect's file with the mark instead of guessing.
//
// The marks use bytes no reader of these kinds interprets:
//   turnover record (kind 4): +64 double the stock of its goods key as the
//     attempt that moved it began, +72 uint32 the attempt's order among the
//     key's attempts, +76 double the stock as it ended, +84 int32 kStockMark;
//   debt record: +77 int16 kTotalsMark, +79 double the partner's total on
//     the debt's side before the debt's change.
// Stock marks describe an attempt as it happened, in the order attempts
// took the locks: an attempt began at the stock the one before it left
// when that one's move reached the disk, and at its "before" when it did
// not. So whether a receipt's last attempt moved is read from the next
// attempt's "before" (or the stock, when none came after), and a retry
// that moves late is simply a new attempt: nothing already on the file has
// to change with it, and a kill anywhere in it leaves marks that still
// tell. The order's high 24 bits are the turnover file's last number at
// the attempt, which places unmarked documents (older versions, the back
// office) among the attempts.
#include <cstdint>
#include <map>
#include <vector>

#include "accounting_db/KupZadRecord.h"
#include "accounting_db/RopRecord.h"

class CKomitent;
class CKupZad;
class CRobaSet;
class CRop;

namespace receipt_marks {

constexpr int32_t kStockMark = 0x4D4B5453;  // "STKM"
constexpr int16_t kTotalsMark = 0x5452;     // "RT"

// The stock of the record's goods key as ApplyTurnover moves it for a sale
// line: the quantity in the key's units (a package counts its base).
double StockQuantity(CRobaSet& goods, const ROP& line);

// Takes the marks off before a posting compares the stored records with the
// receipt's lines, so unchanged lines stay as they are.
void ClearStockMarks(CRop& turnover, uint32_t number);

// What one attempt to post a document does to the stock, taken under the
// posting's locks before anything moves.
class StockAttempt {
public:
    // number: the document's turnover number as stored (0: none yet);
    // articles: the goods its lines move now.
    StockAttempt(CRop& turnover, CRobaSet& goods, uint32_t number, const std::vector<int>& articles);
    // For a document stored before but not fully posted: moves the stock of
    // each key whose marks say the last attempt's records reached the file
    // but its stock did not. False when the records carry no marks (older
    // versions).
    bool MoveUnmoved();
    // Once the document is posted under number (0: none left, a deletion):
    // marks its records with this attempt. A key whose last attempt had
    // moved keeps that attempt's place, and a change made now (an older
    // receipt changed or deleted) shifts the marks of the attempts after
    // it, which did not count it; any other key's move is a new attempt.
    void Mark(uint32_t number);

    struct Marks {
        uint32_t order = 0;
        double before = 0;
        double after = 0;
    };

private:
    struct Key {
        double start = 0;
        bool marked = false;  // the document's last attempt left marks here
        bool kept = true;     // and that attempt had moved (or cannot be told)
        Marks was;
    };
    CRop& turnover_;
    CRobaSet& goods_;
    uint32_t number_;
    std::map<int, Key> keys_;
};

// The partner's total on the side a debt of this kind moves.
double SideTotal(CKomitent& partners, int32_t partner, int16_t kind);
// The partner's total on debt's side as of the debt at record: the later
// debts' changes taken out (none after a new debt, record 0).
double TotalAsOf(CKupZad& debts, const KUPZAD& debt, int record);
void MarkTotals(KUPZAD& debt, double before);
void ClearTotalsMark(KUPZAD& debt);
bool HasTotalsMark(const KUPZAD& debt, double& before);

// For a debt a broken attempt left on the file at record with its mark:
// adds its amount to the partner when the partner's total, less the later
// debts, is still the one from before. The later debts' marks do not count
// that move: those that moved lose their marks, and those that did not move
// with it, unless a settle takes them back (a dead writer left them without
// keys). Whether the debt carried a mark, and its value.
bool ApplyUnmovedTotals(CKupZad& debts, const KUPZAD& stored, int record, double& before);

// A debt changed after later debts marked theirs (a change to an older
// receipt, or its deletion) shifts the marks of the later debts on each
// side it moves. Taken before the debt's update, with
// the debt at record as on file and what it becomes; nothing to do for the
// last debt on file or a new one.
class LateTotals {
public:
    LateTotals(CKupZad& debts, int record, const KUPZAD& stored, const KUPZAD& now);
    void ShiftLaterMarks();

private:
    struct Side {
        int32_t partner;
        int16_t kind;
        double total;
    };
    CKupZad& debts_;
    int record_;
    std::vector<Side> sides_;
};

}  // namespace receipt_marks

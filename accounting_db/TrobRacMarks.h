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
//   turnover record (kind 4): +64 double stock of its goods key before the
//     receipt, +76 double after it, +84 int32 kStockMark;
//   debt record: +77 int16 kTotalsMark, +79 double the partner's total on
//     the debt's side before the debt's change.
// A receipt's marks on a key: "before" is the key's stock plus the moves of
// every earlier document that has moved, "after" adds its own. A fully
// posted receipt's own posting is never judged by them (a later posting
// writes them again), but the retry of an earlier receipt reads them to
// tell whether it moved, and a late move of an earlier document shifts
// them (LateMove, LateTotals).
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

constexpr int32_t kStockMark = 0x4B434F54;  // "TOCK"
constexpr int16_t kTotalsMark = 0x5452;     // "RT"

// The stock of the record's goods key as ApplyTurnover moves it for a sale
// line: the quantity in the key's units (a package counts its base).
double StockQuantity(CRobaSet& goods, const ROP& line);

// Writes the marks into the receipt's turnover records under number, once
// the posting moved the stock: after = the key's stock now, less what the
// later documents moved (the same on a first posting).
void MarkStock(CRop& turnover, CRobaSet& goods, uint32_t number);

// Takes the marks off before a posting compares the stored records with the
// receipt's lines, so unchanged lines stay as they are.
void ClearStockMarks(CRop& turnover, uint32_t number);

// For a receipt stored before but not fully posted: moves the stock of each
// goods key whose marks say the broken attempt's records reached the file
// but its stock did not. Later documents' turnover on the key is taken out
// before comparing; a later receipt still waiting for its own retry counts
// as not moved. False when the records carry no marks (older versions).
bool ApplyUnmovedStock(CRop& turnover, CRobaSet& goods, uint32_t number);

// A document's stock moving after later receipts wrote their marks (a
// retry, or a change to an older document): their marks did not count the
// move and must take it in, or their own retry finds a stock it cannot
// explain and leaves it alone. Taken before the move, on the keys the
// document's stored records and its articles' lines move; nothing to do for
// the newest document.
class LateMove {
public:
    LateMove(CRop& turnover, CRobaSet& goods, uint32_t number, const std::vector<int>& articles);
    // Once the move is done: shifts the later receipts' marks on each key
    // by what it moved.
    void ShiftLaterMarks();

private:
    CRop& turnover_;
    CRobaSet& goods_;
    uint32_t number_;
    std::map<int, double> stock_;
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
// debts, is still the one from before, and shifts the later debts' marks by
// it. Whether the debt carried a mark, and its value.
bool ApplyUnmovedTotals(CKupZad& debts, const KUPZAD& stored, int record, double& before);

// LateMove for the totals: a debt changed after later debts marked theirs
// (a change to an older receipt, or its deletion) shifts the marks of the
// later debts on each side it moves. Taken before the debt's update, with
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

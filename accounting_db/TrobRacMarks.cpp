#include "accounting_db/TrobRacMarks.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <map>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CRop.h"
#include "accounting_db/TrobRacPosting.h"
#include "foundation/mlib/Numbers.h"

namespace receipt_marks {
namespace {

constexpr size_t kBefore = 64;
constexpr size_t kAfter = 76;
constexpr size_t kTag = 84;

bool Near(double a, double b, int decimals) { return std::fabs(a - b) < 0.5 * std::pow(10.0, -decimals); }

double StockOf(CRobaSet& goods, int key) {
    ROBAREC rec;
    goods.ReadByPremises(rec, key);
    return rec.o.stock;
}

// What a turnover record added to its key's stock, as ApplyTurnover moves it.
double StockEffect(CRobaSet& goods, const ROP& r) {
    const double q = StockQuantity(goods, r);
    switch (r.kind) {
    case 2: case 6: case 9: case 12: return q;
    case 3: case 4: case 7: case 8: case 11: case 13: return -q;
    case 10: return r.value88 == 0 ? -q : q;
    default: return 0;
    }
}

bool Marked(const ROP& r) { return r.kind == receipt_posting::kTurnoverSale && r.At<int32_t>(kTag) == kStockMark; }

// The stock of key as it stood right after the document under number, had
// every document moved in number order. Later documents are taken out from
// the last back. A later receipt whose own posting broke may not have moved
// yet: its stock then still stands at its "before" (a retry that moves late
// shifts the marks of the receipts after it, so "before" always counts the
// earlier documents that moved). Unmarked documents count as moved.
double StockBeforeLaterDocuments(CRop& turnover, CRobaSet& goods, int key, uint32_t number) {
    if (number >= turnover.GetLastTurnoverNo())  // the newest document: none after it
        return StockOf(goods, key);
    struct Later {
        double effect = 0;
        bool marked = false;
        double before = 0;
    };
    std::map<uint32_t, Later> later;
    std::vector<ROP> list;
    turnover.LoadGoodsTurnover(list, key, true);
    for (const ROP& r : list) {
        if (r.turnoverNo <= number)
            continue;
        Later& d = later[uint32_t{r.turnoverNo}];  // the record is packed
        d.effect += StockEffect(goods, r);
        if (Marked(r)) {
            d.marked = true;
            d.before = r.At<double>(kBefore);
        }
    }
    double stock = StockOf(goods, key);
    for (auto it = later.rbegin(); it != later.rend(); ++it) {
        const Later& d = it->second;
        const bool unmoved = d.marked && !Near(d.effect, 0, QuantityDecimals) && Near(stock, d.before, QuantityDecimals);
        if (!unmoved)
            stock -= d.effect;
    }
    return stock;
}

// A receipt's stock moved on its retry, after later receipts wrote their
// marks: their "before" and "after" did not count it, so they take it in.
void ShiftMarksAfter(CRop& turnover, int key, uint32_t number, double moved) {
    // Through the goods-key index alone: a later receipt whose number keys a
    // broken write-back lost is still found.
    std::vector<int32_t> records = turnover.RecordsOfKey(key);
    std::sort(records.begin(), records.end());
    std::vector<ROP> list(records.size());
    turnover.FileRef().ReadRecords(records, list.data());
    for (size_t i = 0; i < records.size(); ++i) {
        ROP& rec = list[i];
        if (rec.turnoverNo <= number || rec.goodsKey != key || !Marked(rec))
            continue;
        rec.Set(kBefore, MLib::RoundTo(rec.At<double>(kBefore) + moved, QuantityDecimals));
        rec.Set(kAfter, MLib::RoundTo(rec.At<double>(kAfter) + moved, QuantityDecimals));
        turnover.FileRef().WriteRecord(&rec, records[i]);
    }
}

struct KeyMarks {
    double before = 0;
    double after = 0;
    std::vector<std::pair<int32_t, ROP>> records;
};

}  // namespace

double StockQuantity(CRobaSet& goods, const ROP& line) {
    ROBAREC rec;
    goods.ReadByPremises(rec, line.article);
    if (rec.o.baseArticle == 0)
        return line.quantity;
    return MLib::RoundTo(rec.m.packageCount * line.quantity, QuantityDecimals);
}

void MarkStock(CRop& turnover, CRobaSet& goods, uint32_t number) {
    std::map<int, KeyMarks> keys;
    for (int32_t r : turnover.RecordsUnder(number)) {
        ROP rec;
        turnover.FileRef().ReadRecord(&rec, r);
        if (rec.kind != receipt_posting::kTurnoverSale)
            continue;
        KeyMarks& k = keys[rec.goodsKey];
        k.before += StockQuantity(goods, rec);
        k.records.emplace_back(r, rec);
    }
    for (auto& [key, k] : keys) {
        // Against the stock as of this document, so the marks hold the same
        // meaning as those of the receipts after it.
        const double after = MLib::RoundTo(StockBeforeLaterDocuments(turnover, goods, key, number), QuantityDecimals);
        const double before = MLib::RoundTo(after + k.before, QuantityDecimals);
        for (auto& [r, rec] : k.records) {
            rec.Set(kBefore, before);
            rec.Set(kAfter, after);
            rec.Set(kTag, kStockMark);
            turnover.FileRef().WriteRecord(&rec, r);
        }
    }
}

void ClearStockMarks(CRop& turnover, uint32_t number) {
    for (int32_t r : turnover.RecordsUnder(number)) {
        ROP rec;
        turnover.FileRef().ReadRecord(&rec, r);
        if (!Marked(rec))
            continue;
        rec.Set(kBefore, 0.0);
        rec.Set(kAfter, 0.0);
        rec.Set(kTag, int32_t{0});
        turnover.FileRef().WriteRecord(&rec, r);
    }
}

bool ApplyUnmovedStock(CRop& turnover, CRobaSet& goods, uint32_t number) {
    std::map<int, KeyMarks> keys;
    bool marked = false;
    for (int32_t r : turnover.RecordsUnder(number)) {
        ROP rec;
        turnover.FileRef().ReadRecord(&rec, r);
        if (rec.kind != receipt_posting::kTurnoverSale)
            continue;
        if (rec.At<int32_t>(kTag) != kStockMark)
            return false;
        marked = true;
        KeyMarks& k = keys[rec.goodsKey];
        k.before = rec.At<double>(kBefore);
        k.after = rec.At<double>(kAfter);
        k.records.emplace_back(r, rec);
    }
    for (auto& [key, k] : keys) {
        if (Near(k.before, k.after, QuantityDecimals))
            continue;
        // Only a stock still at its value from before the receipt moves:
        // anything else (moved, or changed by a document of the back office
        // meanwhile) is left as it is rather than moved twice.
        if (!Near(StockBeforeLaterDocuments(turnover, goods, key, number), k.before, QuantityDecimals))
            continue;
        for (auto& [r, rec] : k.records) {
            int changed = 0;
            goods.ApplyTurnover(turnover, rec, true, false, changed);
        }
    }
    return marked;
}

LateMove::LateMove(CRop& turnover, CRobaSet& goods, uint32_t number, const std::vector<int>& articles)
    : turnover_(turnover), goods_(goods), number_(number) {
    if (number == 0 || number >= turnover.GetLastTurnoverNo())
        return;
    for (int32_t r : turnover.RecordsUnder(number)) {
        ROP rec;
        turnover.FileRef().ReadRecord(&rec, r);
        stock_.emplace(int{rec.goodsKey}, 0.0);  // the record is packed
    }
    for (int article : articles)
        if (CanMoveStock(goods, article))
            stock_.emplace(StockKeyOf(goods, article), 0.0);
    for (auto& [key, stock] : stock_)
        stock = StockOf(goods, key);
}

void LateMove::ShiftLaterMarks() {
    for (const auto& [key, was] : stock_) {
        const double moved = MLib::RoundTo(StockOf(goods_, key) - was, QuantityDecimals);
        if (moved != 0)
            ShiftMarksAfter(turnover_, key, number_, moved);
    }
}

double SideTotal(CKomitent& partners, int32_t partner, int16_t kind) {
    partners.GoToCompanyRecord(partner);
    const KOMREC& rec = *static_cast<const KOMREC*>(partners.GetRecord());
    return kind < 0 ? double{rec.company.charged} : double{rec.company.paid};
}

namespace {

bool SameSide(const KUPZAD& d, int32_t partner, int16_t kind) { return d.partner == partner && (d.kind < 0) == (kind < 0); }
bool SameSide(const KUPZAD& d, const KUPZAD& of) { return SameSide(d, of.partner, of.kind); }

double SignedAmount(const KUPZAD& d) { return d.kind == 7 || d.kind == -995 ? -d.amount : d.amount; }

// What the partner's debts after record on the file added to the side of
// stored: debts posted after a broken attempt, taken out before comparing.
// Walked from the last debt back, as the stock is: a later debt whose own
// posting broke before it reached the partner still finds the total at its
// "before" and added nothing.
double LaterDebts(CKupZad& debts, const KUPZAD& stored, int record) {
    const double total = SideTotal(debts.Partners(), stored.partner, stored.kind);
    double running = total;
    for (int r = debts.GetRecordCount(); r > record; --r) {
        KUPZAD d;
        debts.ReadRecord(&d, r);
        if (!SameSide(d, stored))
            continue;
        double before = 0;
        const bool unmoved = HasTotalsMark(d, before) && !Near(d.amount, 0, PriceDecimals) &&
                             Near(running, before, PriceDecimals);
        if (!unmoved)
            running -= SignedAmount(d);
    }
    return total - running;
}

void ShiftLaterTotals(CKupZad& debts, int record, int32_t partner, int16_t kind, double moved) {
    for (int r = record + 1; r <= debts.GetRecordCount(); ++r) {
        KUPZAD d;
        debts.ReadRecord(&d, r);
        double was = 0;
        if (!SameSide(d, partner, kind) || !HasTotalsMark(d, was))
            continue;
        MarkTotals(d, MLib::RoundTo(was + moved, PriceDecimals));
        debts.WriteRecord(&d, r);
    }
}

}  // namespace

double TotalAsOf(CKupZad& debts, const KUPZAD& debt, int record) {
    const double total = SideTotal(debts.Partners(), debt.partner, debt.kind);
    return record == 0 ? total : total - LaterDebts(debts, debt, record);
}

void MarkTotals(KUPZAD& debt, double before) {
    debt.value77 = kTotalsMark;
    std::memcpy(reinterpret_cast<unsigned char*>(&debt) + offsetof(KUPZAD, value79), &before, sizeof before);
}

void ClearTotalsMark(KUPZAD& debt) {
    if (debt.value77 != kTotalsMark)
        return;
    debt.value77 = 0;
    debt.value79 = 0;
    debt.value83 = 0;
}

bool HasTotalsMark(const KUPZAD& debt, double& before) {
    if (debt.value77 != kTotalsMark)
        return false;
    std::memcpy(&before, reinterpret_cast<const unsigned char*>(&debt) + offsetof(KUPZAD, value79), sizeof before);
    return true;
}

bool ApplyUnmovedTotals(CKupZad& debts, const KUPZAD& stored, int record, double& before) {
    if (stored.partner == 0 || !HasTotalsMark(stored, before))
        return false;
    CKomitent& partners = debts.Partners();
    const double later = LaterDebts(debts, stored, record);
    if (stored.amount == 0 || !Near(SideTotal(partners, stored.partner, stored.kind) - later, before, PriceDecimals))
        return true;
    partners.AddToBalance(stored.partner, stored.amount, stored.kind);
    // The later debts' marks did not count this change: they take it in.
    ShiftLaterTotals(debts, record, stored.partner, stored.kind, SignedAmount(stored));
    return true;
}

LateTotals::LateTotals(CKupZad& debts, int record, const KUPZAD& stored, const KUPZAD& now)
    : debts_(debts), record_(record) {
    if (record == 0 || record >= debts.GetRecordCount())
        return;
    for (const KUPZAD* d : {&stored, &now}) {
        const bool known = std::any_of(sides_.begin(), sides_.end(), [&](const Side& s) {
            return s.partner == d->partner && (s.kind < 0) == (d->kind < 0);
        });
        if (d->partner != 0 && !known)
            sides_.push_back({d->partner, d->kind, SideTotal(debts.Partners(), d->partner, d->kind)});
    }
}

void LateTotals::ShiftLaterMarks() {
    for (const Side& s : sides_) {
        const double moved = MLib::RoundTo(SideTotal(debts_.Partners(), s.partner, s.kind) - s.total, PriceDecimals);
        if (moved != 0)
            ShiftLaterTotals(debts_, record_, s.partner, s.kind, moved);
    }
}

}  // namespace receipt_marks

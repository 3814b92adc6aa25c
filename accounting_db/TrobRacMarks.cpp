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
constexpr size_t kOrder = 72;
constexpr size_t kAfter = 76;
constexpr size_t kTag = 84;
// The low bits of an order count attempts between two turnover numbers.
constexpr int kOrderShift = 8;
constexpr uint32_t kLastNumberInOrder = 0xFFFFFF;

using Marks = StockAttempt::Marks;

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

Marks MarksOf(const ROP& r) { return {r.At<uint32_t>(kOrder), r.At<double>(kBefore), r.At<double>(kAfter)}; }

void SetMarks(ROP& r, const Marks& m) {
    r.Set(kBefore, MLib::RoundTo(m.before, QuantityDecimals));
    r.Set(kOrder, m.order);
    r.Set(kAfter, MLib::RoundTo(m.after, QuantityDecimals));
    r.Set(kTag, kStockMark);
}

uint32_t TurnoverPart(uint32_t order) { return order >> kOrderShift; }

// The key's turnover records other than those of the document under
// except, found through the goods-key index alone: a record whose number
// key a broken write-back lost is still found.
struct KeyRecords {
    std::vector<int32_t> records;
    std::vector<ROP> list;
};
KeyRecords OthersOnKey(CRop& turnover, int key, uint32_t except) {
    KeyRecords k;
    std::vector<int32_t> all = turnover.RecordsOfKey(key);
    std::sort(all.begin(), all.end());
    std::vector<ROP> read(all.size());
    turnover.FileRef().ReadRecords(all, read.data());
    for (size_t i = 0; i < all.size(); ++i) {
        if (read[i].turnoverNo == except || read[i].goodsKey != key || read[i].kind == 0)
            continue;
        k.records.push_back(all[i]);
        k.list.push_back(read[i]);
    }
    return k;
}

enum class Moved { Yes, No, Unknown };

// Whether the attempt marked m moved the key's stock: the next attempt on
// the key began where m's move left the stock, or where m began. Unmarked
// documents numbered between the two attempts moved in between.
Moved MovedBy(CRop& turnover, CRobaSet& goods, int key, uint32_t number, const Marks& m) {
    const KeyRecords others = OthersOnKey(turnover, key, number);
    const ROP* next = nullptr;
    for (const ROP& r : others.list)
        if (Marked(r) && MarksOf(r).order > m.order && (!next || MarksOf(r).order < MarksOf(*next).order))
            next = &r;
    double stock = next ? MarksOf(*next).before : StockOf(goods, key);
    const uint32_t from = TurnoverPart(m.order);
    const uint32_t to = next ? TurnoverPart(MarksOf(*next).order) : UINT32_MAX;
    for (const ROP& r : others.list)
        if (!Marked(r) && r.turnoverNo > from && r.turnoverNo <= to)
            stock -= StockEffect(goods, r);
    if (Near(stock, m.after, QuantityDecimals))
        return Moved::Yes;
    return Near(stock, m.before, QuantityDecimals) ? Moved::No : Moved::Unknown;
}

// The order of an attempt made now: after every attempt on the key. A
// document's first attempt takes the turnover file's newest number in the
// same locks, so every attempt before it had a lower number in its order;
// any other looks at the key's attempts.
uint32_t NextOrder(CRop& turnover, int key, uint32_t number, bool first) {
    const uint32_t order = std::min(turnover.GetLastTurnoverNo(), kLastNumberInOrder) << kOrderShift;
    if (first)
        return order;
    uint32_t next = order;
    for (const ROP& r : OthersOnKey(turnover, key, number).list)
        if (Marked(r))
            next = std::max(next, MarksOf(r).order + 1);
    return next;
}

// A change made now to an attempt placed at order: the attempts after it
// began and ended with that much more stock.
void ShiftAttemptsAfter(CRop& turnover, int key, uint32_t number, uint32_t order, double moved) {
    KeyRecords others = OthersOnKey(turnover, key, number);
    for (size_t i = 0; i < others.list.size(); ++i) {
        ROP& r = others.list[i];
        if (!Marked(r) || MarksOf(r).order <= order)
            continue;
        Marks m = MarksOf(r);
        m.before += moved;
        m.after += moved;
        SetMarks(r, m);
        turnover.FileRef().WriteRecord(&r, others.records[i]);
    }
}

}  // namespace

double StockQuantity(CRobaSet& goods, const ROP& line) {
    ROBAREC rec;
    goods.ReadByPremises(rec, line.article);
    if (rec.o.baseArticle == 0)
        return line.quantity;
    return MLib::RoundTo(rec.m.packageCount * line.quantity, QuantityDecimals);
}

void ClearStockMarks(CRop& turnover, uint32_t number) {
    for (int32_t r : turnover.RecordsUnder(number)) {
        ROP rec;
        turnover.FileRef().ReadRecord(&rec, r);
        if (!Marked(rec))
            continue;
        rec.Set(kBefore, 0.0);
        rec.Set(kOrder, uint32_t{0});
        rec.Set(kAfter, 0.0);
        rec.Set(kTag, int32_t{0});
        turnover.FileRef().WriteRecord(&rec, r);
    }
}

StockAttempt::StockAttempt(CRop& turnover, CRobaSet& goods, uint32_t number, const std::vector<int>& articles)
    : turnover_(turnover), goods_(goods), number_(number) {
    if (number != 0)
        for (int32_t r : turnover.RecordsUnder(number)) {
            ROP rec;
            turnover.FileRef().ReadRecord(&rec, r);
            Key& k = keys_[int{rec.goodsKey}];  // the record is packed
            if (Marked(rec)) {
                k.marked = true;
                k.was = MarksOf(rec);
            }
        }
    for (int article : articles)
        if (CanMoveStock(goods, article))
            keys_.emplace(StockKeyOf(goods, article), Key{});
    for (auto& [key, k] : keys_)
        k.start = StockOf(goods, key);
}

bool StockAttempt::MoveUnmoved() {
    std::map<int, std::vector<ROP>> byKey;
    for (int32_t r : turnover_.RecordsUnder(number_)) {
        ROP rec;
        turnover_.FileRef().ReadRecord(&rec, r);
        if (rec.kind != receipt_posting::kTurnoverSale)
            continue;
        if (!Marked(rec))
            return false;
        byKey[rec.goodsKey].push_back(rec);
    }
    for (auto& [key, records] : byKey) {
        Key& k = keys_[key];
        // Only a stock the next attempt (or now) still finds where this one
        // began moves: anything else (moved, or changed by a document of the
        // back office meanwhile) is left as it is rather than moved twice.
        if (Near(k.was.before, k.was.after, QuantityDecimals) ||
            MovedBy(turnover_, goods_, key, number_, k.was) != Moved::No)
            continue;
        for (ROP& rec : records) {
            int changed = 0;
            goods_.ApplyTurnover(turnover_, rec, true, false, changed);
        }
        k.kept = false;
    }
    return !byKey.empty();
}

void StockAttempt::Mark(uint32_t number) {
    const uint32_t self = number != 0 ? number : number_;
    std::map<int, std::vector<std::pair<int32_t, ROP>>> records;
    if (number != 0)
        for (int32_t r : turnover_.RecordsUnder(number)) {
            ROP rec;
            turnover_.FileRef().ReadRecord(&rec, r);
            if (rec.kind == receipt_posting::kTurnoverSale)
                records[rec.goodsKey].emplace_back(r, rec);
        }
    for (const auto& [key, list] : records)
        if (!keys_.contains(key))
            keys_[key].start = StockOf(goods_, key);  // nothing of this attempt moved it
    for (const auto& [key, k] : keys_) {
        const double stock = StockOf(goods_, key);
        const double moved = MLib::RoundTo(stock - k.start, QuantityDecimals);
        const bool keepsPlace = k.marked && k.kept;
        if (keepsPlace && moved != 0)
            ShiftAttemptsAfter(turnover_, key, self, k.was.order, moved);
        const auto it = records.find(key);
        if (it == records.end())
            continue;
        const Marks m = keepsPlace ? Marks{k.was.order, k.was.before, k.was.after + moved}
                                   : Marks{NextOrder(turnover_, key, self, number_ == 0), k.start, stock};
        for (auto [r, rec] : it->second) {
            SetMarks(rec, m);
            turnover_.FileRef().WriteRecord(&rec, r);
        }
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

// A marked debt after a broken attempt's on the partner's side of it, and
// whether its change is in the partner's total.
struct LaterDebt {
    int record;
    KUPZAD debt;
    bool moved;
};

// The partner's debts after record on the file on the side of stored:
// debts posted after a broken attempt, taken out of the side's total before
// comparing. Walked from the last debt back, as the stock is: a later debt
// whose own posting broke before it reached the partner still finds the
// total at its "before" and added nothing.
struct LaterDebts {
    double total = 0;  // the side's, less the later changes in it
    std::vector<LaterDebt> marked;
};

LaterDebts WalkLaterDebts(CKupZad& debts, const KUPZAD& stored, int record) {
    LaterDebts later;
    later.total = SideTotal(debts.Partners(), stored.partner, stored.kind);
    for (int r = debts.GetRecordCount(); r > record; --r) {
        KUPZAD d;
        debts.ReadRecord(&d, r);
        if (!SameSide(d, stored))
            continue;
        double before = 0;
        const bool marked = HasTotalsMark(d, before);
        const bool unmoved = marked && !Near(d.amount, 0, PriceDecimals) && Near(later.total, before, PriceDecimals);
        if (!unmoved)
            later.total -= SignedAmount(d);
        if (marked)
            later.marked.push_back({r, d, !unmoved});
    }
    return later;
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
    return record == 0 ? SideTotal(debts.Partners(), debt.partner, debt.kind) : WalkLaterDebts(debts, debt, record).total;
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
    const LaterDebts later = WalkLaterDebts(debts, stored, record);
    if (stored.amount == 0 || !Near(later.total, before, PriceDecimals))
        return true;
    // This change reaches the partner after the later debts', whose marks
    // did not count it. The debt file reaches the disk a round before the
    // partner, so nothing written there may count a move that might not
    // follow: a later debt whose change is in the total loses its mark (an
    // unmarked debt has moved), and one whose change is not moves now with
    // this one, which its own retry then finds done. That one must stay, so
    // it is settled first: no settle judges debts while none has all its
    // keys, and one taken back later would be made and moved again by its
    // retry. Taken back now, it moves nothing.
    CKomitent& partners = debts.Partners();
    partners.AddToBalance(stored.partner, stored.amount, stored.kind);
    for (LaterDebt d : later.marked) {
        if (!d.moved) {
            if (debts.SettleKeylessRecord(d.record))
                partners.AddToBalance(d.debt.partner, d.debt.amount, d.debt.kind);
            continue;
        }
        ClearTotalsMark(d.debt);
        debts.WriteRecord(&d.debt, d.record);
    }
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

// What a turnover line does to its article, the stock card and the line
// values of the documents' summaries.
#include <chrono>
#include <climits>
#include <cmath>
#include <ctime>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CRop.h"
#include "foundation/mlib/CTime.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/recset/PremisesRecord.h"

namespace {

struct KindEntry {
    int16_t kind;
    int docType;
    int sense;
};

// Both TurnoverKindToDocType and TurnoverLineValue use the kind as the position in this table, so
// entry i must describe kind i.
constexpr KindEntry kKinds[14] = {
    {0, 1, 0},  {1, 1, 0},  {2, 4, 1},  {3, 19, 0},  {4, 5, 0},  {5, 21, 1},  {6, 13, 1},
    {7, 17, 1}, {8, 26, 1}, {9, 20, 0}, {10, 28, 0}, {11, 30, 0}, {12, 57, 1}, {13, 58, 0},
};

// Kinds whose application may set a price, and so ask whether the
// document is the latest for the article.
bool MaySetPrice(const ROP& line) {
    switch (line.kind) {
    case 2: case 6: case 9: case 12: return true;
    case 5: return line.SetsPrice80() == 1;
    default: return false;
    }
}

// Calendar days since 1970 of the local date of t, so a day of 23 or 25
// hours at a clock change is still one day.
long LocalDay(int32_t t) {
    const MLib::CTime local(t);
    const std::chrono::year_month_day ymd{std::chrono::year(local.GetYear()),
                                          std::chrono::month(static_cast<unsigned>(local.GetMonth())),
                                          std::chrono::day(static_cast<unsigned>(local.GetDay()))};
    return std::chrono::sys_days(ymd).time_since_epoch().count();
}

// Counts changes of date, not spans of 24 hours: 23:59 to 00:01 the next day gives 1, and an
// earlier end gives a negative number.
long DaysBetween(int32_t from, int32_t to) { return LocalDay(to) - LocalDay(from); }

double PackageCount(CRobaSet& goods, int article) {
    ROBAREC rec;
    goods.ReadByPremises(rec, article);
    return rec.m.packageCount;
}

}  // namespace

// The first match wins, and a document type not in the table gives 1.
int16_t DocTypeToTurnoverKind(int docType) {
    for (const KindEntry& e : kKinds)
        if (e.docType == docType)
            return e.kind;
    return 1;
}

int TurnoverKindToDocType(int16_t kind) {
    // Negative kinds share the entry of their positive one, so -2 gives 4; anything beyond 13,
    // such as -1000, gives 1.
    const int a = std::abs(static_cast<int>(kind));
    return a > 13 ? 1 : kKinds[a].docType;
}

// The result is rounded to two decimals: 99.99 less 10 percent is 89.991, so 89.99.
double DiscountedPrice(double price, float percent) { return MLib::RoundTo(price - percent * price / 100, 2); }

// Applies a line to the goods record that holds its stock, or takes it back when apply is false,
// and returns that record's number. The set is left positioned on that record, not on the line's
// article.
int CRobaSet::ApplyTurnover(CRop& turnover, ROP& line, bool apply, bool newDocument, int& priceChanged) {
    priceChanged = 0;
    double k = 1.0;
    const uint32_t d = line.turnoverNo;
    GoToPremisesRecord(line.article);
    int key = line.article;
    // A package has no stock of its own here: the line goes to its base. The package count must be
    // read before moving there. With 12 in a package, 3 packages at 120 become 36 units at 10.
    if (rec_.o.baseArticle != 0) {
        k = rec_.m.packageCount;
        key = rec_.o.baseArticle;
        GoToPremisesRecord(key);
    }
    ROBAOBJ& o = rec_.o;
    const uint32_t last = o.lastPriceTurnover;
    double q = k * line.quantity;
    if (k != 1.0)
        q = MLib::RoundTo(q, QuantityDecimals);
    // Turning the sign once lets each case below serve both applying and taking back.
    if (!apply)
        q = -q;
    // A line may set prices only if no later one did. A new document, or the line that set the
    // current price, needs no search. Otherwise the card is computed over the whole history, as
    // the limit UINT32_MAX cuts nothing off.
    bool latest = newDocument || last == d;
    if (!latest && apply && MaySetPrice(line)) {
        CRopUI card;
        card.Compute(turnover, *this, key, UINT32_MAX, MLib::DTime(), MLib::DTime());
        latest = d >= card.lastSellingTurnoverNo;
    }
    // Only a divided price is rounded; with k at 1 the line's price passes through unchanged.
    auto perUnit = [k](double v) { return k != 1.0 ? MLib::RoundTo(v / k, 2) : v / k; };
    auto sellingStep = [&] {
        if (apply) {
            const double price = perUnit(line.price);
            priceChanged = price != o.price ? 1 : 0;
            o.price = price;
            o.lastPriceTurnover = d;
        } else {
            // Taking back does not restore the earlier price; it only forgets which turnover set
            // it.
            o.lastPriceTurnover = 0;
        }
    };
    switch (line.kind) {
    case 2:
        if (latest) {
            o.purchasePrice = perUnit(line.PurchasePrice64());
            o.costPerUnit = line.Value72();
            line.CopyValue84(o.value44);
            o.purchaseDiscount = line.PurchaseDiscount80();
        }
        o.stock += q;
        if (latest)
            sellingStep();
        break;
    case 3: case 4: case 7: case 8: case 11: case 13:
        o.stock -= q;
        break;
    case 5:
        if (line.SetsPrice80() == 1 && latest)
            sellingStep();
        break;
    case 6:
        if (latest)
            o.purchasePrice = perUnit(line.PurchasePrice64());
        o.stock += q;
        if (latest)
            sellingStep();
        break;
    case 9: {
        // Kind 9 sets the selling price only for an article that has none.
        const bool noPrice = o.price == 0;
        o.stock += q;
        if (noPrice && latest)
            sellingStep();
        break;
    }
    case 10:
        o.stock += line.value88 == 0 ? -q : q;
        break;
    case 12:
        if (latest) {
            o.purchasePrice = perUnit(line.PurchasePrice68());
            o.value118 = line.Value76();
        }
        o.stock += q;
        if (latest)
            sellingStep();
        break;
    case -1000:
        // This kind leaves the stock alone and keeps its own running quantity, which taking back
        // lowers again through the sign of q.
        if (line.IssuedWithoutStock72() != 0)
            o.issuedWithoutStock = MLib::RoundTo(o.issuedWithoutStock + q, QuantityDecimals);
        break;
    default:
        break;
    }
    // Rounding on each update keeps the small errors of double sums from piling up in the stored
    // stock.
    o.stock = MLib::RoundTo(o.stock, QuantityDecimals);
    Write();
    return key;
}

// ---- the stock card

void CRopUI::Reset() {
    // The counting mode is the caller's setting, so it must survive the reset that each
    // computation starts with.
    const int32_t mode = countingMode;
    *this = CRopUI();
    countingMode = mode;
}

void CRopUI::Compute(CRop& turnover, CRobaSet& goods, int goodsKey, uint32_t turnoverNoLimit, MLib::DTime from,
                     MLib::DTime to) {
    Reset();
    ROBAREC rec;
    goods.ReadByPremises(rec, goodsKey);
    // These two prices from the goods record are fallbacks for a card whose lines set none.
    lastPrice = rec.o.price;
    startPurchasePrice = DiscountedPrice(rec.o.purchasePrice, rec.o.purchaseDiscount);
    std::vector<ROP> list;
    // Accumulate stops at the first record past its limit, so the list must be in turnover number
    // order with a limit and in date order without one.
    recordCount = turnover.LoadGoodsTurnover(list, goodsKey, turnoverNoLimit != 0);
    Accumulate(list, turnoverNoLimit, from, to, [&](ROP& r) {
        if (r.article != goodsKey)
            r.ToBaseUnits(PackageCount(goods, r.article));
    });
}

// No goods record is read, so the lines must already be in base units, and there are no starting
// prices to fall back on.
void CRopUI::ComputeFromList(const std::vector<ROP>& list, MLib::DTime from, MLib::DTime to) {
    Reset();
    recordCount = static_cast<int32_t>(list.size());
    Accumulate(list, 0, from, to, [](ROP&) {});
}

void CRopUI::Accumulate(const std::vector<ROP>& list, uint32_t limit, MLib::DTime fromTime, MLib::DTime toTime,
                        const std::function<void(ROP&)>& convert) {
    const int32_t from = fromTime.GetValue();
    const int32_t to = toTime.GetValue();
    int32_t lastDate = 0;
    if (limit == 0) {
        periodDays = static_cast<int32_t>(DaysBetween(from, to) + 1);
        daysWithoutStock = 0;
        // Starting a day early makes the first gap include the opening day: from the 10th to a
        // first record on the 13th gives 3 days, the 10th to the 12th.
        lastDate = from - 86400 > 0 ? from - 86400 : 0;
    }
    double running = 0;
    for (ROP r : list) {
        convert(r);
        if ((limit != 0 && r.turnoverNo > limit) || (limit == 0 && r.date > to))
            break;
        const double p = r.price;
        double q = r.quantity;
        // d chooses the running total, 1 in and -1 out. c chooses the period column: 1 in, 2 out,
        // 3 adjusted, with its sign giving the direction of an adjustment.
        int d = 0, c = 0;
        double in = 0, out = 0, adjusted = 0;
        bool setsSelling = false, setsLast = false;
        switch (r.kind) {
        case 2:
            d = 1, c = 1, in = p * q, setsSelling = true;
            lastPurchasePrice = DiscountedPrice(r.PurchasePrice64(), r.PurchaseDiscount80());
            break;
        case 3: case 4:
            d = -1, c = 2, out = p * q, setsLast = true;
            break;
        case 5:
            adjusted = r.Value72() * q, setsSelling = r.SetsPrice80() == 1;
            break;
        case 6:
            d = 1, c = 3, adjusted = p * q, setsSelling = true;
            lastPurchasePrice = r.PurchasePrice64();
            break;
        case 7:
            // A return to the supplier lowers the receipts instead of raising the issues. The sign
            // must turn before the value is taken: 5 at 10 gives -5 and -50.
            d = 1, c = 1, q = -q, in = p * q, setsLast = true;
            if (startPurchasePrice == 0)
                startPurchasePrice = r.PurchasePrice64();
            break;
        case 8:
            setsLast = true;
            // Each mode lowers the stock by q; only the column differs. With mode 0 the quantity
            // enters no period column, though its value still counts as an adjustment.
            if (countingMode == 1)
                d = 1, c = 1, q = -q, in = p * q;
            else if (countingMode == 2)
                d = -1, c = 2, out = p * q;
            else if (countingMode == 3)
                d = -1, c = -3, adjusted = -(p * q);
            else
                d = -1, c = countingMode, adjusted = -(p * q);
            break;
        case 9:
            d = -1, c = 2, q = -q, out = p * q, setsSelling = lastSellingPrice == 0;
            break;
        case 10: {
            // For 4 at 10 with value88 at 0, totalOut grows by 4 while the adjustments change by
            // -4 and -40.
            const int s = r.value88 != 0 ? 1 : -1;
            d = s, c = 3 * s, adjusted = s * q * p;
            break;
        }
        case 11:
            d = -1, c = -3, adjusted = -(p * q), setsLast = true;
            break;
        case 12:
            d = 1, c = 1, in = p * q;
            lastPurchasePrice = MLib::RoundTo(r.PurchasePrice68(), 2);
            break;
        case 13:
            setsLast = true;
            if (r.Issue84() != 0) {
                d = -1, c = 2, out = p * q;
            } else {
                d = 1, c = 1, q = -q, in = p * q;
                if (startPurchasePrice == 0)
                    startPurchasePrice = r.PurchasePrice68();
            }
            break;
        default:
            break;
        }
        if (r.date > lastDate) {
            // Here running is still the stock after the previous record, which is what lay on hand
            // in the gap, so this must come before the totals change. Records on the 3rd and 7th
            // leave 3 days between.
            const long g = DaysBetween(lastDate, r.date) - 1;
            if (g > 0 && running <= 0)
                daysWithoutStock += static_cast<int32_t>(g);
            lastDate = r.date;
        }
        if (d == 1)
            totalIn += q;
        else if (d == -1)
            totalOut += q;
        // Earlier records fold into the opening figures, yet they also count in totalIn and
        // totalOut, from which the closing quantity comes.
        if (r.date < from) {
            openingQuantity += d == 1 ? q : d == -1 ? -q : 0;
            openingValue += in - out + adjusted;
        } else {
            switch (std::abs(c)) {
            case 1: quantityIn += q; break;
            case 2: quantityOut += q; break;
            case 3: quantityAdjusted += c > 0 ? q : -q; break;
            default: break;
            }
            valueIn += in;
            valueOut += out;
            valueAdjusted += adjusted;
        }
        if (setsSelling) {
            lastSellingPrice = p;
            lastSellingTurnoverNo = r.turnoverNo;
        }
        if (setsLast)
            lastPrice = p;
        running = totalIn - totalOut;
    }
    if (limit == 0) {
        // Unlike the gaps above, the last day itself counts: a last record on the 28th and an end
        // on the 31st give 3 days.
        const long tail = DaysBetween(lastDate, to);
        if (tail > 0 && running <= 0)
            daysWithoutStock += static_cast<int32_t>(tail);
    }
    closingQuantity = MLib::RoundTo(totalIn - totalOut, QuantityDecimals);
    sellingPrice = lastSellingPrice != 0 ? lastSellingPrice : lastPrice;
    purchasePrice = lastPurchasePrice != 0 ? lastPurchasePrice : startPurchasePrice;
    openingValue = MLib::RoundTo(openingValue, PriceDecimals);
    valueIn = MLib::RoundTo(valueIn, PriceDecimals);
    valueOut = MLib::RoundTo(valueOut, PriceDecimals);
    valueAdjusted = MLib::RoundTo(valueAdjusted, PriceDecimals);
    // Built from the rounded parts, so the closing value agrees with the columns it is drawn from.
    closingValue = valueIn + openingValue - valueOut + valueAdjusted;
    closingValueAtSellingPrice = MLib::RoundTo(sellingPrice * closingQuantity, PriceDecimals);
}

void CRopUI::Add(const CRopUI& o) {
    // Prices, day counts and the last turnover number are left out, as they have no meaning when
    // summed over articles.
    static constexpr double CRopUI::*kSummed[] = {
        &CRopUI::openingQuantity, &CRopUI::openingValue,   &CRopUI::quantityIn,       &CRopUI::valueIn,
        &CRopUI::quantityOut,     &CRopUI::valueOut,       &CRopUI::quantityAdjusted, &CRopUI::valueAdjusted,
        &CRopUI::closingValue,    &CRopUI::totalIn,        &CRopUI::totalOut,         &CRopUI::closingQuantity,
        &CRopUI::closingValueAtSellingPrice,
    };
    for (double CRopUI::*field : kSummed)
        this->*field += o.*field;
}

// ---- line values

bool TurnoverLineValue(ROP& line, CRobaSet& goods, int& sense, double& quantity, double& value, int& flag,
                       bool applyDiscount, bool negateReturns) {
    // The output arguments are not set in this case, so the caller must look at the result first.
    if (line.kind <= 0)
        return false;
    // This changes the caller's line but not its article, so a second call with the same package
    // line would convert it again.
    if (line.article != line.goodsKey)
        line.ToBaseUnits(PackageCount(goods, line.article));
    sense = line.kind <= 13 ? kKinds[line.kind].sense : 0;
    quantity = line.quantity;
    flag = 0;
    bool result = true;
    value = quantity * line.price;
    const CObjekat* premises = goods.GetLocation().GetPremisesRecord();
    switch (line.kind) {
    case 2: case 12:
        flag = 1;
        break;
    case 3: case 9:
        // A return shows either as a negative quantity on the same side or as a positive one on
        // the other: 2 at 50 gives -100 with sense 0, or 100 with sense 1.
        if (line.kind == 9) {
            if (negateReturns)
                quantity = -quantity;
            else
                sense = !sense;
        }
        value = quantity * line.price;
        if (applyDiscount)
            value -= value * line.Discount64() / 100;
        // Leaving here keeps the discounted value, which the common calculation at the end would
        // overwrite.
        return true;
    case 5:
        quantity = 0;
        value = line.Value72() * line.quantity;
        // A line of no value is reported as false unless the premises' switch keeps it; without a
        // premises record it is dropped too.
        if (value == 0 && (!premises || premises->Record().kind5ValueSwitch == 0))
            result = false;
        if (line.SetsPrice80() == 1)
            flag = 1;
        break;
    case 7:
        if (negateReturns)
            quantity = -quantity;
        else
            sense = !sense;
        break;
    case 8:
        if (premises && premises->Record().kind8SenseSwitch != 0)
            sense = 0;
        else
            quantity = -quantity;
        break;
    case 10:
        sense = line.value88;
        break;
    case 13:
        if (line.Issue84() == 0) {
            sense = 1;
            quantity = -quantity;
        }
        break;
    default:
        break;
    }
    // The cases above may have turned the quantity's sign, so the value is taken again; kind 5
    // keeps the value of its price difference.
    if (line.kind != 5)
        value = quantity * line.price;
    return result;
}

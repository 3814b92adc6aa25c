/*
 * Keeps price-change documents, each a header with goods lines, in one of two files per premises,
 * and works out what each line's change from old to new price is worth. Documents can be listed by
 * date or found by their source. The derived class builds such a document from another document's
 * lines: SetSource must come first, since Post and BuildLines choose prices and quantities by the
 * source kind it puts in the header.
 */
#include "accounting_db/CNivelSet.h"

#include <cstring>

#include "accounting_db/CAcctDbContext.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/NumberedName.h"
#include "foundation/mlib/Numbers.h"

// The base receives the address of header_ before header_ is constructed, so the header is cleared
// only here in the body, ahead of the first line.
CNivelSet::CNivelSet(const DataLocation& location, bool withGoods)
    : CMySetRobDocHdr(kDocType, location, &header_, withGoods) {
    OpenVariant(0);
    Clear();
    if (withGoods)
        NewLine();
}

CNivelSet::~CNivelSet() = default;

// Values other than kVariantUnjournaled open the main file. The header in memory is not touched,
// so it still holds what was loaded from the previous file.
void CNivelSet::OpenVariant(int v) {
    if (file_.IsOpen())
        file_.Close();
    file_.Open(location_.GetCompanyFolder().Text().c_str(),
               MLib::MakeNumberedName(v == kVariantUnjournaled ? kSecondFileName : kFileName, location_.GetPremises()),
               sizeof(NIVEL), MLib::MFile::kHeaderMode | MLib::MFile::kShared, 0);
    variant_ = v;
}

void CNivelSet::SetVariant(int v) {
    if (v != variant_)
        OpenVariant(v);
}

std::unique_ptr<unsigned char[]> CNivelSet::NewRecord() {
    auto r = std::make_unique<unsigned char[]>(sizeof(NIVEL));
    NIVEL fresh;
    fresh.Clear();
    std::memcpy(r.get(), &fresh, sizeof fresh);
    return r;
}

std::unique_ptr<unsigned char[]> CNivelSet::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(NIVEL));
    std::memcpy(copy.get(), &header_, sizeof header_);
    return copy;
}

bool CNivelSet::IsEmptyRecord(const void* record) {
    NIVEL r;
    std::memcpy(&r, record, sizeof r);
    return r.IsEmpty();
}

// In the other variant the header stays as it is, so this call alone changes nothing there.
void CNivelSet::MarkDeleted() {
    if (variant_ == kVariantUnjournaled)
        header_.date = 0;
}

void CNivelSet::Clear() {
    header_.Clear();
    recNo_ = 0;
}

// Adds the header's own values to itself with factor -1, so a total of 120.00 becomes 0 while the
// date and source stay.
void CNivelSet::ResetTotals() { AddNivelValues(header_, NivelValuesOf(header_), -1); }

void CNivelSet::ClearWorkRecord() { std::memset(&work_, 0, sizeof work_); }

int CNivelSet::ComputeLine(const void* line, int) {
    // The line is the item set's own buffer (or its saved copy): it keeps its difference.
    ROP& r = *static_cast<ROP*>(const_cast<void*>(line));
    // The old price is read before the new difference is stored, so the values rest on what the
    // line carried on entry. Old price 100 and new price 120 store a difference of 20.
    const double p0 = nivel_line::OldPrice(r);
    nivel_line::SetPriceDifference(r, r.price - p0);
    const NivelValues v = ComputeNivelValues(p0, r.price, r.quantity, r.taxRate, PricesIncludeTax() != 0, PriceDecimals);
    work_.oldValue = v.oldValue;
    work_.newValue = v.newValue;
    work_.difference = v.difference;
    work_.taxContained = v.taxContained;
    work_.taxOnTop = v.taxOnTop;
    return 0;
}

int CNivelSet::SaveAndPost() {
    LockSet locks;
    // Locks are taken before the lines are rewritten and held through the base posting, so
    // stamping and posting form one step for other writers. Stamping every line makes it agree
    // with the header's current source kind.
    AddWriteLocks(locks);
    CRop& lines = Turnover();
    for (int i = 1; i <= lines.GetLineCount(); ++i) {
        lines.GoToLine(i);
        nivel_line::SetSourceKind(lines.Line(), header_.sourceKind);
        lines.WriteLine(false);
    }
    const int n = CMySetRobDocHdr::SaveAndPost();
    locks.UnlockAll();
    return n;
}

// The returned reference is to list_, which the next call replaces. Only the file of the current
// variant is searched.
const std::vector<NivelListEntry>& CNivelSet::ListByDate(int32_t from, int32_t to) {
    list_ = ListNivelByDate(file_, from, to);
    return list_;
}

void CNivelSet::CollectByDate(std::vector<NivelCollectEntry>& list, int32_t from, int32_t to) {
    CollectNivelByDate(file_, location_.GetPremises(), list, from, to);
}

// Scans from record 1 under a read lock and returns the first match, or 0. Records go into a local
// header, so the loaded document is undisturbed.
int CNivelSet::FindBySource(int16_t kind, int32_t number) {
    LockSet locks;
    locks.AddRead(file_);
    const int count = file_.GetRecordCount();
    int found = 0;
    for (int n = 1; n <= count && found == 0; ++n) {
        NIVEL h;
        file_.ReadRecord(&h, n);
        if (!h.IsEmpty() && h.sourceKind == kind && h.sourceNo == number)
            found = n;
    }
    locks.UnlockAll();
    return found;
}

CAutoNivelSet::CAutoNivelSet(const DataLocation& location) : CNivelSet(location, true) {}

CAutoNivelSet::~CAutoNivelSet() = default;

// The time of day is dropped from the date. Totals are left for BuildLines to reset.
int CAutoNivelSet::SetSource(int n, MLib::DTime date, int16_t kind, int32_t number) {
    LoadDocument(n);
    ClearLines();
    header_.date = MLib::GetDatePart(date).GetValue();
    header_.sourceKind = kind;
    header_.sourceNo = number;
    return 1;
}

void CAutoNivelSet::BuildLines(CRop& source) {
    ResetTotals();
    CRop& own = Turnover();
    const int d = PriceDecimals;
    for (int i = 1; i <= source.GetLineCount(); ++i) {
        source.GoToLine(i);
        const ROP from = source.Line();
        NewLine();
        ROP& line = own.Line();
        line = from;
        // The copied number belongs to the source document's line.
        line.lineNo = 0;
        nivel_line::SetSourceKind(line, header_.sourceKind);
        // The article's own card: a package compares with its own selling price.
        Goods().GoToPremisesRecord(from.article);
        CRopUI card;
        // Passes the turnover number just before the source line's own: 57 gives 56, and 0 stays 0
        // instead of becoming -1.
        card.Compute(own, Goods(), from.article, from.turnoverNo == 0 ? 0 : from.turnoverNo - 1, MLib::DTime(),
                     MLib::DTime());
        double oldPrice = card.sellingPrice;
        switch (header_.sourceKind) {
        // A calculation revalues the card's closing quantity, not the quantity of the source line.
        case NIVEL::kCalculation:
            line.quantity = MLib::RoundTo(card.closingQuantity, QuantityDecimals);
            break;
        // A return swaps the roles: the source price is the old one and the card's selling price
        // the new one.
        case NIVEL::kReturn:
            oldPrice = from.price;
            line.price = card.sellingPrice;
            break;
        default:
            break;
        }
        nivel_line::SetOldPrice(line, oldPrice);
        // Both values are rounded before comparing, so a change too small to show is not saved.
        // With two decimals, 0.001 units going from 10.00 to 11.00 is 0.01 both times.
        if (MLib::RoundTo(line.price * line.quantity, d) - MLib::RoundTo(oldPrice * line.quantity, d) != 0)
            SaveLine();
    }
}

int CAutoNivelSet::Post(CRop& source) {
    BuildLines(source);
    // A register receipt whose differences cancel out, such as +5 and -5, is not saved and gives
    // 0. Other kinds are saved even at zero difference.
    if (header_.sourceKind == NIVEL::kRegisterReceipt && header_.difference == 0)
        return 0;
    return SaveAndPost();
}

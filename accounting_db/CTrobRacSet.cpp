#include "accounting_db/CTrobRacSet.h"

#include <cassert>
#include <cstring>
#include <initializer_list>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/CNivelSet.h"
#include "accounting_db/CPopdv.h"
#include "accounting_db/CPorez.h"
#include "accounting_db/TrobRacMarks.h"
#include "accounting_db/TrobRacPosting.h"
#include "accounting_db/TrobRacVat.h"
#include "foundation/mlib/LineAmount.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/recset/AcctContext.h"
#include "foundation/recset/LogRules.h"
#include "foundation/recset/PremisesRecord.h"

namespace rp = receipt_posting;

namespace {

constexpr int16_t kReceiptTable = 7;
constexpr int16_t kDebtUpdateCode = 4;

enum PremisesSwitchAt { kNoVatItems = 712, kAutoPriceLevel = 802 };

}  // namespace

CTrobRacSet::CTrobRacSet(const DataLocation& location, bool withGoods)
    : CMySetRobDocHdr(kDocType, location, nullptr, withGoods), files_(location) {
    record_ = &Header();
    vatItems_ = std::make_unique<CPopdvLink>(location, receipt_vat::kOwnerKind, location.GetPremises());
    if (withGoods) {
        debts_ = std::make_unique<CKupZad>(location);
        NewLine();
    }
    if (const CObjekat* premises = location.GetPremisesRecord())
        cardPaymentEntry_ = premises->GetCardPaymentEntry();
}

CTrobRacSet::~CTrobRacSet() {
    debts_.reset();
    vatItems_.reset();
}

bool CTrobRacSet::PremisesSwitch(int which) const {
    const CObjekat* premises = location_.GetPremisesRecord();
    if (!premises)
        return false;
    return which == kNoVatItems ? premises->GetNoVatReturnItems() != 0 : premises->GetAutoPriceLevelChange() != 0;
}

void CTrobRacSet::Clear() {
    files_.Headers().Clear();
    recNo_ = 0;
}

void CTrobRacSet::GoTo(int n) {
    files_.Headers().GoTo(n);
    recNo_ = files_.Headers().GetRecNo();
}

int CTrobRacSet::Write() {
    // The stored header's keys are in the indexes until the next posting
    // replaces them; remember it before the new one overwrites it.
    TROBHDR stored;
    if (recNo_ >= 1 && replacedRecNo_ != recNo_ && files_.ReadHeader(recNo_, stored) && !stored.IsEmpty()) {
        replacedRecNo_ = recNo_;
        replaced_ = stored;
    }
    recNo_ = files_.Headers().Write();
    return recNo_;
}

void CTrobRacSet::AddReadLocks(LockSet& locks) {
    files_.Headers().AddReadLocks(locks);
    if (HasGoods())
        CMySetRobDocHdr::AddReadLocks(locks);
    if (debts_)
        debts_->AddReadLocks(locks);
    vatItems_->AddReadLocks(locks);
    locks.AddRead(files_.TimeIndex().Handle());
    locks.AddRead(files_.InvoiceIndex().Handle());
}

void CTrobRacSet::AddWriteLocks(LockSet& locks) {
    files_.Headers().AddWriteLocks(locks);
    if (HasGoods())
        CMySetRobDocHdr::AddWriteLocks(locks);
    if (debts_)
        debts_->AddWriteLocks(locks);
    vatItems_->AddWriteLocks(locks);
    locks.AddWrite(files_.InvoiceIndex().Handle());
    locks.AddWrite(files_.TimeIndex().Handle());
}

MLib::DTime CTrobRacSet::GetDocDate() { return MLib::DTime::FromValue(rp::PostingDate(Header())); }

void CTrobRacSet::ClearWorkRecord() { std::memset(&work_, 0, sizeof work_); }

// Line amounts are whole cents; the sum is kept at whole cents as the
// register keeps its own.
void CTrobRacSet::AddLineToTotals() { Header().total = MLib::RoundTo(Header().total + work_.total, 2); }

void CTrobRacSet::SubtractLineFromTotals() { Header().total = MLib::RoundTo(Header().total - work_.total, 2); }

int CTrobRacSet::ComputeLine(const void* line, int) {
    ROP item;
    std::memcpy(&item, line, sizeof item);
    // Exact, as the processor signed it; the binary product misses cents.
    work_.total = MLib::LineAmount(item.quantity, item.price);
    return 0;
}

int CTrobRacSet::LoadDocument(int n) {
    if (!HasGoods()) {
        GoTo(n);
        return 0;
    }
    return CMySetRobDocHdr::LoadDocument(n);
}

void CTrobRacSet::StageLines() {
    CRop& items = Turnover();
    const uint32_t number = items.GetTurnoverNo();
    items.ClearLines();
    items.SetTurnoverNo(number);
    for (const TROBROP& line : files_.Headers().Lines().Lines()) {
        items.GoToLine(0);
        ROP& item = items.Line();
        item.lineNo = 0;
        item.article = line.goods;
        item.price = line.price;
        item.quantity = line.quantity;
        item.taxLabel = line.taxLabel;
        item.taxRate = line.taxRate;
        items.WriteLine(false);
    }
}

void CTrobRacSet::CheckBeforeWriting(const TROBHDR& h, const std::vector<TROBROP>& lines) {
    for (size_t i = 0; i < lines.size(); ++i)
        if (!CanMoveStock(Goods(), lines[i].goods))
            throw TurnoverArticleError(static_cast<int>(i + 1), lines[i].goods);
    if (rp::MovesStock(h) && !PremisesSwitch(kNoVatItems)) {
        CPorezSum sum(location_);
        int group = 0;
        if (!receipt_vat::AllLabelsDefined(sum, lines, &group))
            throw UndefinedFiscalGroupError(group);
    }
}

std::unique_ptr<CAutoNivelSet> CTrobRacSet::PriceLevelSetForPosting() {
    if (!PremisesSwitch(kAutoPriceLevel))
        return nullptr;
    return std::make_unique<CAutoNivelSet>(location_);
}

namespace {

// The posting's files reach the disk in six sync rounds. A power cut
// leaves every round before the one it hits and any part of that one, so
// a file waits for the round that holds what it names or what judges it:
//  1. the receipt's lines, which name nothing: a header counted before
//     them would claim lines past the line file's count, where the next
//     receipt's lines go;
//  2. the receipt header, found again by its identity, which every other
//     record of the posting names (its number, its record, its lines);
//  3. the records that name it: turnover with its stock marks and the
//     number reserved in the turnover file's header, the debt with its
//     totals mark, the card entry, the VAT item, the price-level document;
//  4. every index of rounds 2 and 3, so that no key names a record the
//     disk lacks (the invoice key included); the card entry's key goes
//     before the debt's keys, as a debt left without its keys is kept only
//     once its card entry has its key (the turnover keys a broken attempt
//     did not file reach the disk in an update of their own, before its
//     retry marks the records again);
//  5. stock and partner totals, which a retry moves only as the marks of
//     round 3 say, found through the turnover's number index of round 4
//     (the goods set brings the journal along);
//  6. the date-time key, which says the receipt is fully posted.
// The files join in the order of their locks, and each round is set apart
// by its number; record files of round 3 leave their indexes in round 4.
enum PostingRound { kLinesRound = 1, kHeaderRound, kRecordsRound, kKeysRound, kMovedRound, kPostedRound };

std::vector<int> StockKeysOf(CRobaSet& goods, const std::vector<TROBROP>& lines) {
    std::vector<int> keys;
    for (const TROBROP& line : lines)
        keys.push_back(StockKeyOf(goods, line.goods));
    return keys;
}

std::vector<int> ArticlesOf(const std::vector<TROBROP>& lines) {
    std::vector<int> articles;
    for (const TROBROP& line : lines)
        articles.push_back(int{line.goods});  // the record is packed
    return articles;
}

void RecordsBeforeTheirKeys(LockSet& locks, std::initializer_list<CMySet*> sets) {
    for (CMySet* set : sets)
        if (set && set->FileRef().IsOpen())
            locks.SyncRound(set->FileRef(), kRecordsRound);
}

}  // namespace

void CTrobRacSet::AddPostingLocks(LockSet& locks) {
    locks.SyncRound(kHeaderRound);
    locks.AddWrite(files_.Headers().FileRef());
    locks.SyncRound(kKeysRound);
    Turnover().AddWriteLocks(locks);
    locks.SyncRound(kMovedRound);
    Goods().AddWriteLocks(locks);
    locks.SyncRound(kKeysRound);
    files_.Headers().AddWriteLocks(locks);
    CMySetRobDocHdr::AddWriteLocks(locks);
    // The debt's card entry and partner totals join here, or a debt update's
    // own lock set would write them back in the middle of the posting.
    debts_->AddWriteLocks(locks);
    debts_->Cards().AddWriteLocks(locks);
    debts_->CardKeyBeforeDebtKeys(locks);
    locks.SyncRound(kMovedRound);
    debts_->Partners().AddWriteLocks(locks);
    locks.SyncRound(kKeysRound);
    vatItems_->AddWriteLocks(locks);
    RecordsBeforeTheirKeys(locks, {&Turnover(), debts_.get(), &debts_->Cards(), vatItems_.get()});
    locks.SyncRound(files_.Headers().Lines().FileRef(), kLinesRound);
}

// Joined once the receipt has passed its check: opening the price-level set
// makes "NivXX.dat" where it is missing, and a refused receipt leaves no file
// behind. The headers' lock, held already, keeps other writers off the
// indexes meanwhile. The set returned keeps its files in the lock set: the
// caller holds it until the locks are undone.
std::unique_ptr<CAutoNivelSet> CTrobRacSet::AddLastPostingLocks(LockSet& locks) {
    std::unique_ptr<CAutoNivelSet> nivel = PriceLevelSetForPosting();
    locks.SyncRound(kKeysRound);
    if (nivel) {
        nivel->AddWriteLocks(locks);
        RecordsBeforeTheirKeys(locks, {nivel.get(), nivel->GetItems()});
    }
    locks.AddWrite(files_.InvoiceIndex().Handle());
    locks.SyncRound(kPostedRound);
    locks.AddWrite(files_.TimeIndex().Handle());
    return nivel;
}

// A broken attempt may have left an index with a page that only the leaf
// chain reaches. An index mends itself at its first change in an update, but
// a retry may only look keys up where the attempt left them (the debt's date
// key stays as it is): so each index of the posting is mended before that.
void CTrobRacSet::MendPostingIndexes() {
    files_.MendIndexes();
    Turnover().MendIndexes();
    debts_->MendIndexes();
    debts_->Cards().MendIndexes();
    vatItems_->MendIndexes();
}

void CTrobRacSet::Journal(int16_t event) {
    const TROBHDR& h = Header();
    log_->Add(static_cast<int16_t>(location_.GetCompany()), static_cast<int16_t>(location_.GetPremises()),
              kReceiptTable, recNo_, event, h.cashier, MLib::DTime(MLib::CTime(h.processorTime)).GetValue());
}

void CTrobRacSet::UpdateDebt(bool headerUpdate) {
    const TROBHDR& h = Header();
    CKupZad& debts = *debts_;
    debts.FindDocument(location_.GetPremises(), recNo_);
    if (retry_) {
        // The debt and its card entry reach the disk a round before the
        // debt's keys, so a broken attempt may leave it found by its
        // register key yet lacking the others: the search on file adds them.
        const int byKey = debts.GetRecNo();
        KUPZAD expected{};
        expected.text = rp::DebtOf(h, cardPaymentEntry_).text;
        debts.FindDocumentOnFile(location_.GetPremises(), recNo_, expected.text);
        if (debts.GetRecNo() == 0 && byKey != 0)
            debts.GoTo(byKey);
    }
    if (h.cardCustomer == 0 && debts.GetRecNo() == 0)
        return;
    KUPZAD& d = debts.Record();
    // A retry first adds what a broken attempt's debt still owes its partner.
    double before = 0;
    const bool marked = retry_ && debts.GetRecNo() != 0 &&
                        receipt_marks::ApplyUnmovedTotals(debts, d, debts.GetRecNo(), before);
    const KUPZAD stored = d;
    const rp::Debt debt = rp::DebtOf(h, cardPaymentEntry_, headerUpdate);
    d.partner = h.cardCustomer;
    d.kind = debt.kind;
    d.amount = debt.amount;
    d.text = debt.text;
    d.document = recNo_;
    d.date = rp::PostingDate(h);
    if (!headerUpdate)
        d.dueDate = d.date;
    d.status = 0;
    MarkDebt(stored, debts.GetRecNo() != 0, marked, before);
    receipt_marks::LateTotals late(debts, debts.GetRecNo(), stored, d);
    debts.Update(kDebtUpdateCode, location_.GetPremises());
    late.ShiftLaterMarks();
}

// The debt goes to the file before the partner's totals: when it changes
// them, it carries the total from before, so a retry can tell whether the
// change reached the partner. A mark a retry found stays until the receipt
// is fully posted.
void CTrobRacSet::MarkDebt(const KUPZAD& stored, bool exists, bool marked, double before) {
    KUPZAD& d = debts_->Record();
    const bool sameSide = exists && stored.partner != 0 && stored.partner == d.partner &&
                          debt_rules::SameBalanceRule(stored.kind, d.kind);
    if (marked && sameSide) {
        receipt_marks::MarkTotals(d, before);
        return;
    }
    const double amount = MLib::RoundTo(d.amount, PriceDecimals);
    const double change = sameSide ? MLib::RoundTo(amount - stored.amount, PriceDecimals) : amount;
    if (d.partner != 0 && change != 0)
        receipt_marks::MarkTotals(d, receipt_marks::TotalAsOf(*debts_, d, exists ? debts_->GetRecNo() : 0));
    else
        receipt_marks::ClearTotalsMark(d);
}

void CTrobRacSet::AddLinesToVatSummary(CPorezSum& sum) { receipt_vat::AddLines(sum, files_.Headers().Lines().Lines()); }

void CTrobRacSet::UpdateVatReturnItem() {
    CPorezSum sum(location_);
    if (retry_)
        receipt_vat::KeyItemOnFile(*vatItems_, recNo_, location_.GetPremises());
    receipt_vat::Update(*vatItems_, sum, recNo_, files_.Headers().Lines().Lines(), rp::PostingDate(Header()));
}

int CTrobRacSet::AutoPriceLevelChange(int n) {
    if (!PremisesSwitch(kAutoPriceLevel) || n == 0)
        return 0;
    CAutoNivelSet nivel(location_);
    // One document per receipt: a posting that broke off finds its own again.
    const int existing = nivel.FindBySource(NIVEL::kRegisterReceipt, n);
    nivel.SetSource(existing, MLib::DTime(MLib::CTime(Header().processorTime)), NIVEL::kRegisterReceipt, n);
    return nivel.Post(Turnover());
}

int CTrobRacSet::PostLocked(bool firstPosting, bool priceLevel, receipt_marks::StockAttempt& attempt) {
    TROBHDR& h = Header();
    StageLines();
    RecomputeTotals();
    if (Turnover().GetTurnoverNo() != 0)
        receipt_marks::ClearStockMarks(Turnover(), Turnover().GetTurnoverNo());
    const uint32_t number =
        Turnover().PostDocument(recNo_, GetDocDate(), rp::TurnoverKind(h), Goods());
    h.posting = static_cast<int32_t>(number);
    attempt.Mark(number);
    // Keys only where missing; the replaced header's other keys go.
    if (replacedRecNo_ == recNo_) {
        if (replaced_.processorTime != h.processorTime)
            files_.TimeIndex().Remove(CTrobRacFiles::TimeKey(replaced_), recNo_);
        if (std::memcmp(replaced_.invoiceNo, h.invoiceNo, sizeof h.invoiceNo) != 0)
            files_.InvoiceIndex().Remove(CTrobRacFiles::InvoiceKey(replaced_), recNo_);
    }
    replacedRecNo_ = 0;
    files_.Headers().FileRef().WriteRecord(&h, recNo_);
    Journal(log_event::kChanged);
    if (firstPosting || priceLevel)
        AutoPriceLevelChange(recNo_);
    UpdateDebt(false);
    if (rp::MovesStock(h) && !PremisesSwitch(kNoVatItems))
        UpdateVatReturnItem();
    files_.EnsureKeys(h, recNo_);
    return recNo_;
}

int CTrobRacSet::SaveAndPost() {
    assert(HasGoods() && recNo_ >= 1);
    LockSet locks;
    AddPostingLocks(locks);
    CheckBeforeWriting(Header(), files_.Headers().Lines().Lines());
    const std::unique_ptr<CAutoNivelSet> nivel = AddLastPostingLocks(locks);
    const bool first = Header().posting == 0;
    Turnover().SetTurnoverNo(static_cast<uint32_t>(Header().posting));
    receipt_marks::StockAttempt attempt(Turnover(), Goods(), Turnover().GetTurnoverNo(),
                                        ArticlesOf(files_.Headers().Lines().Lines()));
    const int n = PostLocked(first, false, attempt);
    locks.UnlockAll();
    return n;
}

void CTrobRacSet::ResumeTurnoverNo(uint32_t stored) {
    CRop& items = Turnover();
    items.presetTurnoverNo = 0;
    if (stored == 0) {
        items.SetTurnoverNo(0);
        return;
    }
    if (items.GetLastTurnoverNo() < stored) {  // the reservation never reached the file
        items.SetTurnoverNo(0);
        items.presetTurnoverNo = stored;
        return;
    }
    // Records under the number that are not this receipt's, or none at all:
    // another document may have taken it meanwhile (one without lines leaves
    // no record to tell), so this receipt gets a number of its own. Records
    // of a broken attempt that no index lists stay unused.
    const std::vector<int32_t> records = items.RecordsUnder(stored);
    for (int32_t record : records) {
        ROP r;
        items.FileRef().ReadRecord(&r, record);
        const bool ours = r.docRecNo == recNo_ && (r.kind == rp::kTurnoverSale || r.kind == rp::kTurnoverNoStock);
        if (!ours) {
            items.SetTurnoverNo(0);
            return;
        }
    }
    items.SetTurnoverNo(records.empty() ? 0 : stored);
}

bool CTrobRacSet::KeyStoredTurnover(int record, const std::vector<TROBROP>& lines) {
    TROBHDR kept;
    files_.ReadHeader(record, kept);
    const auto stored = static_cast<uint32_t>(kept.posting);
    return stored != 0 && stored <= Turnover().GetLastTurnoverNo() &&
           Turnover().MendDocumentKeys(stored, record, StockKeysOf(Goods(), lines));
}

bool CTrobRacSet::LinesStored(const TROBHDR& stored, const std::vector<TROBROP>& lines) {
    if (lines.empty())
        return true;
    CTrobRopSet& file = files_.Headers().Lines();
    if (stored.firstLine < 1 || stored.lineCount != static_cast<int32_t>(lines.size()) ||
        int64_t{stored.firstLine} + stored.lineCount - 1 > file.GetRecordCount())
        return false;
    for (size_t i = 0; i < lines.size(); ++i) {
        TROBROP line;
        file.FileRef().ReadRecord(&line, stored.firstLine + static_cast<int>(i));
        if (std::memcmp(&line, &lines[i], sizeof line) != 0)
            return false;
    }
    return true;
}

// The turnover records of a broken attempt reached the file but the stock
// they move did not: move it now, before the posting finds them unchanged.
void CTrobRacSet::ApplyStoredTurnover() {
    CRop& items = Turnover();
    for (int32_t r : items.RecordsUnder(items.GetTurnoverNo())) {
        ROP rec;
        items.FileRef().ReadRecord(&rec, r);
        int changed = 0;
        Goods().ApplyTurnover(items, rec, true, false, changed);
    }
}

int CTrobRacSet::StoreReceipt(const TROBHDR& header, const std::vector<TROBROP>& lines) {
    if (const std::optional<int> n = StoreReceipt(header, lines, true))
        return *n;
    return *StoreReceipt(header, lines, false);
}

std::optional<int> CTrobRacSet::StoreReceipt(const TROBHDR& header, const std::vector<TROBROP>& lines,
                                             bool keysFirst) {
    assert(HasGoods());
    LockSet locks;
    AddPostingLocks(locks);
    const StoredReceipt found = files_.FindStored(header);
    // An attempt killed within a round leaves its writes readable but not
    // durable: they are synced before this one keeps them or reports the
    // receipt stored, or a power cut would take them from under what names
    // them (of a posted receipt, the date-time key may be all there is).
    if (found.posted) {
        locks.AddWrite(files_.TimeIndex().Handle());
        locks.SyncStored();
        locks.UnlockAll();
        return found.record;
    }
    CheckBeforeWriting(header, lines);
    const std::unique_ptr<CAutoNivelSet> nivel = AddLastPostingLocks(locks);
    if (found.record != 0) {
        locks.SyncStored();
        MendPostingIndexes();
        // A broken attempt's turnover that an index lacks is keyed in an
        // update of its own, before this attempt marks it anew: the attempts
        // on a goods key are found through its keys, and one that cannot be
        // found would have a later attempt placed before it.
        if (KeyStoredTurnover(found.record, lines) && keysFirst) {
            locks.UnlockAll();
            return std::nullopt;
        }
    }
    CTrobHdrSet& headers = files_.Headers();
    uint32_t stored = 0;
    bool linesStored = true;
    if (found.record == 0) {
        headers.Clear();
        headers.Header() = header;
        // The number is reserved with the header, before any turnover, so a
        // retry recognises every state a broken attempt leaves.
        stored = Turnover().GetLastTurnoverNo() + 1;
        headers.Header().posting = static_cast<int32_t>(stored);
        headers.Header().firstLine = headers.Header().lineCount = 0;
    } else {
        TROBHDR kept;
        files_.ReadHeader(found.record, kept);
        linesStored = LinesStored(kept, lines);
        headers.GoTo(found.record);  // the lines a broken attempt left are replaced below
        stored = static_cast<uint32_t>(kept.posting);
        headers.Header() = header;
        headers.Header().posting = kept.posting;
        headers.Header().firstLine = kept.firstLine;
        headers.Header().lineCount = kept.lineCount;
    }
    headers.Lines().Lines() = lines;
    recNo_ = headers.GetRecNo();
    Write();
    if (found.record == 0) {
        Turnover().SetTurnoverNo(0);
        Turnover().presetTurnoverNo = stored;
    } else {
        ResumeTurnoverNo(stored);
    }
    const uint32_t number = Turnover().GetTurnoverNo();
    receipt_marks::StockAttempt attempt(Turnover(), Goods(), number, ArticlesOf(lines));
    if (number != 0 && !attempt.MoveUnmoved() && !linesStored)
        ApplyStoredTurnover();
    retry_ = found.record != 0;
    struct EndRetry {
        bool& flag;
        ~EndRetry() { flag = false; }
    } endRetry{retry_};
    const int n = PostLocked(true, true, attempt);
    Turnover().presetTurnoverNo = 0;
    locks.UnlockAll();
    return n;
}

void CTrobRacSet::Delete() {
    assert(HasGoods());
    TROBHDR& h = Header();
    if (recNo_ < 1)
        return;
    if (h.posting != 0) {
        CRop& items = Turnover();
        items.ClearLines();
        items.SetTurnoverNo(static_cast<uint32_t>(h.posting));
        receipt_marks::StockAttempt attempt(items, Goods(), items.GetTurnoverNo(), {});
        h.posting = static_cast<int32_t>(items.PostDocument(recNo_, GetDocDate(), rp::TurnoverKind(h), Goods()));
        attempt.Mark(static_cast<uint32_t>(h.posting));
    }
    files_.RemoveKeys(h, recNo_);
    debts_->FindDocument(location_.GetPremises(), recNo_);
    if (debts_->GetRecNo() != 0) {
        const KUPZAD stored = debts_->Record();
        debts_->Record().partner = 0;
        receipt_marks::LateTotals late(*debts_, debts_->GetRecNo(), stored, debts_->Record());
        debts_->Update(kDebtUpdateCode, location_.GetPremises());
        late.ShiftLaterMarks();
    }
    if (rp::MovesStock(h))
        receipt_vat::Remove(*vatItems_, recNo_);
    files_.Headers().Delete();
    recNo_ = 0;
}

int CTrobRacSet::DeleteFrom(int n) {
    if (n <= 0)
        return 0;
    LockSet locks;
    AddWriteLocks(locks);
    int deleted = 0;
    for (int r = GetRecordCount(); r >= n; --r) {
        TROBHDR h;
        if (!files_.ReadHeader(r, h) || h.IsEmpty())
            continue;
        LoadDocument(r);
        Delete();
        ++deleted;
    }
    locks.UnlockAll();
    return deleted;
}

std::vector<std::vector<RegisterReportEntry>> CTrobRacSet::RegisterReport(int64_t from, int64_t to) {
    const CObjekat* premises = location_.GetPremisesRecord();
    CPorezSum sum(location_);
    return BuildRegisterReport(files_, premises ? premises->GetMaxRegisterNumber() : 0, from, to,
                               [&sum](const std::vector<TROBROP>& lines) {
                                   sum.Reset();
                                   receipt_vat::AddLines(sum, lines);
                                   return VatSplit{sum.GetBase(0), sum.GetTax(0), sum.GetBase(1), sum.GetTax(1)};
                               });
}

void CTrobRacSet::UpdateHeader() {
    assert(files_.Headers().FileRef().File()->GetLockLevel() > 0 && "the caller holds the receipt files");
    TROBHDR stored{};
    files_.ReadHeader(recNo_, stored);
    Journal(std::memcmp(&stored, &Header(), sizeof stored) != 0 ? log_event::kChanged : int16_t{0});
    files_.Headers().FileRef().WriteRecord(&Header(), recNo_);
    if (debts_)
        UpdateDebt(true);
    if (rp::MovesStock(Header()) && !PremisesSwitch(kNoVatItems))
        UpdateVatReturnItem();
}

void CTrobRacSet::MoveTo(int n) {
    TROBHDR& h = Header();
    if (recNo_ > 0) {
        TROBHDR old;
        if (files_.ReadHeader(n, old))
            files_.RemoveKeys(old, n);
    }
    CRop& items = Turnover();
    items.SetTurnoverNo(static_cast<uint32_t>(h.posting));
    items.PostDocument(n, GetDocDate(), rp::TurnoverKind(h), Goods());
    files_.Headers().FileRef().WriteRecord(&h, n);
    files_.EnsureKeys(h, n);
}

int CTrobRacSet::RenumberPosting() {
    CRop& items = Turnover();
    const uint32_t number = static_cast<uint32_t>(Header().posting);
    items.ChangeTurnoverNo(number);
    items.SetTurnoverNo(number);
    LockSet locks;
    files_.Headers().AddWriteLocks(locks);
    files_.Headers().FileRef().WriteRecord(&Header(), recNo_);
    locks.UnlockAll();
    return recNo_;
}

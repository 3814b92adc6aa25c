/*
 * Stores customer debts and keeps three other places in step with them: the card entry each debt
 * names, the partner's balance and the rows in popdv_. Update is the central path for adding,
 * changing and deleting; partner 0 marks a blank or deleted record. Five indexes find debts by
 * card id, date, due date, and a packed key of premises and document, the premises coming from the
 * card entry. Debt and card entry point at each other, and the search and repair methods accept a
 * link only if both sides agree. List methods share results_, which GetResult reads.
 */
#include "accounting_db/CKupZad.h"

#include <time.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <tuple>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/mlib/Progress.h"
#include "foundation/recset/DataUtilities.h"
#include "platform/sys/utf.h"

namespace {

using namespace kupzad_kind;

constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

KUPZAD DebtOf(const char* record) {
    KUPZAD d;
    std::memcpy(&d, record, sizeof d);
    return d;
}

bool IsBlankDebt(const char* record) { return DebtOf(record).partner == 0; }
// Only the partner is zeroed; the rest of the record, its card id and card link included, stays
// readable.
void MakeBlankDebt(char* record) { std::memset(record + offsetof(KUPZAD, partner), 0, sizeof(int32_t)); }

// At most room - 1 units from position at, then a zero.
void PutColumn(char16_t* line, int at, int room, const std::string& text) {
    const std::u16string wide = MLib::Cp1250ToUtf16(text);
    // One unit of the room is for the terminating zero, so a room of 10 holds 9 units of text.
    const size_t n = std::min(wide.size(), static_cast<size_t>(room - 1));
    std::copy_n(wide.begin(), n, line + at);
    line[at + n] = 0;
}

}  // namespace

namespace debt_rules {

// Two kinds match if an amount moves the same total in the same direction. Kinds 1 and 5 match; 1
// and 7 differ in sign, and 7 and -995 differ in the total they move.
bool SameBalanceRule(int16_t a, int16_t b) {
    auto turned = [](int16_t k) { return k == 7 || k == -995; };
    return (a < 0) == (b < 0) && turned(a) == turned(b);
}

std::string DateText(int32_t value) {
    // Going through uint32_t keeps values with the top bit set positive, so dates after January
    // 2038 do not turn into dates before 1970.
    const time_t t = static_cast<time_t>(static_cast<uint32_t>(value));
    struct tm parts {};
    char text[16] = "";
    if (localtime_r(&t, &parts))
        std::strftime(text, sizeof text, "%d.%m.%Y", &parts);
    return text;
}

// Returns what the caller still has to add for the new partner under the new kind. With 100 stored
// and 130 now, the same partner and rule give 30. For another partner the old 100 is taken back
// here and the full 130 is returned. A stored partner of 0 needs no undoing, as AddToBalance
// ignores record 0.
double Settle(CKomitent& partners, const Side& stored, const Side& now, int16_t& event) {
    double change = now.amount;
    // Across a change of side or sign rule the old amount goes back under
    // the old kind and the new one is added under the new kind.
    if (stored.partner == now.partner && SameBalanceRule(stored.kind, now.kind))
        change = MLib::RoundTo(now.amount - stored.amount, PriceDecimals);
    else
        partners.AddToBalance(stored.partner, -stored.amount, stored.kind);
    if (now.partner == 0) {
        event = log_event::kDeleted;
        return change;
    }
    event = 0;
    if (stored.partner != now.partner)
        event |= 0x10;
    if (stored.amount != now.amount)
        event |= 0x20;
    if (stored.status != now.status)
        event |= 0x40;
    return change;
}

}  // namespace debt_rules

using debt_rules::DateText;

KUPZAD ConvertOldDebt(const KupZadOldRecord& old) {
    KUPZAD d{};
    d.partner = old.partner;
    d.kind = old.kind;
    d.value6 = old.value6;
    d.value10 = old.value10;
    d.cardId = old.cardId;
    d.document = old.document;
    // The old text is read within its own 21 bytes.
    d.text = std::string_view(old.text, strnlen(old.text, sizeof old.text));
    d.amount = old.amount;
    d.date = old.date;
    d.dueDate = old.dueDate;
    d.status = old.status;
    d.cardRecord = old.cardRecord;
    // These three pairs carry different numbers in the two layouts, each 14 higher in the new one,
    // so they cannot be matched by name.
    d.value77 = old.value63;
    d.value79 = old.value65;
    d.value83 = old.value69;
    return d;
}

CKupZad::CKupZad(const DataLocation& location)
    : CMySet(location, &rec_), kart_(location), kom_(location), popdv_(location, 2, 0) {
    location_.SetNeedsPremises(0);
    const std::u16string& folder = location_.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), u"KupZad.dat", sizeof(KUPZAD), kOpenFlags, 0);
    byCard_.Open(folder.c_str(), u"KupZadSt.idx");
    invoices_.Open(folder.c_str(), u"KupZadFa.idx");
    register_.Open(folder.c_str(), u"KupZadKr.idx");
    byDate_.Open(folder.c_str(), u"KupZadDa.idx");
    byDue_.Open(folder.c_str(), u"KupZadVa.idx");
    SetSearch(kSearchOn, kAfterLastUsed);
    Clear();
}

CKupZad::~CKupZad() = default;

std::unique_ptr<unsigned char[]> CKupZad::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(KUPZAD)); }

std::unique_ptr<unsigned char[]> CKupZad::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(KUPZAD));
    std::memcpy(copy.get(), &rec_, sizeof rec_);
    return copy;
}

bool CKupZad::IsEmptyRecord(const void* record) { return IsBlankDebt(static_cast<const char*>(record)); }

void CKupZad::Clear() {
    rec_ = KUPZAD{};
    rec_.kind = kNew;
    rec_.date = rec_.dueDate = MLib::DTime(GetDefaultDocDate()).GetValue();
    recNo_ = 0;
    popdv_.Unload();
}

// Number 0 or less gives a cleared debt, which lets a lookup that found nothing be passed straight
// in.
void CKupZad::GoTo(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    CMySet::GoTo(n);
    popdv_.Load(n);
}

void CKupZad::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(byCard_.Handle());
    locks.AddRead(invoices_.Handle());
    locks.AddRead(register_.Handle());
    locks.AddRead(byDate_.Handle());
    locks.AddRead(byDue_.Handle());
    popdv_.AddReadLocks(locks);
}

void CKupZad::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(byCard_.Handle());
    locks.AddWrite(invoices_.Handle());
    locks.AddWrite(register_.Handle());
    locks.AddWrite(byDate_.Handle());
    locks.AddWrite(byDue_.Handle());
    popdv_.AddWriteLocks(locks);
    // Settling may change the record file as well as the indexes, so it comes after all their
    // locks are added. Taking write locks can therefore alter records.
    SettleKeylessRecords();
}

// With the card's key written back first, a break between the two can leave a card key without its
// debt key, but not the reverse.
void CKupZad::CardKeyBeforeDebtKeys(LockSet& locks) {
    locks.WriteBackBefore(kart_.ByPartner().Handle(), byCard_.Handle());
}

void CKupZad::MendIndexes() {
    byCard_.Mend();
    invoices_.Mend();
    register_.Mend();
    byDate_.Mend();
    byDue_.Mend();
    popdv_.MendIndexes();
}

bool CKupZad::IsRegisterKind(int16_t kind) {
    return kind == kRegisterSale || kind == kRegisterPayment || kind == kRegisterRefund;
}

IndexFile<int>* CKupZad::PackedIndexOf(int16_t kind) {
    if (kind == kInvoice)
        return &invoices_;
    return IsRegisterKind(kind) ? &register_ : nullptr;
}

// A debt does not hold its premises; they come from the card entry it names. A link outside the
// card file gives 0. The premises are returned even when the entry belongs to another debt, so
// callers that care must test matches, which requires the same partner, the same kind and a link
// back to record r.
int CKupZad::CardPremises(const KUPZAD& debt, int r, bool* matches) {
    if (matches)
        *matches = false;
    if (debt.cardRecord < 1 || debt.cardRecord > kart_.GetRecordCount())
        return 0;
    KOMKART e;
    kart_.FileRef().ReadRecord(&e, debt.cardRecord);
    if (matches)
        *matches = e.partner == debt.partner && e.kind == debt.kind && e.debtRecord == r;
    return e.premises;
}

// The index only proposes candidates. Each is read and must be a live register debt with this
// document, whose own card entry confirms the premises. If none qualifies, the object is left
// cleared with record number 0.
void CKupZad::FindDocument(int premises, int document) {
    const int32_t key = PackByteHigh(premises, document);
    register_.BeginWalk(key);
    while (auto e = register_.NextEntry()) {
        if (e->key != key || e->record == 0)
            break;
        if (e->record > GetRecordCount())
            continue;
        KUPZAD d;
        file_.ReadRecord(&d, e->record);
        // A key left behind points at a blank or another debt.
        if (d.partner == 0 || !IsRegisterKind(d.kind) || d.document != document)
            continue;
        bool own = false;
        if (CardPremises(d, e->record, &own) != premises || !own)
            continue;
        GoTo(e->record);
        return;
    }
    Clear();
}

namespace {
template <class K>
void InsertWhereMissing(IndexFile<K>& index, const K& key, int n) {
    // Entries with the same key stand together, so the walk can end at the first other key.
    // Repeated calls leave one entry for the pair of key and record.
    index.BeginWalk(key);
    while (auto e = index.NextEntry()) {
        if (e->record == 0 || !(e->key == key))
            break;
        if (e->record == n)
            return;
    }
    index.Insert(key, n);
}
}  // namespace

// Finds a register debt without its indexes, by reading the file from the last record back, and
// then puts in the keys it lacks. It may write the record and keys but takes no locks, so it needs
// the caller's write locks.
void CKupZad::FindDocumentOnFile(int premises, int document, const MLib::MString<35>& text) {
    for (int r = GetRecordCount(); r >= 1; --r) {
        KUPZAD d;
        file_.ReadRecord(&d, r);
        if (d.partner == 0 || !IsRegisterKind(d.kind) || d.document != document)
            continue;
        // Its card entry may not have reached the file: then the text (the
        // invoice number) tells it from another premises' debt.
        bool own = false;
        const int cardPremises = CardPremises(d, r, &own);
        if (own ? cardPremises != premises : d.text.Compare(text) != 0)
            continue;
        // Without its own entry the debt lets go of the one it names, which
        // may be another debt's, and is keyed under premises 0 as the file
        // now has it: the update files it with a new entry and moves the
        // key, where a key of the premises here would be added twice.
        if (!own && d.cardRecord != 0) {
            d.cardRecord = 0;
            file_.WriteRecord(&d, r);
        }
        if (IndexFile<int>* packed = PackedIndexOf(d.kind))
            InsertWhereMissing(*packed, PackByteHigh(own ? premises : 0, document), r);
        InsertWhereMissing(byDate_, MLib::DTime::FromValue(d.date), r);
        InsertWhereMissing(byDue_, MLib::DTime::FromValue(d.dueDate), r);
        InsertWhereMissing(byCard_, static_cast<unsigned>(d.cardId), r);
        GoTo(r);
        return;
    }
    Clear();
}

void CKupZad::FindByCardEntry(int id) { GoTo(byCard_.Find(static_cast<unsigned>(id))); }

// Adds, changes or, with partner 0, deletes the current debt. The order matters: the debt needs a
// number before the card entry can name it, and the card entry must be written before its number
// and id can go into the debt. Then the keys are moved by comparing with the stored version, the
// debt is written, and balance, journal and popdv_ follow.
int CKupZad::Update(int16_t code, int premises) {
    rec_.amount = MLib::RoundTo(rec_.amount, PriceDecimals);
    LockSet locks;
    AddWriteLocks(locks);

    // A link outside the card file is replaced by 0, so it is not used to read a record that does
    // not exist.
    kart_.GoTo(rec_.cardRecord >= 1 && rec_.cardRecord <= kart_.GetRecordCount() ? rec_.cardRecord : 0);
    int r = recNo_;
    const bool isNew = r < 1;
    if (isNew)
        r = FindFreeRecNo();
    KOMKART& entry = kart_.Entry();
    // Taken before the entry is written: an entry written without partner is cleared.
    const int storedPremises = entry.premises;
    // Premises 0 means the caller gives none, and those of the card entry are kept.
    const int keyPremises = premises != 0 ? premises : entry.premises;
    entry.kind = rec_.kind;
    if (rec_.cardId != 0)
        entry.id = rec_.cardId;
    entry.partner = rec_.partner;
    entry.premises = keyPremises;
    if (code != 0)
        entry.code = code;
    entry.debtRecord = r;
    kart_.Write();
    rec_.cardRecord = kart_.GetRecNo();
    // Read back after the write because the entry may have got its id, or lost it in a deletion,
    // only then.
    rec_.cardId = kart_.Entry().id;

    const bool live = rec_.partner != 0;
    double change = rec_.amount;
    int16_t event = log_event::kAdded;
    KUPZAD stored{};
    if (!isNew)
        file_.ReadRecord(&stored, r);
    auto insertKeys = [&] {
        if (IndexFile<int>* packed = PackedIndexOf(rec_.kind))
            packed->Insert(PackByteHigh(keyPremises, rec_.document), r);
        byDate_.Insert(MLib::DTime::FromValue(rec_.date), r);
        byDue_.Insert(MLib::DTime::FromValue(rec_.dueDate), r);
    };
    if (isNew) {
        // A deleted debt's record keeps its card-id key under 0 until reused.
        byCard_.Remove(0u, r);
        if (live) {
            byCard_.Insert(static_cast<unsigned>(rec_.cardId), r);
            insertKeys();
        }
    } else {
        // In a deletion the cleared card entry hands back id 0, so this moves the key under 0,
        // where a new debt that reuses the number removes it.
        if (stored.cardId != rec_.cardId) {
            byCard_.Remove(static_cast<unsigned>(stored.cardId), r);
            byCard_.Insert(static_cast<unsigned>(rec_.cardId), r);
        }
        if (live && stored.partner == 0) {
            // A blank record taken into use has no keys yet.
            insertKeys();
        } else if (live) {
            // A kind, document or premises change moves the packed key, so
            // the debt stays findable where it now belongs.
            IndexFile<int>* was = PackedIndexOf(stored.kind);
            IndexFile<int>* now = PackedIndexOf(rec_.kind);
            // The old key needs the premises from before the entry was rewritten. Moving document
            // 15 from premises 2 to 3 removes the key of 2 and 15 and files that of 3 and 15.
            const int32_t wasKey = PackByteHigh(storedPremises, stored.document);
            const int32_t nowKey = PackByteHigh(keyPremises, rec_.document);
            if (was != now || wasKey != nowKey) {
                if (was)
                    was->Remove(wasKey, r);
                // A broken write-back may have filed the key already.
                if (now)
                    InsertWhereMissing(*now, nowKey, r);
            }
            if (stored.date != rec_.date) {
                byDate_.Remove(MLib::DTime::FromValue(stored.date), r);
                byDate_.Insert(MLib::DTime::FromValue(rec_.date), r);
            }
            if (stored.dueDate != rec_.dueDate) {
                byDue_.Remove(MLib::DTime::FromValue(stored.dueDate), r);
                byDue_.Insert(MLib::DTime::FromValue(rec_.dueDate), r);
            }
        } else if (stored.partner != 0) {
            if (IndexFile<int>* packed = PackedIndexOf(stored.kind))
                packed->Remove(PackByteHigh(keyPremises, stored.document), r);
            byDate_.Remove(MLib::DTime::FromValue(stored.date), r);
            byDue_.Remove(MLib::DTime::FromValue(stored.dueDate), r);
        }
        // Not run for a new debt, whose whole amount stays in change and whose event stays kAdded.
        change = debt_rules::Settle(kom_, {stored.partner, stored.kind, stored.amount, stored.status},
                                    {rec_.partner, rec_.kind, rec_.amount, rec_.status}, event);
    }

    file_.WriteRecord(&rec_, r);
    recNo_ = r;
    // A deletion adds nothing here, because Settle has already taken the old amount back. A change
    // of 0 would only rewrite the partner.
    if (live && change != 0)
        kom_.AddToBalance(rec_.partner, change, rec_.kind);
    {
        LockSet journal;
        kom_.Journal().AddWriteLocks(journal);
        // The journal entry carries the card id, not the debt's record number.
        kom_.Journal().Add(static_cast<int16_t>(location_.GetCompany()), 0, kTableId, rec_.cardId, event);
        journal.UnlockAll();
    }
    if (live)
        popdv_.Rekey(r);
    else
        popdv_.DeleteDocument(r);
    locks.UnlockAll();
    return r;
}

bool CKupZad::DeleteRecord(int n) {
    GoTo(n);
    // A blank debt has no card entry or balance left to undo.
    if (recNo_ < 1 || rec_.partner == 0)
        return true;
    // Writing with partner 0 is the deletion: Update then drops the keys and Settle takes the
    // amount back from the stored partner.
    rec_.partner = 0;
    Write();
    return rec_.partner == 0;
}

int CKupZad::ListInvoiceDebts(int document, int premises) {
    results_ = invoices_.RecordsOf(PackByteHigh(premises, document));
    return static_cast<int>(results_.size());
}

// Both ends are included. The index runs in date order, so the first key past the end finishes the
// list.
int CKupZad::ListByDate(int32_t from, int32_t to, bool byDueDate) {
    results_.clear();
    IndexFile<MLib::DTime>& index = byDueDate ? byDue_ : byDate_;
    index.BeginWalk(MLib::DTime::FromValue(from));
    while (auto e = index.NextEntry()) {
        if (e->record == 0 || e->key.GetValue() > to)
            break;
        results_.push_back(e->record);
    }
    return static_cast<int>(results_.size());
}

// Results count from 1, and a number outside the list gives 0, which is no record.
int CKupZad::GetResult(int n) const {
    return n >= 1 && static_cast<size_t>(n) <= results_.size() ? results_[static_cast<size_t>(n - 1)] : 0;
}

int CKupZad::AppendResult(int recNo) {
    results_.push_back(recNo);
    return static_cast<int>(results_.size());
}

namespace {

RecordBytesKeysFn<unsigned> CardIdKeys() {
    return [](const char* r, std::vector<unsigned>& keys) { keys.push_back(static_cast<unsigned>(DebtOf(r).cardId)); };
}

RecordBytesKeysFn<MLib::DTime> DateKeys(bool due) {
    return [due](const char* r, std::vector<MLib::DTime>& keys) {
        const KUPZAD d = DebtOf(r);
        keys.push_back(MLib::DTime::FromValue(due ? d.dueDate : d.date));
    };
}

}  // namespace

// The kind stands for an index, not for itself: kRegisterSale selects sales, payments and refunds
// alike, since they share register_. Debts of other kinds yield no key. The function holds this
// and reads card entries, so it must not outlive the object.
RecordBytesKeysFn<int> CKupZad::PackedKeys(int16_t kind) {
    return [this, kind](const char* record, std::vector<int>& keys) {
        const KUPZAD d = DebtOf(record);
        if (PackedIndexOf(d.kind) == PackedIndexOf(kind))
            keys.push_back(PackByteHigh(CardPremises(d, 0), d.document));
    };
}

// Reindex names the same indexes with the same key functions; an index added to one must be added
// to the other.
KeylessRecords CKupZad::Keys() {
    KeylessRecords records;
    records.Index(byCard_, CardIdKeys())
        .Index(invoices_, PackedKeys(kInvoice))
        .Index(register_, PackedKeys(kRegisterSale))
        .Index(byDate_, DateKeys(false))
        .Index(byDue_, DateKeys(true));
    return records;
}

KeylessRecords::NamedFn CKupZad::NamedByItsCard() {
    return [this](const char* record, int32_t r) {
        const KUPZAD d = DebtOf(record);
        // Builds the entry this debt expects to find: its own partner, kind and card id, pointing
        // back at record r.
        return kart_.NamesDebt(d.cardRecord, KOMKART{d.partner, d.kind, d.cardId, 0, 0, r});
    };
}

KeylessRecords::Outcome CKupZad::SettleKeylessRecords() {
    return Keys().Settle(file_, IsBlankDebt, MakeBlankDebt, NamedByItsCard());
}

bool CKupZad::SettleKeylessRecord(int r) {
    KUPZAD d;
    // Read before the settle, which may blank the record on file, because the card link is needed
    // afterwards.
    file_.ReadRecord(&d, r);
    if (Keys().SettleRecord(file_, r, IsBlankDebt, MakeBlankDebt, NamedByItsCard()))
        return true;
    // Its card entry goes too when it has no key either: once a whole entry
    // follows it, no settle of the cards reaches it.
    kart_.SettleKeylessRecord(d.cardRecord);
    return false;
}

bool CKupZad::Reindex(ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    ProgressWindow* window = progress.get();
    LockSet locks;
    AddWriteLocks(locks);
    // The packed keys take their premises from the card entries, so these must not change during
    // the rebuild.
    kart_.AddReadLocks(locks);
    // A debt whose card entry is not its own loses the link; its packed key
    // is then filed under premises 0.
    const int n = GetRecordCount();
    for (int r = 1; r <= n; ++r) {
        KUPZAD d;
        file_.ReadRecord(&d, r);
        if (d.partner == 0 || !PackedIndexOf(d.kind))
            continue;
        bool own = false;
        CardPremises(d, r, &own);
        if (!own) {
            d.cardRecord = 0;
            file_.WriteRecord(&d, r);
        }
    }
    ::Reindex job(u"Zaduženja kupaca", u"Reindeksiranje zaduženja kupaca");
    job.Index(byCard_, CardIdKeys())
        .Index(invoices_, PackedKeys(kInvoice))
        .Index(register_, PackedKeys(kRegisterSale))
        .Index(byDate_, DateKeys(false))
        .Index(byDue_, DateKeys(true));
    job.Run(file_, IsBlankDebt, [this](LockSet& l) { AddWriteLocks(l); }, &window);
    locks.UnlockAll();
    return true;
}

std::string CKupZad::CheckIndexes() {
    // A deleted debt may keep its card-id key, moved to 0.
    const std::vector<int32_t> zero = byCard_.RecordsOf(0u);
    const std::set<int> underZero(zero.begin(), zero.end());

    const int n = GetRecordCount();
    // Works by record number, because a deleted debt is expected under key 0 only if it is there
    // now. Both states are accepted, with the key and without it.
    RecordKeysFn<unsigned> cardKeys = [&](int r, std::vector<unsigned>& keys) {
        KUPZAD d;
        file_.ReadRecord(&d, r);
        if (d.partner != 0)
            keys.push_back(static_cast<unsigned>(d.cardId));
        else if (underZero.count(r))
            keys.push_back(0u);
    };
    std::string out;
    out += byCard_.Check(n, cardKeys).Text();
    out += invoices_.Check(n, KeysOfRecords<int>(file_, IsBlankDebt, PackedKeys(kInvoice))).Text();
    out += register_.Check(n, KeysOfRecords<int>(file_, IsBlankDebt, PackedKeys(kRegisterSale))).Text();
    out += byDate_.Check(n, KeysOfRecords<MLib::DTime>(file_, IsBlankDebt, DateKeys(false))).Text();
    out += byDue_.Check(n, KeysOfRecords<MLib::DTime>(file_, IsBlankDebt, DateKeys(true))).Text();
    return out;
}

// Keeps one sale or payment debt per partner, kind, premises and document, and deletes the others.
// Candidates are taken in order of card id, so the debt with the lowest id stays: if ids 40 and 55
// both stand for document 120 of the same partner, kind and premises, the debt of 55 goes.
bool CKupZad::RemoveDuplicateReceiptDebts(ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Zaduženja kupaca");
    progress->SetText(u"Ažuriranje zaduženja kupaca", false, false);
    LockSet locks;
    AddWriteLocks(locks);
    kart_.AddWriteLocks(locks);
    kom_.AddWriteLocks(locks);

    struct Found {
        uint32_t id;
        int debt;
    };
    std::vector<Found> found;
    const int cards = kart_.GetRecordCount();
    for (int c = 1; c <= cards; ++c) {
        KOMKART e;
        kart_.FileRef().ReadRecord(&e, c);
        if (e.partner != 0 && (e.kind == kRegisterSale || e.kind == kRegisterPayment))
            found.push_back({static_cast<uint32_t>(e.id), e.debtRecord});
    }
    // The stable sort leaves entries with equal ids in card record order, so the choice of debt to
    // keep does not vary between runs.
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.id < b.id; });

    std::set<std::tuple<int32_t, int16_t, int32_t, int32_t>> seen;
    double next = progress->SetRange(static_cast<int>(found.size()));
    int done = 0;
    for (const Found& f : found) {
        if (++done >= next)
            next = progress->Step();
        if (f.debt < 1 || f.debt > GetRecordCount())
            continue;
        // Loaded afresh, as the card entry may name a record that is blank or of another kind.
        GoTo(f.debt);
        if (rec_.partner == 0 || !(rec_.kind == kRegisterSale || rec_.kind == kRegisterPayment))
            continue;
        const int premises = CardPremises(rec_, recNo_);
        // insert reports true for a combination not met before, and that debt is kept.
        if (seen.insert({rec_.partner, rec_.kind, premises, rec_.document}).second)
            continue;
        progress->ReportError("Komit. šif: %d, zaduž: %s %s %d - %s", rec_.partner, DateText(rec_.date).c_str(),
                              sys::toUtf8(rec_.text.ToUtf16()).c_str(), rec_.document, "obrisano; zaduženje već postoji");
        MarkDeleted();
        Write();
    }
    locks.UnlockAll();
    return true;
}

// Writes four zero-terminated columns at 0, 11, 24 and 36. The last may hold 42 units, so line
// needs room for 79.
void CKupZad::FormatLine(char16_t* line) {
    char text[64];
    std::snprintf(text, sizeof text, "%9d", recNo_);
    PutColumn(line, 0, 10, text);
    std::snprintf(text, sizeof text, "%11.2f", rec_.amount);
    PointToComma(text);
    PutColumn(line, 11, 12, text);
    PutColumn(line, 24, 11, DateText(rec_.dueDate));
    // The debt's partner is a company record number, while the reference uses the master's. Record
    // 12 with master 5 gives the body 12-5, which follows "97 ", the check digits and a dash. The
    // partner loaded in kom_ before is replaced.
    kom_.GoToCompanyRecord(rec_.partner);
    std::snprintf(text, sizeof text, "%d-%d", recNo_, kom_.Master().GetRecNo());
    const std::string reference = "97 " + CheckDigits97(text) + "-" + text;
    PutColumn(line, 36, 43, reference);
}

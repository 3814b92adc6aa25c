/*
 * Stores supplier debts and keeps their four indexes, card entries, partner totals and VAT items
 * in step with the record file. Write is the one path for changes: it writes the card entry, moves
 * the index keys, writes the debt, then adjusts the balance, the journal and the VAT items under
 * one set of write locks. Delete only sets partner 0 and goes through Write, and a record with
 * partner 0 counts as blank throughout. The searches walk an index, read each record and collect
 * the live ones in a cache they share.
 */
#include "accounting_db/CDobZad.h"

#include <climits>
#include <cstddef>
#include <cstring>

#include "accounting_db/CAcctDbContext.h"
#include "accounting_db/CKupZad.h"
#include "accounting_db/Reindex.h"
#include "foundation/mlib/Numbers.h"
#include "foundation/mlib/Progress.h"
#include "foundation/recset/DataUtilities.h"
#include "platform/sys/utf.h"

namespace {

// Copies the bytes out, so the record buffer needs no particular alignment.
DOBZAD DebtOf(const char* record) {
    DOBZAD d;
    std::memcpy(&d, record, sizeof d);
    return d;
}

bool IsBlankDebt(const char* record) { return DebtOf(record).partner == 0; }

// The premises number fills the top byte: premises 2 with calculation 5 gives 2 * 16777216 + 5 =
// 33554437. One calculation number in two premises therefore has two keys.
int32_t CalculationKey(const DOBZAD& d) { return PackByteHigh(d.premises, d.calculation); }

MLib::DTime Date(int32_t value) { return MLib::DTime::FromValue(value); }

RecordBytesKeysFn<unsigned> CardIdKeys() {
    return [](const char* r, std::vector<unsigned>& keys) { keys.push_back(static_cast<unsigned>(DebtOf(r).stamp)); };
}

// A debt without a calculation gets no key. Write follows the same rule when it files and removes
// keys; the two must agree, or CheckIndexes reports differences.
RecordBytesKeysFn<int> CalculationKeys() {
    return [](const char* r, std::vector<int>& keys) {
        const DOBZAD d = DebtOf(r);
        if (d.calculation != 0)
            keys.push_back(CalculationKey(d));
    };
}

RecordBytesKeysFn<MLib::DTime> DateKeys(bool due) {
    return [due](const char* r, std::vector<MLib::DTime>& keys) {
        const DOBZAD d = DebtOf(r);
        keys.push_back(Date(due ? d.dueDate : d.date));
    };
}

}  // namespace

// The debt file and its indexes, the cards, the partners and the VAT items are all opened from the
// same location, so one Write reaches the data of a single company.
CDobZad::CDobZad(const DataLocation& location)
    : RecSetLOGT<DOBZAD>(kTableId, location), kart_(location), kom_(location), popdv_(location, 1, 0) {
    OpenFile(u"DobZad.dat", true);
    const std::u16string& folder = location_.GetCompanyFolder().Text();
    byCard_.Open(folder.c_str(), u"DobZadSt.idx");
    byCalculation_.Open(folder.c_str(), u"DobZadKa.idx");
    byDate_.Open(folder.c_str(), u"DobZadDa.idx");
    byDue_.Open(folder.c_str(), u"DobZadVa.idx");
}

CDobZad::~CDobZad() = default;

const ColumnSet& CDobZad::GetColumns() const {
    static const std::vector<RecSetColumn> columns = {
        {u"KomRecP", 15, 4, u"RecP komitenta"},
        {u"Tip", 1, 2, u"Tip zaduženja"},
        {u"Obj", 40, 4, u"Broj objekta"},
        {u"Vrsta", 1, 2, u"Vrsta zaduženja"},
        {u"Stamp", 1, 4, u"Stamp kartica"},
        {u"Kalk", 65, 4, u"Br. kalkulacije"},
        {u"Opis", 3, 21, u"Opis"},
        {u"BrZad", 3, 10, u"Br. zaduženja"},
        {u"Otprem", 3, 15, u"Otpremnica"},
        {u"Faktura", 3, 15, u"Faktura"},
        {u"PozNbr", 3, 21, u"Poziv na broj"},
        {u"Iznos", 10, 8, u"Iznos zaduženja"},
        {u"Datum", 4, 4, u"Datum"},
        {u"Valuta", 4, 4, u"Datum dospeća"},
        {u"Plaćeno", 1, 2, u"Plaćeno"},
        {u"KkRec", 65, 4, u"Kartica kom. record"},
        {u"Kepu", 1, 2, u"Za kepu"},
        {u"ŠifKnj", 1, 4, u"Šifra knjiženja"},
        {u"PdvKnj", 1, 2, u"Knjižiti u knjigu PDV"},
        {u"Osnov", 2, 8, u"Osnovica PDV"},
        {u"PDV", 2, 8, u"PDV"},
        {u"PdvTip", 1, 2, u"PdvTip"},
        {u"nNalog", 12, 4, u"Nalog"},
        {u"Sl1", 2, 8, u"Sl1"},
        {u"Sl2", 2, 8, u"Sl2"},
    };
    static const ColumnSet set(1, &columns);
    return set;
}

// Write lists a blanked record under date 0, where it is found again for reuse. A live debt
// without a date has that key too, hence the blank test passed along.
int CDobZad::FindFreeRecNo() { return freeRecords_.Take(byDate_, MLib::DTime(), file_, IsBlankDebt); }

void CDobZad::GoTo(int n) {
    RecSetLOGT<DOBZAD>::GoTo(n);
    popdv_.Load(n);
}

// An id that is not filed is found as record 0, so the call ends as GoTo(0).
void CDobZad::GoToByCardNumber(uint32_t id) { GoTo(byCard_.Find(id)); }

void CDobZad::AddReadLocks(LockSet& locks) {
    RecSet::AddReadLocks(locks);
    kart_.AddReadLocks(locks);
    kom_.AddReadLocks(locks);
    locks.AddRead(byCard_.Handle());
    locks.AddRead(byCalculation_.Handle());
    locks.AddRead(byDate_.Handle());
    locks.AddRead(byDue_.Handle());
    popdv_.AddReadLocks(locks);
}

void CDobZad::AddWriteLocks(LockSet& locks) {
    RecSet::AddWriteLocks(locks);
    kart_.AddWriteLocks(locks);
    kom_.AddWriteLocks(locks);
    locks.AddWrite(byCard_.Handle());
    locks.AddWrite(byCalculation_.Handle());
    locks.AddWrite(byDate_.Handle());
    locks.AddWrite(byDue_.Handle());
    popdv_.AddWriteLocks(locks);
    // Settling asks the card file and its index whether an entry names the debt, so the locks of
    // kart_ must be held by now. The outcome goes to freeRecords_ before Write takes a free
    // record.
    freeRecords_.Settled(SettleKeylessRecords());
}

// Blanking a record clears its partner alone; the other fields stay on disk. The second test
// decides if a debt can be completed: its card entry must name the same partner, kind, id and
// record number. The keys listed here have to match those of Write, Reindex and CheckIndexes.
KeylessRecords::Outcome CDobZad::SettleKeylessRecords() {
    KeylessRecords records;
    records.Index(byCard_, CardIdKeys())
        .Index(byCalculation_, CalculationKeys())
        .Index(byDate_, DateKeys(false), {MLib::DTime()})
        .Index(byDue_, DateKeys(true));
    return records.Settle(
        file_, IsBlankDebt, [](char* r) { std::memset(r + offsetof(DOBZAD, partner), 0, sizeof(int32_t)); },
        [this](const char* record, int32_t r) {
            const DOBZAD d = DebtOf(record);
            return kart_.NamesDebt(d.cardRecord, KOMKART{d.partner, d.kind, d.stamp, d.premises, d.sort, r});
        });
}

void CDobZad::StartNew(int16_t kind) {
    Clear();
    const char16_t* description = nullptr;
    switch (kind) {
        case 1: description = u"Po kalkulaciji"; break;
        case 2: description = u"Troškovi nabavke"; break;
        case 8: description = u"Prijemno evid. list"; break;
        case 9: description = u"Vraćena komis. roba"; break;
        case -992: description = u"Isplaćena komis roba"; break;
        // An unlisted kind, say 5, is stored as 3 and gets no description.
        default: kind = 3;
    }
    rec_.kind = kind;
    if (description)
        rec_.description = description;
    popdv_.Load(0);
}

// The debt and its card entry point at each other, which fixes the order: the debt's record number
// is found first and put into the entry, the entry is written and yields its id and record number,
// and only then can the debt be filed and written.
int CDobZad::Write() {
    if (rec_.premises == 0)
        rec_.premises = location_.GetPremises();
    rec_.amount = MLib::RoundTo(rec_.amount, PriceDecimals);
    LockSet locks;
    AddWriteLocks(locks);

    // A card record outside the file leads to record 0, which makes kart_.Write add a new entry
    // instead of changing one.
    kart_.GoTo(rec_.cardRecord >= 1 && rec_.cardRecord <= kart_.GetRecordCount() ? rec_.cardRecord : 0);
    const int old = recNo_;
    const int n = old < 1 ? FindFreeRecNo() : old;
    KOMKART& entry = kart_.Entry();
    entry.partner = rec_.partner;
    entry.kind = rec_.kind;
    // A debt with stamp 0 leaves the id as it is: an existing entry keeps its own, and a new one,
    // still at 0, draws the next number in kart_.Write.
    if (rec_.stamp != 0)
        entry.id = rec_.stamp;
    entry.premises = rec_.premises;
    entry.code = rec_.sort;
    entry.debtRecord = n;
    kart_.Write();
    // For a debt with partner 0, kart_.Write has cleared its current entry, so both the stamp and
    // the card record become 0 here.
    rec_.stamp = kart_.Entry().id;
    rec_.cardRecord = kart_.GetRecNo();

    const bool live = rec_.partner != 0;
    // A new debt adds its whole amount; for a stored record debt_rules::Settle replaces this value
    // below.
    double change = rec_.amount;
    int16_t event = log_event::kAdded;
    auto insertKeys = [&] {
        byCard_.Insert(static_cast<unsigned>(rec_.stamp), n);
        if (rec_.calculation != 0)
            byCalculation_.Insert(CalculationKey(rec_), n);
        byDate_.Insert(Date(rec_.date), n);
        byDue_.Insert(Date(rec_.dueDate), n);
    };
    if (old < 1) {
        // A new record without a partner is filed as blank at once, so that FindFreeRecNo can find
        // it.
        if (live)
            insertKeys();
        else
            byDate_.Insert(MLib::DTime(), n);
    } else {
        DOBZAD stored;
        RecordRules<DOBZAD>::SetEmpty(stored);
        file_.ReadRecord(&stored, n);
        // Until now the record had just the date 0 key. If it stays blank, no index changes.
        if (stored.partner == 0) {
            if (live) {  // a blank record taken into use
                byDate_.Remove(MLib::DTime(), n);
                insertKeys();
            }
        } else if (!live) {
            // Keys are removed by the stored values, as the fields in rec_ may have been edited
            // since. The date 0 key then takes the place of the old date, which makes the record
            // free.
            byCard_.Remove(static_cast<unsigned>(stored.stamp), n);
            // The key as it was filed: the stored premises and calculation.
            if (stored.calculation != 0)
                byCalculation_.Remove(CalculationKey(stored), n);
            byDate_.Remove(Date(stored.date), n);
            byDate_.Insert(MLib::DTime(), n);
            byDue_.Remove(Date(stored.dueDate), n);
        } else {
            if (stored.stamp != rec_.stamp) {
                byCard_.Remove(static_cast<unsigned>(stored.stamp), n);
                byCard_.Insert(static_cast<unsigned>(rec_.stamp), n);
            }
            // Comparing whole keys also catches a change of premises alone: calculation 5 moved
            // from premises 1 to 2 goes from 16777221 to 33554437, though the calculation is the
            // same.
            const int32_t wasKey = stored.calculation != 0 ? CalculationKey(stored) : 0;
            const int32_t nowKey = rec_.calculation != 0 ? CalculationKey(rec_) : 0;
            if (stored.calculation != rec_.calculation || wasKey != nowKey) {
                if (stored.calculation != 0)
                    byCalculation_.Remove(wasKey, n);
                if (rec_.calculation != 0)
                    byCalculation_.Insert(nowKey, n);
            }
            if (stored.date != rec_.date) {
                byDate_.Remove(Date(stored.date), n);
                byDate_.Insert(Date(rec_.date), n);
            }
            if (stored.dueDate != rec_.dueDate) {
                byDue_.Remove(Date(stored.dueDate), n);
                byDue_.Insert(Date(rec_.dueDate), n);
            }
        }
        // Compares the stored debt with the new one and yields the balance change still to be
        // added. A blanked debt skips AddToBalance below, so what it had in the balance is left to
        // this call.
        change = debt_rules::Settle(kom_, {stored.partner, stored.kind, stored.amount, stored.paid},
                                    {rec_.partner, rec_.kind, rec_.amount, rec_.paid}, event);
    }

    file_.WriteRecord(&rec_, n);
    recNo_ = n;
    if (live && change != 0)
        kom_.AddToBalance(rec_.partner, change, rec_.kind);
    Journal().Add(static_cast<int16_t>(location_.GetCompany()), static_cast<int16_t>(rec_.premises), kTableId,
                  rec_.stamp, event);
    // The VAT items follow the debt: they are filed again under its record number, or deleted once
    // it is blank.
    if (live)
        popdv_.Rekey(n);
    else
        popdv_.DeleteDocument(n);
    locks.UnlockAll();
    return n;
}

void CDobZad::Delete() {
    // Reads the record again, so that edits not yet written do not reach the file with the
    // deletion.
    GoTo(recNo_);
    // A blank debt has no card entry or balance left to undo.
    if (recNo_ < 1 || rec_.partner == 0)
        return;
    rec_.partner = 0;
    // Write now sees a live stored record and a blank new one: it removes the keys, blanks the
    // card entry and frees the record.
    Write();
}

// The callback returns true to go on, also past an entry it skips, and false to stop. Record 0
// ends the walk as well.
void CDobZad::Walk(IndexFile<int>& index, int32_t from, const std::function<bool(const IndexEntry<int>&)>& more) {
    index.BeginWalk(from);
    while (auto e = index.NextEntry())
        if (e->record == 0 || !more(*e))
            break;
}

// Equal keys lie together in the index, so the first other key ends the search. The result is the
// shared cache: the next search of either sort overwrites it.
std::vector<CDobZad::CacheEntry>& CDobZad::FindByCalculation(int32_t calculation, int32_t premises) {
    cache_.clear();
    const int32_t key = PackByteHigh(premises, calculation);
    Walk(byCalculation_, key, [&](const IndexEntry<int>& e) {
        if (e.key != key)
            return false;
        DOBZAD d;
        RecordRules<DOBZAD>::SetEmpty(d);
        file_.ReadRecord(&d, e.record);
        if (d.partner != 0)
            cache_.push_back({d, e.record});
        return true;
    });
    return cache_;
}

std::vector<CDobZad::CacheEntry>& CDobZad::FindByDate(MLib::DTime from, MLib::DTime to, bool byDueDate) {
    cache_.clear();
    IndexFile<MLib::DTime>& index = byDueDate ? byDue_ : byDate_;
    index.BeginWalk(from);
    while (auto e = index.NextEntry()) {
        // Both ends belong to the range: of keys 10, 12 and 15, a search from 10 to 12 takes the
        // first two. Blank records met under date 0 are dropped by the partner test.
        if (e->record == 0 || e->key > to)
            break;
        DOBZAD d;
        RecordRules<DOBZAD>::SetEmpty(d);
        file_.ReadRecord(&d, e->record);
        if (d.partner != 0)
            cache_.push_back({d, e->record});
    }
    return cache_;
}

int CDobZad::UpdateCardLinks(ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(u"Zaduženja dobavljača");
    progress->SetText(u"Ažuriranje zaduženja dobavljača", false, false);
    LockSet locks;
    AddReadLocks(locks);
    double next = progress->SetRange(GetRecordCount());
    // From the lowest signed key: premises from 128 on give negative keys.
    Walk(byCalculation_, INT32_MIN, [&](const IndexEntry<int>& e) {
        DOBZAD d;
        RecordRules<DOBZAD>::SetEmpty(d);
        file_.ReadRecord(&d, e.record);
        if (d.partner == 0)
            return true;
        if (d.calculation != 0) {
            // The id stays 0 when the card record is outside the file, so a debt with a stamp then
            // counts as unlinked.
            KOMKART card{};
            if (d.cardRecord >= 1 && d.cardRecord <= kart_.GetRecordCount())
                kart_.FileRef().ReadRecord(&card, d.cardRecord);
            // If a debt with stamp 15 points at an entry with id 12, card record 0 makes Write add
            // an entry. That entry keeps id 15, since kart_ hands out a number just for id 0.
            if (card.id != d.stamp) {
                GoTo(e.record);
                rec_.cardRecord = 0;
                Write();
                // These kinds are reported by their calculation number, the others by their
                // invoice.
                const bool byCalculation = d.kind == 1 || d.kind == 2 || d.kind == 8;
                const std::string document =
                    byCalculation ? std::to_string(d.calculation) : sys::toUtf8(d.invoice.ToUtf16());
                progress->ReportError("Komit. šif: %d, zaduž: %s %s %s - priključeno je kartici komitenta.",
                                      d.partner, debt_rules::DateText(d.date).c_str(),
                                      sys::toUtf8(d.description.ToUtf16()).c_str(), document.c_str());
            }
        }
        // Records come in key order, not by rising number, so a step is made when one reaches the
        // limit last returned.
        if (e.record >= next)
            next = progress->Step();
        return true;
    });
    locks.UnlockAll();
    return 1;
}

int CDobZad::Reindex(ProgressWindow** progressSlot) {
    ::Reindex job(u"Zaduženja dobavljača", u"Reindeksiranje zaduženja dobavljača");
    // Blank records get a key in the date index alone. Without it the rebuilt index would list
    // none of them for reuse.
    job.Index(byCard_, CardIdKeys())
        .Index(byCalculation_, CalculationKeys())
        .Index(byDate_, DateKeys(false), {MLib::DTime()})
        .Index(byDue_, DateKeys(true));
    return job.Run(file_, IsBlankDebt, [this](LockSet& l) { AddWriteLocks(l); }, progressSlot);
}

// Joins the reports of the four indexes, each checked against keys worked out afresh from the
// records.
std::string CDobZad::CheckIndexes() {
    const int n = GetRecordCount();
    std::string out;
    out += byCard_.Check(n, KeysOfRecords<unsigned>(file_, IsBlankDebt, CardIdKeys())).Text();
    out += byCalculation_.Check(n, KeysOfRecords<int>(file_, IsBlankDebt, CalculationKeys())).Text();
    out += byDate_.Check(n, KeysOfRecords<MLib::DTime>(file_, IsBlankDebt, DateKeys(false), {MLib::DTime()})).Text();
    out += byDue_.Check(n, KeysOfRecords<MLib::DTime>(file_, IsBlankDebt, DateKeys(true))).Text();
    return out;
}

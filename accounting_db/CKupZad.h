#pragma once
// Customer debts: "KupZad.dat" (company folder, KUPZAD records) with five
// index files, 32-bit keys, only debts with a partner keyed:
//   "KupZadSt.idx"  card entry id, unsigned
//   "KupZadFa.idx"  invoices (-999): document + premises * 2^24
//   "KupZadKr.idx"  register debts (-998, 4, 5): the same packed key
//   "KupZadDa.idx"  date;  "KupZadVa.idx"  due date
// The premises of the packed key is kept in the debt's card entry. Every
// debt has a card entry, adds to its partner's totals and is journaled as
// table 8 under its card entry id; its VAT-return items are owner kind 2.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/CKomKart.h"
#include "accounting_db/CKomitent.h"
#include "accounting_db/KeylessRecords.h"
#include "accounting_db/KupZadRecord.h"
#include "accounting_db/CPopdv.h"
#include "foundation/recset/CMySet.h"

class ProgressWindow;

// What the two debt tables share.
namespace debt_rules {
// Kinds 7 and -995 turn the amount's sign, and the kind's sign picks the
// side; within one rule a change of amount is a difference, across rules
// the old amount is taken back and the new one added.
bool SameBalanceRule(int16_t a, int16_t b);
// "%d.%m.%Y" in local time.
std::string DateText(int32_t value);

struct Side {
    int32_t partner;
    int16_t kind;
    double amount;
    int16_t status;
};
// An existing debt changes from stored to now: the stored amount is taken
// back from its partner where the difference cannot be used; returns what
// the current partner is still to get. event: 8 for a deleted debt, else
// 0x10 partner, 0x20 amount and 0x40 status changed.
double Settle(CKomitent& partners, const Side& stored, const Side& now, int16_t& event);
}  // namespace debt_rules

class CKupZad : public CMySet {
public:
    static constexpr int16_t kTableId = 8;

    explicit CKupZad(const DataLocation& location);
    ~CKupZad() override;

    void* GetRecord() override { return &rec_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_.partner = 0; }
    // Kind -997, dated on the default document date, no VAT-return items.
    void Clear() override;
    void GoTo(int n) override;
    int Write() override { return Update(0, 0); }
    void Delete() override { DeleteRecord(recNo_); }
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // Under the write locks: every index, the VAT items' included (IndexFile::Mend).
    void MendIndexes();

    // The register debt (-998, 4, 5) of the document at the premises; the
    // record is cleared when there is none. Keys the back office left
    // behind are passed over.
    void FindDocument(int premises, int document);
    // The same debt looked for in the record file, from the end, for a
    // posting that broke off after the debt reached the file but before its
    // keys did: found, it gets the keys it lacks.
    void FindDocumentOnFile(int premises, int document, const MLib::MString<35>& text);
    void FindByCardEntry(int id);
    // Writes the debt with its card entry, keys, partner totals, journal
    // entry and VAT-return items; the record number. premises 0 keeps the
    // card entry's; code 0 keeps its code.
    int Update(int16_t code, int premises);
    // True when the debt is deleted afterwards.
    bool DeleteRecord(int n);

    int ListInvoiceDebts(int document, int premises);
    int ListByDate(int32_t from, int32_t to, bool byDueDate);
    int GetResult(int n) const;
    int AppendResult(int recNo);

    bool Reindex(ProgressWindow** progressSlot = nullptr);
    bool RemoveDuplicateReceiptDebts(ProgressWindow** progressSlot = nullptr);
    // Record number, amount, due date and payment reference in fixed
    // columns of a line of at least 80 units.
    void FormatLine(char16_t* line);
    // The five indexes against the record file; empty when clean.
    std::string CheckIndexes();
    // The last thing of AddWriteLocks: debts a killed writer left without
    // their keys are taken back, or completed once their card entry is on
    // disk with its key. An update writes the card entry back before the
    // partner's totals and both before the debt's keys, so a debt taken
    // back moved nothing; a posting's retry finds its debt again either way
    // (KeylessRecords).
    KeylessRecords::Outcome SettleKeylessRecords();
    // Debt r alone, settled the same way within an update that has not
    // written it: whether it stays (KeylessRecords::SettleRecord).
    bool SettleKeylessRecord(int r);
    // In an update that holds the card entries' locks with the debts' in one
    // round: the entry's key is written back before the debt's keys, so a
    // debt with its keys always has an entry a settle keeps.
    void CardKeyBeforeDebtKeys(LockSet& locks);

    KUPZAD& Record() { return rec_; }
    CKomKart& Cards() { return kart_; }
    CKomitent& Partners() { return kom_; }
    CPopdvLink& VatItems() { return popdv_; }

private:
    static bool IsRegisterKind(int16_t kind);
    IndexFile<int>* PackedIndexOf(int16_t kind);
    // The packed key of a debt whose kind files it in the index of kind's.
    RecordBytesKeysFn<int> PackedKeys(int16_t kind);
    // Premises of the card entry at record r when it is the debt's; else 0.
    int CardPremises(const KUPZAD& debt, int r, bool* matches = nullptr);
    // The indexes a live debt files its keys in, for settling what a dead
    // writer left, and whether its card entry names a debt found without keys.
    KeylessRecords Keys();
    KeylessRecords::NamedFn NamedByItsCard();

    KUPZAD rec_{};
    IndexFile<unsigned> byCard_;
    IndexFile<int> invoices_;
    IndexFile<int> register_;
    IndexFile<MLib::DTime> byDate_;
    IndexFile<MLib::DTime> byDue_;
    CKomKart kart_;
    CKomitent kom_;
    CPopdvLink popdv_;
    std::vector<int32_t> results_;
};

// "KupZad.dat" of the folder from 85 to 87 bytes: true when converted or
// nothing to do (missing, empty, already 87 bytes). On failure the folder
// is as it was, the warning was shown and the result is false.
bool ConvertCustomerDebtFile(const std::u16string& folder, ProgressWindow** progressSlot = nullptr);

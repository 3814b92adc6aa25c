#pragma once
// Partner cards: one entry per debt document in "KomKart.dat" (company
// folder), indexed by partner in "KomKart.idx" (key 0 = free entries).
//
// Header-mode record file, record size 20 (KOMKART), 4-byte header block:
//   header +0  int32  the last entry id given out (0 in a new file)
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "accounting_db/IndexFile.h"
#include "accounting_db/FreeRecords.h"
#include "accounting_db/KeylessRecords.h"
#include "accounting_db/KomRecords.h"
#include "foundation/recset/CMySet.h"

class CKomKart : public CMySet {
public:
    static constexpr int kHeaderSize = 4;

    explicit CKomKart(const DataLocation& location);
    ~CKomKart() override;

    void* GetRecord() override { return &rec_; }
    std::unique_ptr<unsigned char[]> NewRecord() override;
    std::unique_ptr<unsigned char[]> CopyRecord() override;
    bool IsEmptyRecord(const void* record) override;
    void MarkDeleted() override { rec_.partner = 0; }
    void Clear() override;
    // A new entry with id 0 takes the next id of the header. An entry written
    // with partner 0 is blank and free; the current entry is then cleared.
    int Write() override;
    int FindFreeRecNo() override;
    void AddReadLocks(LockSet& locks) override;
    void AddWriteLocks(LockSet& locks) override;
    // Under the write locks (IndexFile::Mend).
    void MendIndexes() { byPartner_.Mend(); }
    // The first thing each update of the cards does (AddWriteLocks): entries
    // a killed writer left without their key are taken back or completed
    // (KeylessRecords). Every debt update writes its card entry back before
    // the partner's totals, so an entry without its key moved none.
    KeylessRecords::Outcome SettleKeylessRecords();
    // Entry r alone, settled the same way within an update that has not
    // written it (KeylessRecords::SettleRecord).
    void SettleKeylessRecord(int r);
    // The index against the record file, as a reindexing would build it;
    // "" when they agree.
    std::string CheckIndexes();
    // Whether entry r is live, is the debt's own (partner, kind, id, debt
    // record) and is filed under its partner.
    bool NamesDebt(int r, const KOMKART& debt);

    // The partner's entries at positions 1..k by id (unsigned; equal ids in
    // index order); position 0 is a blank entry. Returns k.
    int ListCards(std::vector<KOMKART>& cards, int32_t partner);
    bool HasCards(int32_t partner);
    int32_t GetLastId();

    KOMKART& Entry() { return rec_; }
    IndexFile<int>& ByPartner() { return byPartner_; }

private:
    // The index a live entry files its key in, for settling what a dead
    // writer left.
    KeylessRecords Keys();

    IndexFile<int> byPartner_;
    FreeRecords freeRecords_;
    KOMKART rec_{};
};

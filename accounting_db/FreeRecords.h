#pragma once
// A table's free-record list: blank records filed under a marker key of one
// of its indexes, the lowest number reused first. A killed writer can leave
// a marker beside the live record it had just reused, a damaged file one
// naming a record past the file's end, and a live record may carry the
// marker as its own key (a debt dated 0); taking any of them would overwrite
// a live record or grow the file to that record. So a record is reused only
// when the settle that opened this update judged the list sound
// (KeylessRecords), and only a blank record the file counts, the first in
// the list before any entry past the end; else the new record is appended
// and the list left for the settle or the reindexing.
//
//   freeRecords_.Settled(SettleKeylessRecords());    // in AddWriteLocks
//   return freeRecords_.Take(byPartner_, 0, file_, IsBlankEntry);
#include <vector>

#include "accounting_db/KeylessRecords.h"

class FreeRecords {
public:
    // The verdict of a settle that ran; a later one of the same update,
    // which judges nothing, keeps it. A table without a settle never calls
    // this: only the records themselves are judged there.
    void Settled(const KeylessRecords::Outcome& settle) {
        if (settle.judged)
            usable_ = settle.sound;
    }

    // The record a new record goes to: the first blank one of the list,
    // taken off it, or the one after the last.
    template <class K>
    int Take(IndexFile<K>& index, const K& marker, MLib::MFileRef& records, const BlankRecordFn& isBlank) {
        const int count = records.GetRecordCount();
        if (!usable_)
            return count + 1;
        std::vector<char> record(static_cast<size_t>(records.File()->GetRecordSize()));
        index.BeginWalk(marker);
        while (const auto e = index.NextEntry()) {
            if (!IndexFile<K>::SameKey(e->key, marker) || e->record < 1 || e->record > count)
                break;
            records.ReadRecord(record.data(), e->record);
            if (isBlank(record.data())) {
                index.Remove(marker, e->record);
                return e->record;
            }
        }
        return count + 1;
    }

private:
    bool usable_ = true;
};

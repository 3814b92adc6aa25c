#include "accounting_db/KeylessRecords.h"

KeylessRecords::Outcome KeylessRecords::Settle(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                                               const std::function<void(char* record)>& makeBlank,
                                               const NamedFn& named) {
    Outcome outcome;
    const auto untouched = [](MLib::MFile& f) { return f.GetLockLevel() > 0 && !f.HoldsChanges(); };
    if (!records.IsOpen() || !untouched(*records.File()))
        return outcome;
    for (const auto& m : members_)
        if (!untouched(m->File()))
            return outcome;
    try {
        // Lookups must see every entry a killed write-back left reachable
        // only through the leaf chain.
        for (const auto& m : members_)
            m->MendPages();
        SettleMended(records, isBlank, makeBlank, named, outcome);
    } catch (const CorruptIndexError&) {
        // A damaged index: the update meets it and reports it, and a
        // reindexing is the repair.
    }
    return outcome;
}

void KeylessRecords::SettleMended(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                                  const std::function<void(char* record)>& makeBlank, const NamedFn& named,
                                  Outcome& outcome) {
    std::vector<char> bytes(static_cast<size_t>(records.File()->GetRecordSize()));
    enum class Verdict { Blank, Whole, Keyless, Partial };
    const auto judge = [&](int32_t r) {
        records.ReadRecord(bytes.data(), r);
        if (isBlank(bytes.data()))
            return Verdict::Blank;
        Standing all;
        for (const auto& m : members_) {
            const Standing s = m->StandingOf(bytes.data(), r);
            all.expected += s.expected;
            all.present += s.present;
            all.staleMarks += s.staleMarks;
        }
        if (all.expected == 0 || (all.present == all.expected && all.staleMarks == 0))
            return Verdict::Whole;
        if (all.present == 0 && !(named && named(bytes.data(), r)))
            return Verdict::Keyless;
        return Verdict::Partial;
    };
    const auto takeBack = [&](int32_t r) {
        makeBlank(bytes.data());
        records.WriteRecord(bytes.data(), r);
        for (const auto& m : members_)
            m->FileBlank(r);
        ++outcome.takenBack;
    };
    const auto complete = [&](int32_t r) {
        for (const auto& m : members_)
            m->Complete(bytes.data(), r);
        ++outcome.completed;
    };

    // Appended records: back from the end to the first whole one. Indexes
    // that list no live record at all were lost or replaced (or the file's
    // first update died): the reindexing mends those, where taking back
    // every record would lose the table.
    int32_t whole = records.GetRecordCount();
    while (whole >= 1 && judge(whole) != Verdict::Whole)
        --whole;
    for (int32_t r = whole >= 1 ? records.GetRecordCount() : 0; r > whole; --r) {
        const Verdict v = judge(r);
        if (v == Verdict::Partial) {
            complete(r);
        } else if (v == Verdict::Keyless && r == records.GetRecordCount()) {
            records.Truncate(r - 1);  // no index names it: the file is as before the append
            ++outcome.takenBack;
        } else if (v == Verdict::Keyless) {
            takeBack(r);
        }
    }

    // Reused free records, still at the head of a free-record list.
    std::vector<int32_t> reused;
    const auto blankAt = [&](int32_t r) {
        if (r > records.GetRecordCount())
            return true;
        records.ReadRecord(bytes.data(), r);
        return isBlank(bytes.data());
    };
    for (const auto& m : members_)
        m->FreeHead(blankAt, reused);
    std::sort(reused.begin(), reused.end());
    reused.erase(std::unique(reused.begin(), reused.end()), reused.end());
    for (int32_t r : reused) {
        const Verdict v = judge(r);
        if (v == Verdict::Partial)
            complete(r);
        else if (v == Verdict::Keyless)
            takeBack(r);
    }
}

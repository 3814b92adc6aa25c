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
    outcome.judged = true;
    try {
        // Lookups must see every entry a killed write-back left reachable
        // only through the leaf chain.
        for (const auto& m : members_)
            m->MendPages();
        SettleMended(records, isBlank, makeBlank, named, outcome);
        outcome.sound = true;
    } catch (const CorruptIndexError&) {
        // A damaged index or free list: nothing more is judged and no free
        // record reused; the update appends, meets the damage itself where it
        // reaches it, and a reindexing is the repair. Not thrown: the
        // reindexing takes the same locks.
    }
    return outcome;
}

KeylessRecords::Pass::Pass(KeylessRecords& of, MLib::MFileRef& records, const BlankRecordFn& isBlank,
                           const std::function<void(char* record)>& makeBlank, const NamedFn& named,
                           Outcome& outcome)
    : of_(of), records_(records), isBlank_(isBlank), makeBlank_(makeBlank), named_(named), outcome_(outcome),
      bytes_(static_cast<size_t>(records.File()->GetRecordSize())) {}

KeylessRecords::Verdict KeylessRecords::Pass::Judge(int32_t r) {
    records_.ReadRecord(bytes_.data(), r);
    if (isBlank_(bytes_.data()))
        return Verdict::Blank;
    Standing all;
    for (const auto& m : of_.members_) {
        const Standing s = m->StandingOf(bytes_.data(), r);
        all.expected += s.expected;
        all.present += s.present;
        all.staleMarks += s.staleMarks;
    }
    if (all.expected == 0 || (all.present == all.expected && all.staleMarks == 0))
        return Verdict::Whole;
    if (all.present == 0 && !(named_ && named_(bytes_.data(), r)))
        return Verdict::Keyless;
    return Verdict::Partial;
}

void KeylessRecords::Pass::Complete(int32_t r) {
    for (const auto& m : of_.members_)
        m->Complete(bytes_.data(), r);
    ++outcome_.completed;
}

void KeylessRecords::Pass::RequireSoundIndexes() {
    if (sound_)
        return;
    for (const auto& m : of_.members_)
        m->RequireSound(records_.GetRecordCount());
    sound_ = true;
}

void KeylessRecords::Pass::TakeBack(int32_t r) {
    RequireSoundIndexes();
    makeBlank_(bytes_.data());
    records_.WriteRecord(bytes_.data(), r);
    for (const auto& m : of_.members_)
        m->FileBlank(r);
    ++outcome_.takenBack;
}

void KeylessRecords::Pass::CutOff(int32_t r) {
    RequireSoundIndexes();
    // No index names it: the file goes back to before the append, with the
    // update, so that a crash never leaves a killed append half taken back.
    records_.CutWithUpdate(r - 1);
    ++outcome_.takenBack;
}

bool KeylessRecords::Pass::IsBlankAt(int32_t r) {
    records_.ReadRecord(bytes_.data(), r);
    return isBlank_(bytes_.data());
}

bool KeylessRecords::SettleRecord(MLib::MFileRef& records, int32_t r, const BlankRecordFn& isBlank,
                                  const std::function<void(char* record)>& makeBlank, const NamedFn& named) {
    for (const auto& m : members_)
        m->MendPages();
    Outcome outcome;
    Pass pass(*this, records, isBlank, makeBlank, named, outcome);
    switch (pass.Judge(r)) {
    case Verdict::Whole:
        return true;
    case Verdict::Partial:
        pass.Complete(r);
        return true;
    case Verdict::Keyless:
        pass.TakeBack(r);
        return false;
    case Verdict::Blank:
        return false;
    }
    return false;
}

void KeylessRecords::SettleMended(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                                  const std::function<void(char* record)>& makeBlank, const NamedFn& named,
                                  Outcome& outcome) {
    Pass pass(*this, records, isBlank, makeBlank, named, outcome);

    // Appended records: back from the end to the first whole one. Indexes
    // that list no live record at all were lost or replaced (or the file's
    // first update died): the reindexing mends those, where taking back
    // every record would lose the table.
    int32_t whole = records.GetRecordCount();
    while (whole >= 1 && pass.Judge(whole) != Verdict::Whole)
        --whole;
    for (int32_t r = whole >= 1 ? records.GetRecordCount() : 0; r > whole; --r) {
        const Verdict v = pass.Judge(r);
        if (v == Verdict::Partial)
            pass.Complete(r);
        else if (v == Verdict::Keyless && r == records.GetRecordCount())
            pass.CutOff(r);
        else if (v == Verdict::Keyless)
            pass.TakeBack(r);
    }

    // Reused free records, still at the head of a free-record list.
    std::vector<int32_t> reused;
    for (const auto& m : members_)
        m->FreeHead(records.GetRecordCount(), [&](int32_t r) { return pass.IsBlankAt(r); }, reused);
    std::sort(reused.begin(), reused.end());
    reused.erase(std::unique(reused.begin(), reused.end()), reused.end());
    for (int32_t r : reused) {
        const Verdict v = pass.Judge(r);
        if (v == Verdict::Partial)
            pass.Complete(r);
        else if (v == Verdict::Keyless)
            pass.TakeBack(r);
    }
}

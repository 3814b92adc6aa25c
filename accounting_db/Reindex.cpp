/*
 * Takes all indexes of a table through the same steps together, so the record file is read only
 * once however many there are. Each step finishes for every index before the next one starts.
 */
#include "accounting_db/Reindex.h"

int Reindex::Run(MLib::MFileRef& records, const BlankRecordFn& isBlank,
                 const std::function<void(LockSet&)>& addWriteLocks, ProgressWindow** progressSlot) {
    const ProgressDlgScope progress(progressSlot, true);
    progress->SetTitle(title_);
    progress->SetText(text_, false, false);
    for (auto& m : members_)
        m->Open();

    LockSet locks;
    addWriteLocks(locks);
    // Counted under the locks, so the loop bound and the progress range match the records the
    // trees are built from.
    const int n = records.GetRecordCount();
    for (auto& m : members_)
        m->Start();
    double next = progress->SetRange(n);

    std::vector<char> record(static_cast<size_t>(records.File()->GetRecordSize()));
    for (int r = 1; r <= n; ++r) {
        records.ReadRecord(record.data(), r);
        const bool blank = isBlank(record.data());
        for (auto& m : members_)
            m->Add(record.data(), r, blank);
        if (r >= next)
            next = progress->Step();
    }
    for (auto& m : members_)  // a full disk fails here, before any index is cut
        m->Reserve();
    for (auto& m : members_)
        m->Replace();
    for (auto& m : members_)
        m->Free();
    locks.UnlockAll();
    return 1;
}

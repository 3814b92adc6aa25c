#include "register_app/document/ReceiptSearch.h"

#include "accounting_db/CTrobRacFiles.h"
#include "foundation/mlib/MPath.h"
#include "foundation/mlib/LockSet.h"

namespace doc {

namespace {

// Receipts of the year before are kept in the register's database from
// this business year on.
constexpr int kFirstYearWithPrevious = 2023;

bool ReceiptFileExists(const DataLocation& location) {
    if (!location.FolderExists())
        return false;
    MLib::MPath path = location.GetCompanyFolder();
    path.AppendNumbered(CTrobHdrSet::kFileName, location.GetPremises());
    return MLib::MPath::Exists(path.Text());
}

}  // namespace

ReceiptSearch::ReceiptSearch(const DataLocation& current, int businessYear, const CRacFilter& filter)
    : year_(businessYear), filter_(filter), current_(std::make_unique<CTrobRacFiles>(current)) {
    if (businessYear >= kFirstYearWithPrevious) {
        const DataLocation before = current.PreviousYear();
        if (ReceiptFileExists(before))
            previous_ = std::make_unique<CTrobRacFiles>(before);
    }
}

ReceiptSearch::~ReceiptSearch() = default;

void ReceiptSearch::Search(int64_t now, int64_t date, int64_t defaultDate, std::u16string_view text) {
    SearchInput in;
    in.now = now;
    in.date = date;
    in.defaultDate = defaultDate;
    in.textEmpty = text.empty();
    in.businessYear = year_;
    in.previousExists = previous_ != nullptr;
    const SearchWindow w = PlanReceiptSearch(in);
    // Cleared together: rows left from the search before would point into
    // entries a failed walk has dropped.
    entries_.clear();
    times_.clear();
    rows_.clear();
    // As CTrobRacFiles::SearchByTime, the year before first, straight into
    // the entries and only the receipts the text is in. Room for every keyed
    // receipt is made first: grown by doubling, the entries would be copied
    // again and take twice the fresh memory, which a new dialog pays for in
    // page faults.
    struct Walk {
        CTrobRacFiles* files;
        int set;
        std::vector<int32_t> keyed;
    } walks[] = {{w.previousYear ? previous_.get() : nullptr, 1, {}}, {current_.get(), 0, {}}};
    LockSet locks;
    size_t keyed = 0;
    for (Walk& walk : walks)
        if (walk.files) {
            walk.files->AddReadLocks(locks);
            walk.files->KeyedInTime(w.from, w.to, walk.keyed);
            keyed += walk.keyed.size();
        }
    entries_.reserve(keyed);
    times_.reserve(keyed);
    for (const Walk& walk : walks)
        if (walk.files)
            walk.files->VisitHeaders(walk.keyed, [&](int n, const TROBHDR& h) {
                if (!filter_.Accepts(h) || !InvoiceHolds(h, text))
                    return;
                entries_.emplace_back(walk.set, n, h);
                const int64_t t = h.processorTime;  // by value: push_back would bind the packed field
                times_.push_back(t);
            });
    locks.UnlockAll();
    rows_ = NewestFirst(times_);
}

CTrobHdrSet& ReceiptSearch::Load(int row) {
    const FoundReceipt& f = Row(row);
    CTrobRacFiles& files = f.set == 1 ? *previous_ : *current_;
    LockSet locks;
    files.AddReadLocks(locks);
    files.Headers().GoTo(f.record);
    locks.UnlockAll();
    return files.Headers();
}

}  // namespace doc

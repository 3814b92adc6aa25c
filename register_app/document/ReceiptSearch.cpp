#include "register_app/document/ReceiptSearch.h"

#include "accounting_db/TrobRacFiles.h"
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

// As CTrobRacFiles::SearchByTime, straight into the entries, and only the
// receipts the text is in.
void Collect(CTrobRacFiles& files, int set, const SearchWindow& w, const CRacFilter& filter,
             std::u16string_view text, std::vector<FoundReceipt>& out, std::vector<int64_t>& times) {
    LockSet locks;
    files.AddReadLocks(locks);
    files.WalkTime(w.from, w.to, [&](int n, const TROBHDR& h) {
        if (!filter.Accepts(h) || !InvoiceHolds(h, text))
            return;
        out.emplace_back(set, n, h);
        const int64_t t = h.processorTime;  // by value: push_back would bind the packed field
        times.push_back(t);
    });
    locks.UnlockAll();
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
    if (w.previousYear)
        Collect(*previous_, 1, w, filter_, text, entries_, times_);
    Collect(*current_, 0, w, filter_, text, entries_, times_);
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

/*
 * Turns a year folder, company and premises into folder indexes and a premises record. Setters and
 * factories store their numbers first and then call Resolve, which derives the rest from them, so
 * a field changed without Resolve would leave the derived ones stale. Folder paths sit in one
 * table shared by the whole process and guarded by a mutex. The premises record comes from the
 * accounting context as it is at the time of the call, and a later change of context is not seen
 * until the next Resolve.
 */
#include "foundation/recset/DataLocation.h"

#include <deque>
#include <mutex>
#include <stdexcept>

#include "foundation/mlib/NumberedName.h"
#include "foundation/recset/AcctContext.h"
#include "foundation/recset/PremisesRecord.h"

namespace {

// Entries are never removed or changed: an index, and a reference to its
// path, stay valid for the whole run.
struct FolderTable {
    std::mutex mutex;
    // A deque keeps its elements in place when one is appended, so GetFolderAt can hand out
    // references that outlive the lock; a vector would move them.
    std::deque<MLib::MPath> folders;
};

FolderTable& Table() {
    static FolderTable t;
    return t;
}

// Reads the number at the start of a name: "2024a" gives 2024, "a2024" gives 0, and so does a
// number above INT32_MAX.
int LeadingDigits(std::u16string_view text) {
    long long v = 0;
    for (char16_t c : text) {
        if (c < u'0' || c > u'9')
            break;
        v = v * 10 + (c - u'0');
        if (v > INT32_MAX)
            return 0;
    }
    return static_cast<int>(v);
}

}  // namespace

int FindOrAddFolder(const std::u16string& path) {
    MLib::MPath normal(path);
    std::u16string text = normal.Text();
    // A path that is only the separator keeps it, or the root would turn into an empty text.
    if (text.size() > 1 && text.back() == MLib::MPath::kSeparator)
        text.pop_back();
    FolderTable& t = Table();
    // Search and append share one lock, so two threads cannot add the same folder twice.
    std::lock_guard lock(t.mutex);
    for (size_t i = 0; i < t.folders.size(); ++i)
        if (t.folders[i].Text() == text)
            return static_cast<int>(i);
    t.folders.emplace_back(text);
    return static_cast<int>(t.folders.size() - 1);
}

const MLib::MPath& GetFolderAt(int index) {
    FolderTable& t = Table();
    std::lock_guard lock(t.mutex);
    if (index < 0 || static_cast<size_t>(index) >= t.folders.size())
        throw std::out_of_range("folder index outside the folder table");
    return t.folders[static_cast<size_t>(index)];
}

int GetFolderCount() {
    FolderTable& t = Table();
    std::lock_guard lock(t.mutex);
    return static_cast<int>(t.folders.size());
}

DataLocation DataLocation::FromFolder(const std::u16string& yearFolder, int company, int premises) {
    DataLocation l;
    l.needsPremises_ = 1;
    l.company_ = company;
    l.premises_ = premises;
    l.Resolve(kYearFolder, yearFolder);
    return l;
}

DataLocation DataLocation::WithPremises(const DataLocation& from, int premises) {
    DataLocation l = from;
    l.premises_ = premises;
    l.Resolve(kPremises);
    return l;
}

DataLocation DataLocation::WithPremisesRecord(const DataLocation& from, const CObjekat& premises) {
    return WithPremises(from, premises.GetNumber());
}

DataLocation DataLocation::WithCompany(const DataLocation& from, int company, int premises) {
    DataLocation l = from;
    l.company_ = company;
    l.premises_ = premises;
    l.Resolve(kCompany);
    return l;
}

void DataLocation::SetFolder(const std::u16string& yearFolder) {
    company_ = 0;
    premises_ = 0;
    Resolve(kYearFolder, yearFolder);
}

void DataLocation::SetCompany(int company) {
    company_ = company;
    // Cleared before resolving, so the old premises number is not looked up in the new company.
    premises_ = 0;
    Resolve(kCompany);
}

void DataLocation::SetPremises(int premises) {
    premises_ = premises;
    Resolve(kPremises);
}

void DataLocation::SetNeedsPremises(int flag) {
    needsPremises_ = flag;
    Resolve(kPremises);
}

DataLocation DataLocation::PreviousYear() const {
    DataLocation l = *this;
    // Only needed to build the folder name: for 2024 the last part is replaced by one numbered
    // 2023, and Resolve then reads the year back from that name. Company and premises are carried
    // over and resolved again under the new folder.
    l.year_ = year_ - 1;
    MLib::MPath path = GetYearFolder();
    path.RemoveLast();
    path.AppendNumbered(u"XXXX", l.year_);
    l.Resolve(kYearFolder, path.Text());
    return l;
}

// Comparing indexes is enough for the folder, because equal normalized paths share one index.
bool DataLocation::IsSame(const DataLocation& other) const {
    return yearFolder_ == other.yearFolder_ && company_ == other.company_ && premises_ == other.premises_;
}

bool DataLocation::FolderExists() const {
    return MLib::MPath::Exists(companyFolder_ >= 0 ? GetCompanyFolder().Text() : GetYearFolder().Text());
}

void DataLocation::CreateFolder() const { GetCompanyFolder().CreateFolders(); }

void DataLocation::Resolve(int mode, const std::u16string& path) {
    // A change at one level makes the levels below it stale, so each case falls into the next: a
    // new year folder also rebuilds the company folder and the premises record, while new premises
    // leave both folders alone.
    switch (mode) {
        case kYearFolder: {
            yearFolder_ = FindOrAddFolder(path);
            const std::u16string& text = GetYearFolder().Text();
            const size_t slash = text.rfind(MLib::MPath::kSeparator);
            year_ = LeadingDigits(slash == std::u16string::npos ? std::u16string_view(text)
                                                                : std::u16string_view(text).substr(slash + 1));
            [[fallthrough]];
        }
        case kCompany:
            if (company_ <= 0) {
                // The index -1 makes GetCompanyFolder throw, and FolderExists takes it as the sign
                // to test the year folder instead.
                companyFolder_ = -1;
                premises_ = 0;
            } else {
                MLib::MPath folder = GetYearFolder();
                folder.AppendNumbered(u"XXX", company_);
                companyFolder_ = FindOrAddFolder(folder.Text());
            }
            [[fallthrough]];
        case kPremises: {
            const AcctContext* context = GetAcctContext();
            // The context is asked only about its own current company. With the needs-premises
            // flag set, premises 0 gives no record; without the flag, 0 is looked up like any
            // other number.
            if (!context || company_ <= 0 || company_ != context->GetCurrentCompany() ||
                (needsPremises_ && premises_ <= 0))
                premisesRecord_.reset();
            else
                premisesRecord_ = context->GetPremisesRecord(company_, premises_);
            break;
        }
        default:
            break;
    }
}

#include "accounting_db/CTrobHdrSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>

#include "accounting_db/RecordExtent.h"
#include "foundation/mlib/LockSet.h"
#include "foundation/mlib/NumberedName.h"
#include "foundation/recset/FreeRecord.h"

namespace {

constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
constexpr int16_t kNormal = 0;
constexpr int16_t kAdvance = 4;

int ReadCounter(MLib::MFileRef& file) {
    unsigned char block[CTrobHdrSet::kHeaderSize] = {};
    file.ReadHeader(block);
    int32_t counter;
    std::memcpy(&counter, block, sizeof counter);
    return counter;
}

// A consumer-card deposit: no goods, total 0, a card customer. It is never signed.
bool IsCardDeposit(const TROBHDR& h) {
    return h.total == 0 && h.lineCount == 0 && h.cardCustomer != 0;
}

// What an append's scan of a header file found, kept for the process.
struct ClaimScan {
    int headers;
    int lines;
    int64_t lastClaimed;
};
std::mutex claimScansMutex;
std::map<std::u16string, ClaimScan> claimScans;

}  // namespace

CTrobHdrSet::CTrobHdrSet(const std::u16string& folder, int registerNo)
    : CMySet(DataLocation(), &header_), lines_(folder, registerNo) {
    // The register's own receipts (buyer ids among them): its user's only.
    file_.Open(folder.c_str(), MLib::MakeNumberedName(kFileName, registerNo), sizeof(TROBHDR),
               kOpenFlags | MLib::MFile::kPrivate, kHeaderSize);
    Clear();
}

CTrobHdrSet::CTrobHdrSet(const DataLocation& location) : CMySet(location, &header_), lines_(location) {
    const std::u16string& folder = location.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), MLib::MakeNumberedName(kFileName, location.GetPremises()), sizeof(TROBHDR), kOpenFlags,
               kHeaderSize);
    Clear();
}

std::unique_ptr<unsigned char[]> CTrobHdrSet::NewRecord() {
    return std::make_unique<unsigned char[]>(sizeof(TROBHDR));  // zeroed
}

std::unique_ptr<unsigned char[]> CTrobHdrSet::CopyRecord() {
    auto copy = std::make_unique_for_overwrite<unsigned char[]>(sizeof(TROBHDR));
    std::memcpy(copy.get(), &header_, sizeof header_);
    return copy;
}

bool CTrobHdrSet::IsEmptyRecord(const void* record) {
    int64_t issued;
    std::memcpy(&issued, static_cast<const unsigned char*>(record) + offsetof(TROBHDR, issueTime), sizeof issued);
    return issued == 0;
}

void CTrobHdrSet::Clear() {
    std::memset(&header_, 0, sizeof header_);
    lines_.ClearLines();
    recNo_ = 0;
}

void CTrobHdrSet::GoTo(int n) {
    if (n <= 0) {
        Clear();
        return;
    }
    CMySet::GoTo(n);
    lines_.LoadLines(header_.firstLine, header_.lineCount);
}

void CTrobHdrSet::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    lines_.AddReadLocks(locks);
}

void CTrobHdrSet::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    lines_.AddWriteLocks(locks);
    // A header names its lines: they are counted and synced first, so a
    // crash between the two never leaves a counted header whose lines lie
    // past the line file's count, where the next receipt's lines would go.
    locks.WriteBackBefore(lines_.FileRef(), file_);
}

int CTrobHdrSet::Write() {
    LockSet locks;
    AddWriteLocks(locks);
    const int count = GetRecordCount();
    const int lineCount = static_cast<int>(lines_.Lines().size());
    int n = recNo_;
    int first;
    if (n <= 0) {
        n = free_record::AppendNo(file_, count);
        first = FreeLinesStart(n);
    } else {
        TROBHDR stored{};
        if (n <= count)
            file_.ReadRecord(&stored, n);
        if (n < count && lineCount > stored.lineCount)
            throw std::logic_error("a receipt that is not the last cannot take more lines");
        // A whole run stays where it is: the place after the receipt before
        // may hold another receipt's lines, moved there when this one's
        // were not whole.
        const bool keep = lineCount > 0 && stored.lineCount > 0 && RunWhole(stored, n);
        first = keep ? stored.firstLine : free_record::AppendNo(lines_.FileRef(), LinesEndUpTo(n - 1));
        // Lines that lie past the count, or under another receipt's, are
        // not this receipt's to write over.
        if (lineCount > 0 && ((n < count && !keep) || ClaimedByOther(first, lineCount, n)))
            first = FreeLinesStart(n);
    }
    header_.firstLine = first;
    header_.lineCount = lineCount;
    lines_.WriteLines(first);
    file_.WriteRecord(&header_, n);
    recNo_ = n;
    locks.UnlockAll();
    return n;
}

void CTrobHdrSet::WriteWithCounter(int counter) {
    LockSet locks;
    AddWriteLocks(locks);
    file_.WriteRecord(&header_, recNo_);
    unsigned char block[kHeaderSize];
    std::memcpy(block, &counter, sizeof block);
    file_.WriteHeader(block);
    locks.UnlockAll();
}

int CTrobHdrSet::WriteHeaderOnly() {
    return CMySet::Write();
}

void CTrobHdrSet::Delete() {
    const int r = recNo_;
    {
        LockSet locks;
        locks.AddWrite(file_);
        // Records up to the counter may be uploaded already: blank them, never cut them.
        DeleteCurrent(GetReceiptCounter());
        Clear();
        locks.UnlockAll();
    }
    const int c = GetRecordCount();
    if (c >= r)
        return;
    // Only ever a cut: a damaged header naming lines past the file's end
    // must not grow it with blank lines. A receipt left may hold a run
    // moved past the last one's.
    const int64_t end = std::max<int64_t>(LinesEndUpTo(c), LastClaimedLine(0));
    if (end < lines_.GetRecordCount())
        lines_.Truncate(static_cast<int>(end));
}

// The lines of receipts 1..k end after the run of the last of them that names
// one; a header written alone (first line 0) tells nothing about them. A run
// past the last record number is a damaged header: cause 14.
int CTrobHdrSet::LinesEndUpTo(int k) {
    for (; k >= 1; --k) {
        TROBHDR h;
        file_.ReadRecord(&h, k);
        if (h.firstLine >= 1) {
            const int64_t end = int64_t{h.firstLine} + h.lineCount - 1;
            if (end > INT32_MAX)
                throw MLib::MFileException(MLib::kEndOfFile, file_.File()->GetPath());
            return static_cast<int>(std::max<int64_t>(0, end));
        }
    }
    return 0;
}

int CTrobHdrSet::LinesStartAfter(int k) {
    const int count = GetRecordCount();
    for (++k; k <= count; ++k) {
        TROBHDR h;
        file_.ReadRecord(&h, k);
        if (h.firstLine >= 1 && h.lineCount > 0)
            return h.firstLine;
    }
    return 0;
}

template <class Run>
void CTrobHdrSet::EachOtherRun(int except, Run run, int from) {
    const int count = GetRecordCount();
    for (int k = from; k <= count; ++k) {
        if (k == except)
            continue;
        TROBHDR h;
        file_.ReadRecord(&h, k);
        if (h.firstLine >= 1 && h.lineCount > 0)
            run(int64_t{h.firstLine}, int64_t{h.firstLine} + h.lineCount - 1);
    }
}

int64_t CTrobHdrSet::LastClaimedLine(int except) {
    int64_t end = 0;
    EachOtherRun(except, [&end](int64_t, int64_t last) { end = std::max(end, last); });
    return end;
}

// Every writer counts a header's lines before the header, so a header
// rewritten in place names no line past the line file's count: once a file
// has been scanned, an append only needs the headers counted since. A file
// that has fewer headers or lines than at the scan was replaced or cut, and
// is scanned again.
int64_t CTrobHdrSet::LastClaimedLineForAppend() {
    const int count = GetRecordCount();
    const int lines = lines_.GetRecordCount();
    std::lock_guard lock(claimScansMutex);
    auto [it, first] = claimScans.try_emplace(file_.File()->GetPath(), ClaimScan{0, 0, 0});
    ClaimScan& scan = it->second;
    if (first || scan.headers > count || scan.lines > lines)
        scan = ClaimScan{0, 0, 0};
    EachOtherRun(0, [&scan](int64_t, int64_t last) { scan.lastClaimed = std::max(scan.lastClaimed, last); },
                 scan.headers + 1);
    scan.headers = count;
    scan.lines = lines;
    return scan.lastClaimed;
}

int CTrobHdrSet::FreeLinesStart(int except) {
    const int64_t claimed = except > GetRecordCount() ? LastClaimedLineForAppend() : LastClaimedLine(except);
    const int64_t end = std::max<int64_t>(lines_.GetRecordCount(), claimed);
    if (end >= INT32_MAX)
        throw MLib::MFileException(MLib::kEndOfFile, lines_.FileRef().File()->GetPath());
    return static_cast<int>(end) + 1;
}

bool CTrobHdrSet::ClaimedByOther(int first, int lineCount, int n) {
    const int64_t last = int64_t{first} + lineCount - 1;
    bool claimed = false;
    EachOtherRun(n, [&](int64_t from, int64_t to) { claimed |= from <= last && to >= first; });
    return claimed;
}

bool CTrobHdrSet::RunWhole(const TROBHDR& h, int n) {
    if (h.lineCount <= 0)
        return h.lineCount == 0;
    const int64_t end = int64_t{h.firstLine} + h.lineCount - 1;
    if (h.firstLine < 1 || end > lines_.GetRecordCount() || h.firstLine <= LinesEndUpTo(n - 1))
        return false;
    const int next = LinesStartAfter(n);
    return next == 0 || end < next;
}

bool CTrobHdrSet::LinesWhole(int n) {
    LockSet locks;
    AddReadLocks(locks);
    TROBHDR h;
    file_.ReadRecord(&h, n);
    const bool whole = RunWhole(h, n);
    locks.UnlockAll();
    return whole;
}

std::optional<std::vector<TROBROP>> CTrobHdrSet::LinesPastTheCount(int n) {
    // Outside an update: records past the count are read from the disk, as
    // a cache would not hold them.
    TROBHDR h;
    file_.ReadRecord(&h, n);
    const int counted = lines_.GetRecordCount();
    const int64_t end = int64_t{h.firstLine} + h.lineCount - 1;
    if (n != GetRecordCount() || h.lineCount <= 0 || h.firstLine != int64_t{counted} + 1 ||
        h.firstLine <= LinesEndUpTo(n - 1) || end > RecordsOnDisk(*lines_.FileRef().File()).value_or(0))
        return std::nullopt;
    std::vector<TROBROP> out(static_cast<size_t>(h.lineCount));
    for (int i = 0; i < h.lineCount; ++i)
        lines_.FileRef().ReadRecord(&out[static_cast<size_t>(i)], h.firstLine + i);
    return out;
}

void CTrobHdrSet::ClearAll() {
    file_.Truncate(0);
    lines_.TruncateAll();
}

void CTrobHdrSet::Hold() {
    held_ = header_;
    lines_.SaveHeldLines();
}

void CTrobHdrSet::RestoreHeld() {
    if (!held_)
        return;
    header_ = *held_;
    held_.reset();
    lines_.RestoreHeldLines();
}

void CTrobHdrSet::NegateAmounts() {
    header_.total = -header_.total;
    for (int i = 0; i < TROBHDR::kPayments; ++i)
        header_.payments[i] = -header_.payments[i];
    for (TROBROP& line : lines_.Lines())
        line.quantity = -line.quantity;
}

void CTrobHdrSet::SumPaymentsSince(double out[8], int64_t since) {
    for (int i = 0; i < TROBHDR::kPayments; ++i)
        out[i] = 0;
    LockSet locks;
    AddReadLocks(locks);
    const int count = GetRecordCount();
    for (int n = 1; n <= count; ++n) {
        TROBHDR h;
        file_.ReadRecord(&h, n);
        if (h.IsEmpty() || (h.kind != kNormal && h.kind != kAdvance))
            continue;
        // Marked unsigned, its time is the one of the receipt it refers to.
        if (h.sourceRecord == TROBHDR::kStoredUnsigned)
            continue;
        const int64_t when = IsCardDeposit(h) ? h.issueTime : h.processorTime;
        if (when == 0 || when < since)
            continue;
        if (h.total != 0)
            h.payments[1] -= h.SumPayments(true) - h.total;
        for (int i = 0; i < TROBHDR::kPayments; ++i)
            out[i] += h.payments[i];
    }
    locks.UnlockAll();
}

int CTrobHdrSet::GetReceiptCounter() {
    return ReadCounter(file_);
}

/*
 * Editing works on a copy: SelectLine copies a line of the vector into line_, the caller changes
 * it there, and StoreLine puts it back at the position recNo_ remembers, or appends it when that
 * is 0. A change not stored is lost at the next SelectLine, Clear or LoadLines. WriteLines writes
 * just the lines the vector has, so a receipt that became shorter leaves its old last records in
 * the file.
 */
#include "accounting_db/CTrobRopSet.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "accounting_db/RecordExtent.h"
#include "foundation/mlib/NumberedName.h"

namespace {

constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;

}  // namespace

CTrobRopSet::CTrobRopSet(const DataLocation& location) : CMySet(location, &line_) {
    const std::u16string& folder = location.GetCompanyFolder().Text();
    file_.Open(folder.c_str(), MLib::MakeNumberedName(kFileName, location.GetPremises()), sizeof(TROBROP), kOpenFlags,
               0);
    Clear();
}

CTrobRopSet::CTrobRopSet(const std::u16string& folder, int registerNo) : CMySet(DataLocation(), &line_) {
    file_.Open(folder.c_str(), MLib::MakeNumberedName(kFileName, registerNo), sizeof(TROBROP),
               kOpenFlags | MLib::MFile::kPrivate, 0);
    Clear();
}

// The base gets the address of this object's own line_; a pointer taken over from other would lead
// into the other set. The held lines start empty.
CTrobRopSet::CTrobRopSet(const CTrobRopSet& other)
    : CMySet(other.location_, &line_), line_(other.line_), lines_(other.lines_) {}

CTrobRopSet& CTrobRopSet::operator=(const CTrobRopSet& other) {
    if (this != &other) {
        line_ = other.line_;
        lines_ = other.lines_;
    }
    return *this;
}

std::unique_ptr<unsigned char[]> CTrobRopSet::NewRecord() {
    return std::make_unique<unsigned char[]>(sizeof(TROBROP));
}

std::unique_ptr<unsigned char[]> CTrobRopSet::CopyRecord() {
    auto copy = NewRecord();
    std::memcpy(copy.get(), &line_, sizeof line_);
    return copy;
}

// The record's first two bytes are taken as the deleted mark, and a value other than 0 counts as
// set. memcpy reads them without needing an aligned buffer.
bool CTrobRopSet::IsEmptyRecord(const void* record) {
    int16_t deleted;
    std::memcpy(&deleted, record, sizeof deleted);
    return deleted != 0;
}

void CTrobRopSet::Clear() {
    std::memset(&line_, 0, sizeof line_);
    recNo_ = 0;
}

void CTrobRopSet::SelectLine(int n) {
    if (n == 0) {
        Clear();
        return;
    }
    if (n < 0 || static_cast<size_t>(n) > lines_.size())
        throw std::out_of_range("receipt line outside the receipt");
    line_ = lines_[n - 1];
    recNo_ = n;
}

void CTrobRopSet::StoreLine(bool merge) {
    // Only a new line merges: storing a line of the vector again must not
    // add its quantity to itself.
    if (merge && recNo_ == 0) {
        for (size_t i = 0; i < lines_.size(); ++i) {
            TROBROP& at = lines_[i];
            if (at.goods == line_.goods && at.price == line_.price) {
                // With 2 pieces of some goods at 50 in the vector, a new line of 3 at 50 leaves
                // one line of 5. Only the quantity is taken over; the new line's other fields are
                // dropped.
                at.quantity += line_.quantity;
                line_ = at;
                recNo_ = static_cast<int>(i + 1);
                return;
            }
        }
    }
    if (recNo_ > 0 && static_cast<size_t>(recNo_) <= lines_.size()) {
        lines_[recNo_ - 1] = line_;
        return;
    }
    lines_.push_back(line_);
    recNo_ = static_cast<int>(lines_.size());
}

void CTrobRopSet::DeleteCurrentLine() {
    int n = recNo_;
    if (n <= 0 || static_cast<size_t>(n) > lines_.size())
        return;
    lines_.erase(lines_.begin() + (n - 1));
    if (static_cast<size_t>(n) > lines_.size())
        n -= 1;
    SelectLine(n);
}

void CTrobRopSet::ClearLines() {
    lines_.clear();
    Clear();
}

void CTrobRopSet::LoadLines(int first, int count) {
    const int n = GetRecordCount();
    const int64_t from = std::max<int64_t>(first, 1);
    // Worked in 64 bits because a damaged first or count could overflow an int. First 10, count 5
    // in a file of 12 records gives 10 to 12; count 0 gives an empty run.
    const int64_t to = std::min<int64_t>(int64_t{first} + count - 1, n);
    std::vector<TROBROP> loaded;
    if (to >= from) {
        // Both counts come from shared files another program may have
        // damaged: room for no more than the lines on the disk. A damaged
        // count then ends at the file's end with cause 14.
        const int64_t onDisk = RecordsOnDisk(*file_.File()).value_or(0);
        loaded.reserve(static_cast<size_t>(std::clamp<int64_t>(onDisk - from + 1, 0, to - from + 1)));
        for (int64_t i = from; i <= to; ++i) {
            TROBROP line{};  // a record cut short by the file's end reads as zeros past the cut
            file_.ReadRecord(&line, static_cast<int>(i));
            loaded.push_back(line);
        }
    }
    // Replaced only after every read succeeded, so a failing read leaves the previous lines in
    // place.
    lines_ = std::move(loaded);
    Clear();
}

void CTrobRopSet::WriteLines(int first) {
    if (int64_t{first} + static_cast<int64_t>(lines_.size()) - 1 > INT32_MAX)
        throw MLib::MFileException(MLib::kEndOfFile, file_.File()->GetPath());
    for (size_t i = 0; i < lines_.size(); ++i)
        file_.WriteRecord(&lines_[i], first + static_cast<int>(i));
}

// line_ and recNo_ still belong to the lines just dropped, so select a line again before storing
// one. Without a SaveHeldLines before it, this leaves no lines.
void CTrobRopSet::RestoreHeldLines() {
    lines_ = std::move(held_);
    held_.clear();
}

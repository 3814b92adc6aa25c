/*
 * Holds a document's turnover lines in memory and posts them as records of the premises' turnover
 * file, while CRobaSet::ApplyTurnover moves the stock. Two indexes lead back to the records,
 * rbIdx_ by goods key and stpIdx_ by turnover number, and they have to change together with the
 * file. The usual path is LoadLines, edits through WriteLine, DeleteLines or MoveLines, then
 * PostDocument, which takes back changed records and applies the new lines under one lock set.
 * Other methods mend the indexes, list an article's turnover and exchange lines with another
 * database folder.
 */
#include "accounting_db/CRop.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <functional>
#include <set>

#include "foundation/mlib/FileOps.h"
#include "foundation/mlib/NumberedName.h"

namespace {

constexpr int kSharedFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
constexpr int kExclusiveFlags = MLib::MFile::kHeaderMode;
// Stands in the kind of a staged line that equals its stored record. Post puts the document's kind
// back in its last loop.
constexpr int16_t kUnchangedMark = -1;

// Copies the bytes instead of casting the pointer, since a raw buffer need not be aligned for a
// ROP.
ROP AsRop(const char* bytes) {
    ROP r;
    std::memcpy(&r, bytes, sizeof r);
    return r;
}

// What each index files for a record, as a reindexing has it; a free
// record is filed under goods key 0 only.
bool IsFreeRecord(const char* r) { return AsRop(r).kind == 0; }
// Packed fields are copied out before push_back binds a reference to them.
void GoodsKeyOf(const char* r, std::vector<int>& keys) { keys.push_back(static_cast<int>(AsRop(r).goodsKey)); }
void NumberOf(const char* r, std::vector<unsigned>& keys) { keys.push_back(static_cast<unsigned>(AsRop(r).turnoverNo)); }

}  // namespace

TurnoverArticleError::TurnoverArticleError(int line, int article)
    : std::runtime_error("turnover line " + std::to_string(line) + " names article " + std::to_string(article) +
                         ", which cannot move stock"),
      line_(line),
      article_(article) {}

CRop::CRop(const DataLocation& location) : CMySetLot(location, &line_) {
    const char16_t* folder = location.GetCompanyFolder().Text().c_str();
    const int premises = location.GetPremises();
    // The header holds the last number issued, which the records are filed under.
    file_.Open(folder, MLib::MakeNumberedName(u"RopXX.dat", premises), sizeof(ROP),
               kSharedFlags | MLib::MFile::kCounterHeader, kHeaderSize);
    rbIdx_.Open(folder, MLib::MakeNumberedName(u"RopRbXX.idx", premises));
    stpIdx_.Open(folder, MLib::MakeNumberedName(u"RopStpXX.idx", premises));
}

// Answers one question, whether a goods key has any turnover, and opens only the goods key index
// for it. Use the other constructor for loading or posting lines.
CRop::CRop(const DataLocation& location, int goodsKey) : CMySetLot(location, &line_) {
    rbIdx_.Open(location.GetCompanyFolder().Text().c_str(),
                MLib::MakeNumberedName(u"RopRbXX.idx", location.GetPremises()));
    hasTurnover_ = rbIdx_.Find(goodsKey) != 0;
}

CRop::~CRop() = default;

// make_unique zero-fills the buffer, which gives a record of kind 0, a free one.
std::unique_ptr<unsigned char[]> CRop::NewRecord() { return std::make_unique<unsigned char[]>(sizeof(ROP)); }

std::unique_ptr<unsigned char[]> CRop::CopyRecord() {
    auto out = std::make_unique_for_overwrite<unsigned char[]>(sizeof(ROP));
    std::memcpy(out.get(), &line_, sizeof line_);
    return out;
}

void CRop::Clear() {
    line_ = ROP{};
    ClearRecNo();
}

void CRop::AddReadLocks(LockSet& locks) {
    CMySet::AddReadLocks(locks);
    locks.AddRead(rbIdx_.Handle());
    locks.AddRead(stpIdx_.Handle());
}

void CRop::AddWriteLocks(LockSet& locks) {
    CMySet::AddWriteLocks(locks);
    locks.AddWrite(rbIdx_.Handle());
    locks.AddWrite(stpIdx_.Handle());
    // Runs after the locks above are added, because settling may change the turnover file and both
    // indexes.
    freeRecords_.Settled(SettleKeylessRecords());
}

// A posting killed between the turnover file and its indexes leaves lines
// no turnover number finds; its retry posts them again under a number of
// its own, so they are taken back (or completed) before anything else.
KeylessRecords::Outcome CRop::SettleKeylessRecords() {
    KeylessRecords records;
    // Free records are listed under key 0 in the goods index and have no entry by turnover number,
    // so only the first index is given the extra key.
    records.Index<int>(rbIdx_, GoodsKeyOf, {0}).Index<unsigned>(stpIdx_, NumberOf);
    return records.Settle(file_, IsFreeRecord, [](char* r) {
        // Kind 0 is what makes a record free; it is written through memcpy because r is a raw
        // record buffer.
        const int16_t free = 0;
        std::memcpy(r + offsetof(ROP, kind), &free, sizeof free);
    });
}

std::string CRop::CheckIndexes() {
    const int n = GetRecordCount();
    // The expected keys are derived from the records themselves, with the same key functions that
    // settling uses.
    return rbIdx_.Check(n, KeysOfRecords<int>(file_, IsFreeRecord, GoodsKeyOf, {0})).Text() +
           stpIdx_.Check(n, KeysOfRecords<unsigned>(file_, IsFreeRecord, NumberOf)).Text();
}

void CRop::MendIndexes() {
    rbIdx_.Mend();
    stpIdx_.Mend();
}

int CRop::FindFreeRecNo() {
    // One past the end, the number of an appended record. Take giving this same number means the
    // free list is used up.
    const int n = GetRecordCount() + 1;
    if (freeSearch_) {
        const int free = freeRecords_.Take(rbIdx_, 0, file_, IsFreeRecord);
        if (free != n)
            return free;
        // Spares the remaining lines of this posting a search that would find nothing; Post
        // switches it on again for the next one.
        freeSearch_ = false;
    }
    return n;
}

// ---- the document's lines

void CRop::LoadLines(int32_t turnoverNo) {
    turnoverNo_ = static_cast<uint32_t>(turnoverNo);
    // A preset number belongs to one new document and must not pass to the document loaded now.
    presetTurnoverNo = 0;
    priceCng_.Reset(0);
    lines_.clear();
    lineCount_ = 0;
    if (turnoverNo_ != 0)
        LoadDocLines();
    GoToLine(0);
}

// Before the lines with the same number, so equal numbers keep index order
// reversed as stored; then numbered 1..count by place.
void CRop::InsertByLineNo(const ROP& r) {
    auto at = std::find_if(lines_.begin(), lines_.end(), [&](const ROP& l) { return l.lineNo >= r.lineNo; });
    lines_.insert(at, r);
    lineCount_ = static_cast<int>(lines_.size());
}

// Reads the lines through the number index and closes gaps and duplicates in their numbers: stored
// numbers 1, 1, 4 become 1, 2, 3.
void CRop::LoadDocLines() {
    for (int32_t r : RecordsUnder(turnoverNo_)) {
        ROP rec;
        file_.ReadRecord(&rec, r);
        InsertByLineNo(rec);
    }
    for (size_t i = 0; i < lines_.size(); ++i)
        lines_[i].lineNo = static_cast<int32_t>(i + 1);
}

int CRop::WriteLine(bool renumber) {
    if (renumber)
        line_.lineNo = 0;
    if (line_.lineNo <= 0)
        line_.lineNo = lineCount_ + 1;
    if (line_.lineNo > lineCount_) {
        lines_.resize(static_cast<size_t>(line_.lineNo));  // zero-filled
        lineCount_ = line_.lineNo;
    }
    lines_[static_cast<size_t>(line_.lineNo - 1)] = line_;
    return line_.lineNo;
}

void CRop::GoToLine(int n) {
    if (n <= 0 || n > lineCount_)
        Clear();
    else
        line_ = lines_[static_cast<size_t>(n - 1)];
    // The snapshot IsLineUnchanged compares with; any number outside 1..count gives an empty line
    // and an empty snapshot.
    saved_ = line_;
}

void CRop::ClearLines() {
    lineCount_ = 0;
    lines_.clear();
    GoToLine(0);
}

void CRop::DeleteLines(std::span<const int32_t> list) {
    if (list.empty())
        return;
    int removed = 0;
    size_t next = 0;
    for (int i = list[0]; i <= lineCount_; ++i) {
        if (next < list.size() && list[next] == i) {
            ++removed;
            ++next;
            continue;
        }
        ROP l = lines_[static_cast<size_t>(i - 1)];
        l.lineNo -= removed;
        lines_[static_cast<size_t>(i - 1 - removed)] = l;
        // The current line ends up as the last line that was kept behind the first deleted one.
        line_ = l;
    }
    lineCount_ -= removed;
    lines_.resize(static_cast<size_t>(lineCount_));
}

// Up runs from the front of the ascending list and down from its back, so a selected block moves
// as a whole: A B C D with 2 and 3 moved up becomes B C A D. The opposite order would move one
// line twice.
void CRop::MoveLines(std::span<const int32_t> list, bool up) {
    auto swapWith = [&](int i, int j) {
        // A swap past either end of the document is ignored.
        if (i < 1 || j < 1 || i > lineCount_ || j > lineCount_)
            return;
        std::swap(lines_[static_cast<size_t>(i - 1)], lines_[static_cast<size_t>(j - 1)]);
        lines_[static_cast<size_t>(i - 1)].lineNo = i;
        lines_[static_cast<size_t>(j - 1)].lineNo = j;
    };
    if (up)
        for (int32_t i : list)
            swapWith(i, i - 1);
    else
        for (auto it = list.rbegin(); it != list.rend(); ++it)
            swapWith(*it, *it + 1);
}

bool CRop::IsLineUnchanged() { return std::memcmp(&line_, &saved_, sizeof line_) == 0; }

// ---- posting

uint32_t CRop::GetLastTurnoverNo() {
    uint32_t n = 0;
    file_.ReadHeader(&n);
    return n;
}

void CRop::WriteHeader(uint32_t n) { file_.WriteHeader(&n); }

namespace {

// o can be filled even when the result is false, so use it only after true.
bool LivePremisesAndMaster(CRobaSet& goods, int n, ROBAOBJ& o) {
    CRobaSetObj& obj = goods.Obj();
    if (n < 1 || n > obj.GetRecordCount())
        return false;
    obj.ReadStored(o, n);
    if (o.deleted != 0)
        return false;
    CRobaSetMain& main = goods.Main();
    if (o.master < 1 || o.master > main.GetRecordCount())
        return false;
    ROBA m;
    // Reads the master's own stored record; only its deleted flag is needed, so nothing has to be
    // taken from a base.
    main.FileRef().ReadRecord(&m, o.master);
    return m.deleted == 0;
}

}  // namespace

// The stock of a package is its base's, one level down.
bool CanMoveStock(CRobaSet& goods, int n) {
    ROBAOBJ o;
    if (!LivePremisesAndMaster(goods, n, o))
        return false;
    ROBAOBJ base;
    return o.baseArticle == 0 || LivePremisesAndMaster(goods, o.baseArticle, base);
}

// The premises record that holds the stock: a package 12 with base 7 gives 7, and article 7 itself
// gives 7.
int StockKeyOf(CRobaSet& goods, int n) {
    ROBAREC rec;
    goods.ReadByPremises(rec, n);
    return rec.o.baseArticle != 0 ? rec.o.baseArticle : n;
}

// Finds live records of one document that lack an index entry and files them in both indexes.
// Records missing from the number index are sought in two ways, next to likely positions in the
// file and through the given goods keys. Returns true when an entry was added. It takes no locks
// itself, so it belongs inside a caller's write lock set.
bool CRop::MendDocumentKeys(uint32_t number, int docRecNo, const std::vector<int>& goodsKeys) {
    const auto ours = [&](const ROP& r) { return r.kind != 0 && r.turnoverNo == number && r.docRecNo == docRecNo; };
    std::vector<int32_t> byNumber = RecordsUnder(number);
    bool filed = false;
    // Reads the record into rec as a side effect, which the loop below relies on when it tests
    // ours(rec).
    const auto keyless = [&](int32_t r, ROP& rec) {
        file_.ReadRecord(&rec, r);
        return rec.kind != 0 && !stpIdx_.Holds(uint32_t{rec.turnoverNo}, r);
    };
    // Appended lines lie together, either at the end of the file or just before the first record
    // of the following number. If that number starts at record 104, the second walk goes back from
    // 103.
    std::vector<int32_t> ends = {GetRecordCount()};
    stpIdx_.BeginWalk(number + 1);
    if (const auto next = stpIdx_.NextEntry())
        ends.push_back(next->record - 1);
    for (int32_t end : ends) {
        ROP rec;
        // Each walk stops at the first free record or the first one that has its number entry, so
        // only an unbroken run of unfiled records is read.
        for (int32_t r = end; r >= 1 && keyless(r, rec); --r)
            if (ours(rec) && std::find(byNumber.begin(), byNumber.end(), r) == byNumber.end()) {
                stpIdx_.Insert(number, r);
                byNumber.push_back(r);
                filed = true;
            }
    }
    // Catches lines that reused freed records in the middle of the file, which the walks above do
    // not reach. The set drops repeated keys.
    for (int key : std::set<int>(goodsKeys.begin(), goodsKeys.end()))
        for (int32_t r : RecordsOfKey(key)) {
            if (std::find(byNumber.begin(), byNumber.end(), r) != byNumber.end())
                continue;
            ROP rec;
            file_.ReadRecord(&rec, r);
            if (ours(rec) && rec.goodsKey == key) {
                stpIdx_.Insert(number, r);
                byNumber.push_back(r);
                filed = true;
            }
        }
    for (int32_t r : byNumber) {
        ROP rec;
        file_.ReadRecord(&rec, r);
        if (!ours(rec))
            continue;
        const int key = rec.goodsKey;
        // The goods index is mended last, over all records now known by number, including those
        // just added.
        const std::vector<int32_t> withKey = RecordsOfKey(key);
        if (std::find(withKey.begin(), withKey.end(), r) == withKey.end()) {
            rbIdx_.Insert(key, r);
            filed = true;
        }
        // Key 0 lists the records FindFreeRecNo may hand out, and a live line does not belong
        // there.
        rbIdx_.Remove(0, r);
    }
    return filed;
}

uint32_t CRop::PostDocument(int docRecNo, MLib::DTime docDate, int16_t kind, CRobaSet& goods) {
    // A failed posting writes nothing (its lock set drops what it changed),
    // so its number and lines go back to what they were: a new document keeps
    // no number that the file's header does not hold.
    const uint32_t number = turnoverNo_;
    const std::vector<ROP> lines = lines_;
    try {
        return Post(docRecNo, docDate, kind, goods);
    } catch (...) {
        turnoverNo_ = number;
        // Also drops the unchanged marks that Post may have set in the lines.
        lines_ = lines;
        lineCount_ = static_cast<int>(lines_.size());
        freeSearch_ = false;
        throw;
    }
}

// Works in passes: match the staged lines with their records, check the articles, take back what
// changed, then apply and write the rest. The check comes before the first write, and taking back
// comes before applying, so a changed line's old effect is gone when its new one is added.
uint32_t CRop::Post(int docRecNo, MLib::DTime docDate, int16_t kind, CRobaSet& goods) {
    freeSearch_ = true;
    LockSet locks;
    AddWriteLocks(locks);
    goods.AddWriteLocks(locks);

    uint32_t n = turnoverNo_;
    const bool isNew = n == 0;
    const int32_t date = docDate.GetValue();
    int unused = 0;
    // The stored records are compared with their lines first: a line equal
    // to its record is marked and neither checked nor applied, so an
    // unchanged document reads no goods record.
    std::vector<std::pair<int32_t, ROP>> takeBack;
    if (!isNew) {
        for (int32_t r : RecordsUnder(n)) {
            ROP stored;
            file_.ReadRecord(&stored, r);
            const bool keepKind = (stored.kind == 4 && kind == -1000) || (stored.kind == -1000 && kind == 4);
            if (stored.lineNo >= 1 && stored.lineNo <= lineCount_) {
                ROP& t = lines_[static_cast<size_t>(stored.lineNo - 1)];
                // A line already matched cannot match a second record with the same line number;
                // that record is taken back.
                if (t.kind != kUnchangedMark) {
                    ROP probe = t;
                    // A receipt moved between stock-moving and not (4 and
                    // -1000) keeps its record, whatever kind the line was
                    // staged with.
                    probe.kind = keepKind ? stored.kind : kind;
                    // These fields are set by posting, not by editing the line, so they are filled
                    // in before the byte comparison. The goods key comes from the record for the
                    // same reason.
                    probe.turnoverNo = n;
                    probe.docRecNo = docRecNo;
                    probe.date = date;
                    probe.goodsKey = stored.goodsKey;
                    if (std::memcmp(&probe, &stored, sizeof probe) == 0) {
                        t = probe;
                        t.kind = kUnchangedMark;
                        continue;
                    }
                }
            }
            takeBack.emplace_back(r, stored);
        }
    }
    // Every line to be applied must name an article that can move stock;
    // otherwise nothing is written at all.
    for (int i = 1; i <= lineCount_; ++i) {
        const ROP& t = lines_[static_cast<size_t>(i - 1)];
        if (t.kind != kUnchangedMark && !CanMoveStock(goods, t.article))
            throw TurnoverArticleError(i, t.article);
    }
    if (!isNew) {
        for (auto& [r, stored] : takeBack) {
            // An article gone since the record was posted moves nothing back;
            // the record is freed so the document can still change.
            if (CanMoveStock(goods, stored.article))
                goods.ApplyTurnover(*this, stored, false, false, unused);
            const int32_t key = stored.goodsKey;
            // Turns the record into a free one: kind 0 in the file, key 0 in the goods index, no
            // entry by number. The lines written below can then reuse it.
            stored.kind = 0;
            file_.WriteRecord(&stored, r);
            rbIdx_.Remove(key, r);
            rbIdx_.Insert(0, r);
            stpIdx_.Remove(n, r);
        }
    } else {
        // The number is taken in the header before any record names it, and
        // a preset number never lowers the header.
        n = presetTurnoverNo != 0 ? presetTurnoverNo : GetLastTurnoverNo() + 1;
        // With 120 in the header a new document gets 121 and stores it; a preset 90 is used as it
        // is and the header keeps 120.
        if (n > GetLastTurnoverNo())
            WriteHeader(n);
        turnoverNo_ = n;
    }

    priceCng_.Reset(static_cast<size_t>(lineCount_));
    for (int i = 1; i <= lineCount_; ++i) {
        int changed = 0;
        ROP t = lines_[static_cast<size_t>(i - 1)];
        const int16_t remembered = t.kind;
        // Replaces the unchanged mark too. A kept record of kind 4 or -1000 is not rewritten, so
        // its kind in the file can differ from the staged line's.
        t.kind = kind;
        if (remembered != kUnchangedMark) {
            t.lineNo = i;
            t.turnoverNo = n;
            t.docRecNo = docRecNo;
            t.date = date;
            // Gives the record that holds the stock, which for a package is its base, so base and
            // package lines are filed under one goods key.
            t.goodsKey = goods.ApplyTurnover(*this, t, true, isNew, changed);
            const int r = FindFreeRecNo();
            file_.WriteRecord(&t, r);
            rbIdx_.Insert(int{t.goodsKey}, r);
            stpIdx_.Insert(n, r);
        }
        lines_[static_cast<size_t>(i - 1)] = t;
        // Added for unchanged lines as well, as 0, so that the entries stay in step with the line
        // numbers.
        priceCng_.Add(changed);
    }
    // Outside a posting, FindFreeRecNo appends without searching the free list.
    freeSearch_ = false;
    locks.UnlockAll();
    return n;
}

void CRop::ChangeTurnoverNo(uint32_t newNo) {
    LockSet locks;
    AddWriteLocks(locks);
    // Only the number index changes, as the goods keys stay the same. turnoverNo_, the staged
    // lines and the file header keep their values.
    for (int32_t r : RecordsUnder(turnoverNo_)) {
        ROP rec;
        file_.ReadRecord(&rec, r);
        rec.turnoverNo = newNo;
        file_.WriteRecord(&rec, r);
        stpIdx_.Remove(turnoverNo_, r);
        stpIdx_.Insert(newNo, r);
    }
    locks.UnlockAll();
}

// A key's records lie spread over the file, one per document that moved
// it: read by record number, a block of the update's cache at a time.
int CRop::LoadGoodsTurnover(std::vector<ROP>& list, int goodsKey, bool byTurnoverNo) {
    const std::vector<int32_t> walked = RecordsOfKey(goodsKey);
    // Equal keys are mostly in record order already (appended records).
    const bool inOrder = std::adjacent_find(walked.begin(), walked.end(), std::greater_equal<>()) == walked.end();
    // ReadRecords gets ascending numbers without duplicates; a list already in that order is used
    // as it is.
    std::vector<int> numbers = walked;
    if (!inOrder) {
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    }
    std::vector<ROP> read(numbers.size());
    file_.ReadRecords(numbers, read.data());
    if (inOrder) {
        list = std::move(read);
    } else {
        list.clear();
        list.reserve(walked.size());
        // Each record is looked up by its place in the sorted numbers: for a walk of 9, 4, 7 the
        // numbers are 4, 7, 9 and the list takes positions 2, 0, 1.
        for (int record : walked)  // index order, which equal keys keep below
            list.push_back(read[static_cast<size_t>(std::lower_bound(numbers.begin(), numbers.end(), record) -
                                                    numbers.begin())]);
    }
    // Drops free records and lines with a negative kind such as -1000, which do not move stock.
    std::erase_if(list, [](const ROP& r) { return r.kind <= 0; });
    if (byTurnoverNo)
        std::stable_sort(list.begin(), list.end(), [](const ROP& a, const ROP& b) { return a.turnoverNo < b.turnoverNo; });
    else
        std::stable_sort(list.begin(), list.end(), [](const ROP& a, const ROP& b) { return a.date < b.date; });
    return static_cast<int>(list.size());
}

// Merges the key's turnover into list, which must already be sorted by date, and returns the size
// of the whole list, not of the part added.
int CRop::LoadGoodsTurnoverConverted(std::vector<ROP>& list, CRobaSet& goods, int goodsKey) {
    std::vector<ROP> own;
    LoadGoodsTurnover(own, goodsKey, false);
    for (ROP r : own) {
        // The goods key is the base article, so a line naming another article was entered in
        // packages and is converted with that article's package count.
        if (r.article != goodsKey) {
            ROBAREC rec;
            goods.ReadByPremises(rec, r.article);
            r.ToBaseUnits(rec.m.packageCount);
        }
        // upper_bound places a line after those of the same date, which keeps the order the lines
        // were loaded in.
        auto at = std::upper_bound(list.begin(), list.end(), r, [](const ROP& a, const ROP& b) { return a.date < b.date; });
        list.insert(at, r);
    }
    return static_cast<int>(list.size());
}

// ---- another database folder

void CRop::OpenOtherFiles(const std::u16string& folder, LockSet& locks) {
    const int premises = location_.GetPremises();
    otherFolder_ = folder;
    otherDat_.Open(folder.c_str(), MLib::MakeNumberedName(u"RopXX.dat", premises), sizeof(ROP), kExclusiveFlags,
                   kHeaderSize);
    // The other folder has a single index, by turnover number; goods keys are not indexed there.
    otherIdx_.Open(folder.c_str(), MLib::MakeNumberedName(u"RopXX.idx", premises), IndexFile<unsigned>::kExclusiveFlags);
    locks.AddRead(otherDat_);
    locks.AddRead(otherIdx_.Handle());
}

void CRop::CloseOtherFiles() {
    if (!otherDat_.IsOpen())
        return;
    // The count and the paths are read before closing, because they come from the open files. An
    // empty pair is deleted so that opening alone leaves nothing behind.
    const int count = otherDat_.GetRecordCount();
    const std::u16string datPath = otherDat_.File()->GetPath();
    const std::u16string idxPath = otherIdx_.Path();
    otherDat_.Close();
    otherIdx_.Close();
    if (count == 0) {
        MLib::DeletePath(datPath);
        MLib::DeletePath(idxPath);
    }
}

// Replaces the staged lines with those stored under the number in the other folder. Unlike
// LoadDocLines it keeps the stored line numbers, and turnoverNo_ is not touched.
int CRop::LoadLinesFromOther(uint32_t turnoverNo) {
    lines_.clear();
    lineCount_ = 0;
    for (int32_t r : otherIdx_.RecordsOf(turnoverNo)) {
        ROP rec;
        otherDat_.ReadRecord(&rec, r);
        InsertByLineNo(rec);
    }
    return lineCount_;
}

// Each line is filed under the turnover number it carries itself, so the lines should be loaded or
// posted before they are appended.
void CRop::AppendLinesToOther() {
    for (int i = 1; i <= lineCount_; ++i) {
        const ROP& l = lines_[static_cast<size_t>(i - 1)];
        const int r = otherDat_.GetRecordCount() + 1;
        otherDat_.WriteRecord(&l, r);
        otherIdx_.Insert(unsigned{l.turnoverNo}, r);
    }
}

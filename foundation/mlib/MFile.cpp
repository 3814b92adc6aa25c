#include "foundation/mlib/MFile.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <exception>
#include <map>
#include <tuple>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MFileJournal.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

sys::FileIo& io() { return sys::currentFileIo(); }

constexpr int64_t kFileLimit = int64_t{1} << 32;

}  // namespace

MFile::~MFile() {
    try {
        Close();
    } catch (...) {
        // A destructor cannot report; Close has closed the file anyway.
    }
}

void MFile::Open(const char16_t* folder, std::u16string_view name, int recordSize, int flags,
                 int headerSize) {
    MPath path = folder ? MPath(folder) : GetDataFolder();
    path.AddTrailingSeparator();
    path.Append(name);
    OpenPath(path.Text(), recordSize, flags, headerSize);
}

void MFile::OpenPath(const std::u16string& path, int recordSize, int flags, int headerSize) {
    OpenAs(path, recordSize, flags, headerSize,
           (flags & kPrivate) ? sys::OpenMode::OpenOrCreatePrivate : sys::OpenMode::OpenOrCreate);
}

void MFile::OpenAs(const std::u16string& path, int recordSize, int flags, int headerSize,
                   sys::OpenMode mode) {
    // Close clears the temporary mark: only CreateTemp sets it, on a closed object.
    if (open_)
        Close();
    path_ = path;
    if (recordSize < 1 || headerSize < 0) {
        temporary_ = false;
        Fail(kRecordSizeMismatch);
    }
    recordSize_ = recordSize;
    headerMode_ = (flags & kHeaderMode) != 0;
    counterHeader_ = headerMode_ && (flags & kCounterHeader) != 0;
    headerSize_ = givenHeaderSize_ = headerMode_ ? headerSize : 0;
    shared_ = (flags & kShared) != 0 && !temporary_;
    writeThrough_ = shared_;
    prefixDirty_ = dataWritten_ = false;
    count_ = 0;
    position_ = 0;

    journalPrivate_ = mode == sys::OpenMode::OpenOrCreatePrivate;

    const std::string native = sys::toUtf8(path);
    try {
        Retrying([&] { return OpenOnce(native, mode); }, kSharingViolation);
    } catch (...) {
        ResetState();
        throw;
    }
    open_ = true;
    try {
        // An exclusive file is ours alone from here; a shared one is mended
        // at its first lock.
        if (!shared_ && !temporary_)
            RecoverAlone();
        LoadLayout();
        if (writeThrough_)
            Flush();
    } catch (...) {
        CloseHandle(temporary_);
        ResetState();
        throw;
    }
}

int MFile::OpenOnce(const std::string& path, sys::OpenMode mode) {
    int fd = -1;
    const bool mayCreate = !temporary_ && (mode == sys::OpenMode::OpenOrCreate ||
                                           mode == sys::OpenMode::OpenOrCreatePrivate);
    lastOpenError_ = io().open(path, mayCreate ? sys::OpenMode::OpenExisting : mode, fd);
    if (mayCreate && lastOpenError_ == ENOENT) {
        // Made anew: whatever left the folder before (the file this one
        // replaces, its indexes) is gone on the disk first, so a crash never
        // finds old files beside the new one.
        if (const int e = io().syncFolder(FolderOf(path)); e && e != ENOENT)
            return sys::fileCauseOf(e, sys::FileOp::Sync);
        lastOpenError_ = io().open(path, mode, fd);
    }
    if (lastOpenError_)
        return sys::fileCauseOf(lastOpenError_, sys::FileOp::Open);
    const int e = sys::takeShareLock(io(), fd, shared_ ? sys::ShareMode::Shared : sys::ShareMode::Exclusive);
    if (e) {
        io().close(fd);
        return sys::isLockConflict(e) ? kSharingViolation : sys::fileCauseOf(e, sys::FileOp::Lock);
    }
    fd_ = fd;
    return 0;
}

void MFile::LoadLayout() {
    const int64_t length = Length();
    if (!headerMode_) {
        count_ = static_cast<int32_t>(std::min<int64_t>(length / recordSize_, INT32_MAX));
        return;
    }
    if (length > 0 && !OnlyAnUnfinishedLayout(length)) {
        ReadPrefix();
        return;
    }
    if (shared_) {
        CreateSharedLayout();
        return;
    }
    WriteEmptyLayout();
}

// Two registers may open a missing shared file at one moment, and both find
// it empty. Only the one that still finds it empty under a lock on its first
// byte (which every update lock covers) writes the prefix; the other reads
// it, so neither resets a count the other has already advanced. A journal
// found there is an earlier file's, and is set aside.
void MFile::CreateSharedLayout() {
    WhileLocked(1, [this] {
        if (const int64_t length = Length(); length > 0 && !OnlyAnUnfinishedLayout(length)) {
            ReadPrefix();
        } else {
            RecoverJournal();
            WriteEmptyLayout();
            Flush();
            SyncFolder();
        }
    });
}

// A new file gets its header block before its prefix: a process killed in
// between leaves zeros no longer than the layout, which is made again rather
// than refused at every later open.
bool MFile::OnlyAnUnfinishedLayout(int64_t length) {
    if (length > kPrefixSize + int64_t{givenHeaderSize_})
        return false;
    std::vector<char> bytes(static_cast<size_t>(length));
    position_ = 0;
    if (ReadChecked(bytes.data(), bytes.size()) != bytes.size())
        return false;
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return c == 0; });
}

// A file made here reaches the disk only once its folder is synced too:
// until then a power cut takes it away with every record synced into it.
void MFile::SyncFolder() {
    if (const int e = io().syncFolder(FolderOf(sys::toUtf8(path_))))
        Fail(sys::fileCauseOf(e, sys::FileOp::Sync));
}

std::string MFile::FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

void MFile::WriteEmptyLayout() {
    if (headerSize_ > 0) {
        const std::vector<char> zeros(static_cast<size_t>(headerSize_), 0);
        position_ = kPrefixSize;
        WriteChecked(zeros.data(), zeros.size());
        dataWritten_ = true;
    }
    prefixDirty_ = true;  // written at once when shared, at the latest at close otherwise
}

int MFile::Delete(const std::u16string& path) {
    const std::string native = sys::toUtf8(path);
    const int e = io().remove(native);
    if (e == 0 || e == ENOENT)
        RemoveJournalOf(native);
    return e;
}

// The file's name leaves the disk before its journal's: a journal gone
// beside a name a cut kept would tell the other files of the file's last
// update that it never began. Where the folder cannot be synced, the journal
// stays, for a file made anew to set aside.
void MFile::RemoveJournalOf(const std::string& native) noexcept {
    const std::string journal = native + ".jnl";
    int fd = -1;
    if (io().open(journal, sys::OpenMode::OpenExisting, fd) != 0)
        return;
    io().close(fd);
    if (io().syncFolder(FolderOf(native)) == 0)
        io().remove(journal);
}

void MFile::DeleteTogether(const std::vector<std::u16string>& paths) {
    for (size_t i = 0; i < paths.size(); ++i) {
        if (i > 0 && i + 1 == paths.size())
            if (const int e = io().syncFolder(FolderOf(sys::toUtf8(paths[i]))))
                throw MFileException(sys::fileCauseOf(e, sys::FileOp::Sync), paths[i]);
        if (const int e = Delete(paths[i]); e != 0 && e != ENOENT)
            throw MFileException(sys::fileCauseOf(e, sys::FileOp::Delete), paths[i]);
    }
}

int MFile::Close(bool deleteFile) {
    if (!open_)
        return 0;
    std::exception_ptr failure;
    auto attempt = [&failure](auto step) {
        try {
            step();
        } catch (...) {
            if (!failure)
                failure = std::current_exception();
        }
    };
    if (cacheLevel_ > 0)
        attempt([this] { cacheLevel_ = 1; EndCache(); });
    attempt([this] { Flush(); });
    if (lockLevel_ > 0)
        attempt([this] { lockLevel_ = 1; Unlock(); });

    if (journalFd_ >= 0)
        io().close(journalFd_);
    journalFd_ = -1;
    const int e = io().close(fd_);
    fd_ = -1;
    const std::u16string path = path_;
    if (deleteFile || temporary_)
        ::unlink(sys::toUtf8(path).c_str());
    if (deleteFile && !temporary_)
        RemoveJournalOf(sys::toUtf8(path));
    ResetState();
    if (failure)
        std::rethrow_exception(failure);
    if (e)
        throw FileError(sys::fileCauseOf(e, sys::FileOp::Close), path);
    return 1;
}

void MFile::CloseHandle(bool deleteFile) noexcept {
    if (journalFd_ >= 0)
        io().close(journalFd_);
    journalFd_ = -1;
    if (fd_ >= 0)
        io().close(fd_);
    fd_ = -1;
    if (deleteFile)
        ::unlink(sys::toUtf8(path_).c_str());
}

void MFile::ResetState() {
    open_ = temporary_ = false;
    headerMode_ = shared_ = writeThrough_ = dataWritten_ = prefixDirty_ = counterHeader_ = false;
    cacheLevel_ = lockLevel_ = momentLocks_ = readingTogether_ = 0;
    readLocked_ = false;
    readLockedLength_ = 0;
    abandoned_ = growthWritten_ = cutAfterWriteBack_ = false;
    lockedLength_ = 0;
    count_ = writtenCount_ = recordSize_ = headerSize_ = givenHeaderSize_ = 0;
    position_ = 0;
    DropCache();
    perBlock_ = 0;
    journal_ = JournalState::None;
    journalPrivate_ = false;
    journalDurable_ = writingBack_ = journalNamed_ = journalKept_ = journalOfSet_ = false;
    headSequence_ = durableSequence_ = std::nullopt;
}

void MFile::RequireOpen() const {
    if (!open_)
        Fail(kInvalidFile);
}

void MFile::Fail(int cause) const { throw MFileException(cause, path_); }

int64_t MFile::Length() const {
    int64_t length = 0;
    if (const int e = io().size(fd_, length))
        Fail(sys::fileCauseOf(e, sys::FileOp::Other));
    return length;
}

int64_t MFile::RecordsIn(int64_t length) const {
    const int64_t base = RecordOffset(1);
    return length > base ? (length - base) / recordSize_ : 0;
}

int64_t MFile::RecordOffset(int64_t n) const {
    const int64_t base = headerMode_ ? kPrefixSize + int64_t{headerSize_} : 0;
    return base + (n - 1) * recordSize_;
}

int MFile::HeaderBytes() const { return std::min(headerSize_, givenHeaderSize_); }

void MFile::CheckWithinLimit(int64_t offset, int64_t n) const {
    if (offset + n > kFileLimit)
        Fail(kEndOfFile);
}

size_t MFile::ReadChecked(void* buffer, size_t n) {
    if (n == 0)
        return 0;
    CheckWithinLimit(position_, static_cast<int64_t>(n));
    size_t done = 0;
    // Outside the lock, what an update rewrites in place is trusted only
    // when its journal was empty before the read and no journal came after:
    // a dead writer's is completed first, a live one's waited for.
    // Reads that stand together have the journal looked at around them all.
    Retrying([&] {
        journal::Head head;
        const bool checksJournal = ProbesAccess() && readingTogether_ == 0;
        if (ProbesAccess()) {
            bool conflict = false;
            if (const int e = sys::probeAccess(io(), fd_, false, position_, static_cast<int64_t>(n), conflict))
                return sys::fileCauseOf(e, sys::FileOp::Lock);
            if (conflict)
                return static_cast<int>(kLockViolation);
        }
        if (checksJournal)
            head = SettledJournalHead();
        if (const int e = io().pread(fd_, buffer, n, position_, done))
            return sys::fileCauseOf(e, sys::FileOp::Read);
        if (checksJournal && JournalMoved(head))
            return static_cast<int>(kLockViolation);
        return done == 0 ? static_cast<int>(kEndOfFile) : 0;
    }, kLockViolation);
    position_ += static_cast<int64_t>(done);
    return done;
}

void MFile::RetryingTogether(const std::function<void()>& reads) {
    std::exception_ptr failure;
    Retrying([&] {
        const journal::Head head = SettledJournalHead();
        failure = nullptr;
        ++readingTogether_;
        try {
            reads();
        } catch (...) {
            failure = std::current_exception();
        }
        --readingTogether_;
        return JournalMoved(head) ? static_cast<int>(kLockViolation) : 0;
    }, kLockViolation);
    if (failure)
        std::rethrow_exception(failure);
}

void MFile::WriteChecked(const void* buffer, size_t n) {
    if (n == 0)
        return;
    CheckWithinLimit(position_, static_cast<int64_t>(n));
    if (!writingBack_) {
        const int64_t inPlaceFrom = headerMode_ ? kPrefixSize : 0;
        const int64_t countedEnd = RecordOffset(int64_t{headerMode_ ? writtenCount_ : count_} + 1);
        SettleJournalBeforeChange(position_ >= inPlaceFrom && position_ < countedEnd);
    }
    if (ProbesAccess()) {
        bool conflict = false;
        if (const int e = sys::probeAccess(io(), fd_, true, position_, static_cast<int64_t>(n), conflict))
            Fail(sys::fileCauseOf(e, sys::FileOp::Lock));
        if (conflict)
            Fail(kLockViolation);
    }
    size_t done = 0;
    if (const int e = io().pwrite(fd_, buffer, n, position_, done))
        Fail(sys::fileCauseOf(e, sys::FileOp::Write));
    position_ += static_cast<int64_t>(n);
}

void MFile::SeekRecord(int n) {
    if (n < 0)
        Fail(kBadSeek);
    position_ = n == 0 ? 0 : RecordOffset(n);
}

void MFile::ReadPrefix() {
    char prefix[kPrefixSize] = {};
    position_ = 0;
    ReadChecked(prefix, sizeof prefix);
    const int32_t count = GetInt32LE(prefix), recordSize = GetInt32LE(prefix + 4), headerSize = GetInt32LE(prefix + 8);
    // A record size other than ours would overrun the callers' record buffers.
    if (count < 0 || headerSize < 0 || recordSize != recordSize_ ||
        kPrefixSize + int64_t{headerSize} > kFileLimit)
        Fail(kRecordSizeMismatch);
    count_ = writtenCount_ = count;
    headerSize_ = headerSize;
}

std::array<char, MFile::kPrefixSize> MFile::PrefixBytes() const {
    std::array<char, kPrefixSize> prefix;
    PutInt32LE(prefix.data(), count_);
    PutInt32LE(prefix.data() + 4, recordSize_);
    PutInt32LE(prefix.data() + 8, headerSize_);
    return prefix;
}

void MFile::WritePrefix() {
    const auto prefix = PrefixBytes();
    position_ = 0;
    WriteChecked(prefix.data(), prefix.size());
    writtenCount_ = count_;
    dataWritten_ = true;
}

// The header block, and the count when it changed, in one write.
void MFile::WriteCounterHeader() {
    std::vector<char> start(kPrefixSize + headerCopy_.size());
    const auto prefix = PrefixBytes();
    std::memcpy(start.data(), prefix.data(), prefix.size());
    if (!headerCopy_.empty())
        std::memcpy(start.data() + kPrefixSize, headerCopy_.data(), headerCopy_.size());
    const size_t from = prefixDirty_ ? 0 : kPrefixSize;
    position_ = static_cast<int64_t>(from);
    WriteChecked(start.data() + from, start.size() - from);
    if (prefixDirty_)
        writtenCount_ = count_;
    dataWritten_ = true;
    prefixDirty_ = headerCopyDirty_ = false;
}

bool MFile::RaisesCount() const { return headerMode_ && prefixDirty_ && count_ > writtenCount_ && dataWritten_; }

// A count written with no journal of this update behind it: the last
// update's journal, emptied unsynced (by us or by another process since our
// last look), could come back after a power cut, find the count at its old
// value again and roll its own forward over it. Its emptying goes to the
// disk first, in the round that syncs what the count names.
bool MFile::CountMeetsEmptiedJournal() const {
    return headerMode_ && prefixDirty_ && count_ != writtenCount_ && journal_ == JournalState::None &&
           journalFd_ >= 0 && (!journalDurable_ || ProbesAccess());
}

void MFile::SyncBeforeCount() {
    const bool raises = RaisesCount(), journal = CountMeetsEmptiedJournal();
    if (raises || journal)
        SyncWritten(raises ? std::vector<MFile*>{this} : std::vector<MFile*>{},
                    journal ? std::vector<MFile*>{this} : std::vector<MFile*>{});
}

void MFile::SyncBeforeCounts(const std::vector<MFile*>& files) {
    std::vector<MFile*> journaled;
    for (MFile* file : files)
        if (file->WriteJournal())
            journaled.push_back(file);
    SyncRaised(files, journaled);
}

void MFile::SyncBeforeCounts(const std::vector<std::vector<MFile*>>& rounds) {
    struct Pending {
        MFile* file;
        size_t round;
        std::vector<journal::Change> changes;  // the prefix first, where the file has one
        bool own = false;                      // changes besides the prefix
        bool rewrites = false;                 // any change that is no change is left out
    };
    std::vector<Pending> all;
    for (size_t i = 0; i < rounds.size(); ++i)
        for (MFile* file : rounds[i]) {
            Pending p{file, i, {}};
            p.own = file->JournalChanges(p.changes, true);
            p.rewrites = std::any_of(p.changes.begin(), p.changes.end(),
                                     [](const journal::Change& c) { return c.before != c.after; });
            all.push_back(std::move(p));
        }
    // The first round that rewrites anything witnesses for the update, when
    // the update rewrites in more than one round (the files of one round
    // stand alone), each can name the others from its folder and the
    // witnesses stay small. Each witness gets a journal of the update, whose
    // sequence the others name with the one it replaces.
    std::vector<const Pending*> rewriting;
    for (const Pending& p : all)
        if (p.rewrites)
            rewriting.push_back(&p);
    bool witnessing = rewriting.size() >= 2 && rewriting.front()->round != rewriting.back()->round;
    const size_t first = witnessing ? rewriting.front()->round : 0;
    const auto witnessed = [first](const Pending* p) { return p->rewrites && p->round == first; };
    std::map<const Pending*, std::pair<uint64_t, uint64_t>> sequences;  // before, of the update
    // A file of that round also names the set's later files, without
    // changes (they witness nothing): its recovery completes them
    // (CompleteWitnesses), so that its own later updates never leave them
    // a witness that moved on.
    const auto witnessesOf = [&](const Pending* of) {
        std::vector<journal::Witness> witnesses;
        for (const Pending* p : rewriting) {
            if (p == of || !(witnessed(p) || witnessed(of)))
                continue;
            journal::Witness w{journal::WitnessName(sys::toUtf8(of->file->path_), sys::toUtf8(p->file->path_)), {}};
            for (const journal::Change& c : p->changes)
                if (c.before != c.after && witnessed(p))
                    w.changes.push_back(c);
            if (const auto it = sequences.find(p); it != sequences.end()) {
                w.sequenced = true;
                std::tie(w.sequenceBefore, w.sequence) = it->second;
            }
            witnesses.push_back(std::move(w));
        }
        return witnesses;
    };
    for (const Pending* p : rewriting) {
        if (!witnessing)
            break;
        for (const journal::Witness& w : witnessesOf(p))
            witnessing = witnessing && !w.name.empty();
        witnessing = witnessing && journal::WitnessSize(witnessesOf(p)) + 16 * rewriting.size() <= journal::kWitnessBytes;
    }
    if (witnessing)
        for (const Pending* p : rewriting) {
            const uint64_t before = p->file->JournalSequence();
            sequences[p] = {before, journal::NextSequence(before)};
        }
    std::vector<MFile*> files, journaled;
    for (Pending& p : all) {
        files.push_back(p.file);
        const std::vector<journal::Witness> witnesses =
            witnessing && p.rewrites ? witnessesOf(&p) : std::vector<journal::Witness>{};
        const auto own = sequences.find(&p);
        if (p.own || !witnesses.empty() || own != sequences.end()) {
            p.file->WriteJournal(p.changes, witnesses,
                                 own != sequences.end() ? own->second.second
                                                        : journal::NextSequence(p.file->JournalSequence()));
            journaled.push_back(p.file);
            // The evidence the set's later files go by stays until they are written.
            p.file->journalKept_ = witnessing && witnessed(&p);
            p.file->journalOfSet_ = !witnesses.empty();
        }
    }
    SyncRaised(files, journaled);
}

// A file whose journal is in the round is synced in it too: the journal's
// old images come from the page cache, which may hold what a killed writer
// never synced. Once the round returns the disk holds them, so a later cut
// leaves each change old or new, never older.
void MFile::SyncRaised(const std::vector<MFile*>& files, const std::vector<MFile*>& journaled) {
    std::vector<MFile*> written, journals = journaled;
    for (MFile* file : files) {
        const bool own = std::find(journaled.begin(), journaled.end(), file) != journaled.end();
        if (file->RaisesCount() || own)
            written.push_back(file);
        if (!own && file->CountMeetsEmptiedJournal())
            journals.push_back(file);
    }
    SyncWritten(written, journals);
}

void MFile::Flush() {
    RequireOpen();
    SyncBeforeCount();
    if (prefixDirty_) {
        WritePrefix();
        prefixDirty_ = false;
    }
    if (dataWritten_)
        SyncWritten({this});
}

void MFile::SyncTogether(const std::vector<MFile*>& files) {
    for (MFile* file : files)
        file->RequireOpen();
    SyncRaised(files, {});
    std::vector<MFile*> pending;
    for (MFile* file : files) {
        if (file->prefixDirty_) {
            file->WritePrefix();
            file->prefixDirty_ = false;
        }
        if (file->dataWritten_)
            pending.push_back(file);
    }
    SyncWritten(pending);
}

void MFile::SyncStored(const std::vector<MFile*>& files) {
    for (MFile* file : files)
        file->RequireOpen();
    SyncWritten(files);
}

// One file alone, several in one round of the file seam, the journals
// written for them last. A file the disk did not take stays marked, so a
// later flush tries again and a failed flush is not taken as done; the
// first failure in list order is thrown. A file whose in-place changes
// are durable now empties its journal (unsynced: a journal that comes back
// finds its changes whole and leaves them).
void MFile::SyncWritten(const std::vector<MFile*>& files, const std::vector<MFile*>& journals) {
    if (files.empty() && journals.empty())
        return;
    std::vector<int> fds, errors;
    for (const MFile* file : files)
        fds.push_back(file->fd_);
    for (const MFile* file : journals)
        fds.push_back(file->journalFd_);
    if (fds.size() == 1)
        errors = {io().sync(fds.front())};
    else
        io().syncAll(fds, errors);
    errors.resize(fds.size(), EIO);
    const MFile* failed = nullptr;
    int error = 0;
    for (size_t i = 0; i < fds.size(); ++i) {
        MFile* file = i < files.size() ? files[i] : journals[i - files.size()];
        if (errors[i] == 0) {
            if (i >= files.size()) {
                // This update's journal, or an emptied one made durable.
                if (file->journal_ == JournalState::Written)
                    file->journal_ = JournalState::Synced;
                file->JournalSynced();
                continue;
            }
            file->dataWritten_ = false;
            if (file->journal_ == JournalState::Applied && !file->journalKept_)
                file->ClearJournal(journal::Outcome::Forward);
            if (file->cutAfterWriteBack_ && file->cacheLevel_ == 0 && !file->prefixDirty_ &&
                file->journal_ == JournalState::None)
                file->CutAfterWriteBack();
        } else if (!failed) {
            failed = file;
            error = errors[i];
        }
    }
    if (failed)
        failed->Fail(sys::fileCauseOf(error, sys::FileOp::Sync));
}

void MFile::ReleaseKeptJournal() noexcept {
    journalOfSet_ = false;
    if (!journalKept_)
        return;
    journalKept_ = false;
    if (dataWritten_ || journal_ != JournalState::Applied)
        return;  // its own round did not get through: as that round left it
    ClearJournal(journal::Outcome::Forward);
    if (cutAfterWriteBack_ && cacheLevel_ == 0 && !prefixDirty_)
        CutAfterWriteBack();
}

void MFile::SetWriteThrough(bool on) {
    if (temporary_)
        return;
    writeThrough_ = on;
    if (on)
        Flush();
}

int MFile::GetRecordCount() {
    if (open_ && writeThrough_)
        RereadCount();
    return count_;
}

void MFile::RereadCount() {
    if (headerMode_)
        ReadPrefix();
    else
        count_ = static_cast<int32_t>(std::min<int64_t>(Length() / recordSize_, INT32_MAX));
}

void MFile::ReadRecord(void* buffer, int n) {
    if (n < 1)
        Fail(kReadRecordBelowOne);
    RequireOpen();
    CheckWithinLimit(RecordOffset(n), recordSize_);
    if (cacheLevel_ > 0) {
        ReadCached(buffer, n);
        return;
    }
    SeekRecord(n);
    ReadChecked(buffer, static_cast<size_t>(recordSize_));
}

void MFile::WriteRecord(const void* buffer, int n) {
    if (n < 1)
        Fail(kWriteRecordBelowOne);
    RequireOpen();
    CheckWithinLimit(RecordOffset(n), recordSize_);
    if (cacheLevel_ > 0) {
        WriteCached(buffer, n);
    } else {
        SeekRecord(n);
        WriteChecked(buffer, static_cast<size_t>(recordSize_));
    }
    if (n > GetRecordCount()) {
        count_ = n;
        if (headerMode_)
            prefixDirty_ = true;
    }
    dataWritten_ = true;
    if (writeThrough_)
        Flush();
}

void MFile::ReadHeader(void* buffer) {
    RequireOpen();
    const int n = HeaderBytes();
    if (n == 0)
        return;
    if (cacheLevel_ > 0) {
        std::memcpy(buffer, headerCopy_.data(), static_cast<size_t>(n));
        return;
    }
    position_ = kPrefixSize;
    ReadChecked(buffer, static_cast<size_t>(n));
}

void MFile::WriteHeader(const void* buffer) {
    RequireOpen();
    const int n = HeaderBytes();
    if (n == 0)
        return;
    if (cacheLevel_ > 0) {
        std::memcpy(headerCopy_.data(), buffer, static_cast<size_t>(n));
        headerCopyDirty_ = true;
        return;
    }
    position_ = kPrefixSize;
    WriteChecked(buffer, static_cast<size_t>(n));
    dataWritten_ = true;
    if (writeThrough_)
        Flush();
}

void MFile::ReserveRecords(int count) {
    RequireOpen();
    if (count > 0)
        Reserve(RecordOffset(1), int64_t{count} * recordSize_);
}

void MFile::Reserve(int64_t offset, int64_t length) {
    CheckWithinLimit(offset, length);
    const int e = io().reserve(fd_, offset, length);
    if (e && e != EOPNOTSUPP)
        Fail(sys::fileCauseOf(e, sys::FileOp::Write));
}

void MFile::Truncate(int n) {
    RequireOpen();
    if (n < 0)
        Fail(kBadSeek);
    if (cacheLevel_ > 0 && lockLevel_ > 0 && headerMode_ &&
        (n != count_ || cutAfterWriteBack_ || count_ != storedCount_)) {
        // Cut at once, it would reach the disk before the update's refill
        // and its other files (the indexes): a crash in between would keep
        // the file short under them. An emptied journal goes first, as for
        // a cut at once: it must not come back over the new count. A
        // truncation upward goes with the update too, and so does every one
        // after a cut: at once, the disk would move inside the update and
        // could show records cut before (a cut's own truncation of the
        // file is not synced). So does one to the count the update appended
        // to: at once, it would store that count ahead of the records it
        // names. One to the stored count stays at once: it cuts only bytes
        // past that count (a killed writer's), nothing of the update.
        SettleJournalBeforeChange(true);
        if (n < count_)
            CutWithUpdate(n);
        else
            GrowWithUpdate(n);
        return;
    }
    const int64_t length = RecordOffset(int64_t{n} + 1);
    CheckWithinLimit(length, 0);
    SettleJournalBeforeChange(true);
    // The stored count shrinks before the file does, so that a failure in
    // between never leaves it naming records that were cut away; and it is
    // on the disk first, as a disk may take a truncation before a write
    // made ahead of it.
    if (headerMode_ && n < RecordsIn(Length())) {
        const int32_t before = count_;
        count_ = n;
        try {
            WritePrefix();
            SyncWritten({this});
        } catch (...) {
            count_ = before;
            throw;
        }
        TrimBlock(n);
    }
    if (const int e = io().truncate(fd_, length))
        throw FileError(sys::fileCauseOf(e, sys::FileOp::Truncate), path_);
    count_ = n;
    if (headerMode_)
        prefixDirty_ = true;
    TrimBlock(n);
    Flush();
}

void MFile::CutWithUpdate(int n) {
    RequireOpen();
    if (n < 0)
        Fail(kBadSeek);
    if (cacheLevel_ == 0 || lockLevel_ == 0 || !headerMode_) {
        Truncate(n);  // no update to join
        return;
    }
    if (n >= count_)
        return;
    // The stored count stays: records up to it that the update writes again
    // are changes in place, journaled, not growth written ahead of the count.
    count_ = n;
    prefixDirty_ = true;
    TrimBlock(n, true);
    cutAfterWriteBack_ = true;
}

// Records count + 1 .. n as zeros, as a truncation upward leaves them,
// written with the update: those the update cut stay cut.
void MFile::GrowWithUpdate(int n) {
    const std::vector<char> zeros(static_cast<size_t>(recordSize_), '\0');
    for (int r = count_ + 1; r <= n; ++r)
        WriteRecord(zeros.data(), r);
}

// The update's count and changes are durable: what lies past the count is
// no one's. A cut that fails leaves only bytes nobody reads.
void MFile::CutAfterWriteBack() noexcept {
    cutAfterWriteBack_ = false;
    const int64_t length = RecordOffset(int64_t{count_} + 1);
    int64_t now = 0;
    if (io().size(fd_, now) == 0 && now > length)
        io().truncate(fd_, length);
}

}  // namespace MLib

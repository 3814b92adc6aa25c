#pragma once
// A file of fixed-size records numbered from 1.
//
// Header mode (flag kHeaderMode); integers 32-bit signed little-endian:
//   +0   record count (stored, never derived from the length)
//   +4   record size
//   +8   header size (may be 0)
//   +12  header block, header size bytes, owned by the table using the file
//   +12 + header size + (n - 1) * record size: record n
// Plain mode: record n at (n - 1) * record size; count = length / record size.
//
// A record file ends before 4 GB: the byte at 2^32 is the share sentinel
// (platform/sys/share_lock.h). Shared files (kShared) stay open to other
// processes and are written through outside updates; others, and temporary
// files, are exclusive. Inside an update a file is locked over its length
// and read and written through a cache of 32 KB blocks (MFileCache.cpp).
// What an update rewrites in place is first put in a journal beside the
// file, "<name>.jnl", so that an update a crash left part done is completed
// at the next lock, or by the next reader outside it (MFileJournal.h).
#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <list>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "foundation/mlib/MFileException.h"

namespace sys { enum class OpenMode; }

namespace MLib {
namespace journal {
struct Head;
struct Change;
struct Witness;
enum class Outcome;
}  // namespace journal

// Seeds the C random generator with the current time.
void SeedRandom();

class MFile {
public:
    // kPrivate: a file the open creates is its owner's only (0600), for the
    // register's own files; the accounting database's stay open to the other
    // programs on the share. It does not tell files apart in the registry.
    // kCounterHeader: the header block holds a counter that records take
    // their numbers from; an update writes it with the count, before any
    // record, so a kill never leaves a counted record numbered past it.
    enum OpenFlag : int { kHeaderMode = 1, kShared = 2, kPrivate = 4, kCounterHeader = 8 };
    static constexpr int kPrefixSize = 12;
    static constexpr int kBlockSize = 32768;
    // At most this many clean blocks (16 MB) of one file stay in memory
    // during an update; the least recently used one makes room for the next.
    // Dirty blocks are held until the update ends.
    static constexpr int kMaxCachedBlocks = 512;

    MFile() = default;
    virtual ~MFile();
    MFile(const MFile&) = delete;
    MFile& operator=(const MFile&) = delete;

    // folder null: the program's data folder.
    void Open(const char16_t* folder, std::u16string_view name, int recordSize, int flags = 0,
              int headerSize = 0);
    void OpenPath(const std::u16string& path, int recordSize, int flags = 0, int headerSize = 0);
    // A fresh "Sc%04d.tmp" in the private temporary folder, deleted by Close.
    void CreateTemp(int recordSize, int flags = 0, int headerSize = 0);
    // Writes back what a cache or flush still holds at any nesting level,
    // releases the lock and closes; the file is closed even when that
    // write-back fails (the failure is then thrown). 0 when nothing was open.
    int Close(bool deleteFile = false);

    int GetRecordCount();
    void ReadRecord(void* buffer, int n);
    // Records numbers (ascending) one after another into buffer. Inside an
    // update a block that holds two or more of them is read once, whole,
    // where reading them one by one would cost a read each: an index walk
    // visits records spread over the whole file.
    void ReadRecords(std::span<const int> numbers, void* buffer);
    void WriteRecord(const void* buffer, int n);
    // At most the header size given at open is copied, whatever the file stores.
    void ReadHeader(void* buffer);
    void WriteHeader(const void* buffer);
    // Inside a locked update of a file with a prefix, a cut below the count
    // goes with the update, as CutWithUpdate; so does a truncation upward
    // (zero records, written with the update), every truncation after a
    // cut, and one to a count the update raised. Otherwise at once: the
    // file is cut to n records, durably, before this returns.
    void Truncate(int n);
    // Inside a locked update of a file with a prefix: the count goes down to
    // n with the update's own write-back (its journal keeps the count before),
    // and the file is cut to it once that write-back is durable. A crash
    // in between finds the update whole or absent, never cut and not yet
    // refilled; n at or above the count changes nothing. Outside such an
    // update, as Truncate.
    void CutWithUpdate(int n);
    void SeekRecord(int n);
    void ReadPrefix();
    void WritePrefix();
    void Flush();
    void SetWriteThrough(bool on);

    // Both nest; the lock is taken and the cache filled at the first level.
    void Lock();
    void Unlock();
    void BeginCache();
    void EndCache();
    // EndCache short of the sync: the outermost level writes the cache back
    // and leaves it to Flush, or to SyncTogether with other files.
    void EndCacheUnsynced();
    // Flush of several files as one round of the file seam: what each has
    // written reaches the disk, in no order among them. A single file is
    // flushed alone. The first failure in list order is thrown.
    static void SyncTogether(const std::vector<MFile*>& files);
    // A count that rises names records the disk may not hold yet: what the
    // file has written is synced first, alone, so that a power cut that
    // tears the write-out of the count never leaves it naming records that
    // did not arrive. Flush and SyncTogether do it; a lock set does it for
    // all its files at once, after their appended records. The journal of
    // what each file ending its update rewrites in place is written here
    // too and synced in the same round, before anything is rewritten.
    static void SyncBeforeCounts(const std::vector<MFile*>& files);
    // The same for a lock set's files in their sync rounds: each journal
    // names the changes of the first round that rewrites anything as its
    // witnesses, and a file that only appends journals its count, so that
    // the update goes forward whole once any file of it began
    // (MFileJournal.h).
    static void SyncBeforeCounts(const std::vector<std::vector<MFile*>>& rounds);
    // What the files hold on the disk now, whoever wrote it, synced in one
    // round of the file seam; no cache is written. An update that keeps
    // what a killed writer left unsynced makes it durable this way first.
    static void SyncStored(const std::vector<MFile*>& files);
    // The set's last round is synced, or the set failed: a journal the set
    // kept past its file's round, as its other files recover by it, is
    // emptied as that round's sync would have.
    void ReleaseKeptJournal() noexcept;
    // A set whose files witness each other failed once their journals were
    // durable: this file is left as a cut there would leave it, its journal
    // of the update marked and its appended records in place, for the next
    // lock or read of any file of the set to settle the set whole, forward
    // or back (MFileJournal.h). Taken back on its own, it could go back
    // while another goes forward. A file whose journal witnesses nothing is
    // abandoned (AbandonCache).
    void LeaveToRecovery() noexcept;
    // Ends a level of a failed update: at the last level every dirty block,
    // the header copy and the count are dropped, the file stays as it was;
    // at an inner one the outermost EndCache drops them and throws.
    void AbandonCache() noexcept;
    // For a lock set ending several files together: whether the next
    // EndCache is the outermost, and the first step of its write-back (the
    // records past the stored count), which AbandonCache undoes.
    bool EndsUpdateNext() const;
    // Whether this file holds changes not yet written back: records, count
    // or header. An update that holds none has changed nothing so far.
    bool HoldsChanges() const;
    // Disk room for the records past the stored count, taken before the
    // write-back writes anything (cause 13 when the disk is full).
    void ReserveGrowth();
    void WriteGrowth();
    // Disk room for records 1..count without changing the file's length;
    // nothing where the file system cannot reserve. Cause 13 when full.
    void ReserveRecords(int count);
    // For a cache open without the lock (a read entry): the count, the
    // header and the clean blocks are read again, to see what other
    // processes wrote since. Nothing while locked or uncached.
    void RenewCache();

    // Reads outside the lock that stand together (an index look-up): the
    // journal is settled once before them and looked at once after, instead
    // of around each read, and they are all made again when an update wrote
    // in place meanwhile. A failure they throw stands only when none did.
    // Under the lock, or nested, the reads run as they are.
    template <class Reads>
    auto ReadTogether(Reads&& reads) -> decltype(reads());

    bool IsOpen() const { return open_; }
    const std::u16string& GetPath() const { return path_; }
    int GetRecordSize() const { return recordSize_; }
    int GetHeaderSize() const { return headerSize_; }
    bool IsShared() const { return shared_; }
    bool IsTemporary() const { return temporary_; }
    bool IsWriteThrough() const { return writeThrough_; }
    int GetLockLevel() const { return lockLevel_; }
    int GetCacheLevel() const { return cacheLevel_; }

    // The standard Yes/No question after the retries ran out; No without a
    // question when asking is off.
    static bool AskRetry(const MFileException& e);
    // The wait before the question, in seconds (retries x 1000 ms of
    // pauses); 0 asks at the first conflict.
    static void SetRetryCount(int n);
    static int GetRetryCount();
    static void SetAskOnRetry(bool on);
    static bool GetAskOnRetry();

    // Deletes a record file that nobody holds open, and its journal: a
    // journal left behind belongs to no file made there later. The errno
    // of deleting the file (ENOENT when there was none).
    static int Delete(const std::u16string& path);
    // Deletes files of one folder, each as Delete, the last only once the
    // others are gone on the disk: a record file deleted after its indexes
    // never leaves them behind it, whatever a crash keeps. Files already
    // missing are no failure; any other is thrown, naming the file.
    static void DeleteTogether(const std::vector<std::u16string>& paths);

    // The record size stored in a header-mode file; 0 when it is missing,
    // cannot be opened (another holds it exclusive) or is shorter than 12 bytes.
    static int GetStoredRecordSize(const std::u16string& path);
    // The same, but only a missing file reads as 0 (and one shorter than
    // 12 bytes): a file that cannot be opened, shared or read throws
    // MFileException naming it.
    static int ReadStoredRecordSize(const std::u16string& path);
    // A name "Sc%04d.tmp" not yet present in the temporary folder.
    static void MakeTempName(std::u16string& out);
    // Makes (or checks) the private temporary folder, deletes stale temporary
    // files nobody holds, seeds the random generator. Runs on first need.
    static void InitTempFolder();
    // With a trailing '/'; empty before InitTempFolder.
    static const std::u16string& GetTempFolder();

private:
    void OpenAs(const std::u16string& path, int recordSize, int flags, int headerSize, sys::OpenMode mode);
    void LoadLayout();
    void CreateSharedLayout();
    void WriteEmptyLayout();
    bool OnlyAnUnfinishedLayout(int64_t length);
    void SyncFolder();
    // Removes a deleted file's journal once the file's removal is on the disk.
    static void RemoveJournalOf(const std::string& native) noexcept;
    static std::string FolderOf(const std::string& path);
    bool RaisesCount() const;
    bool CountMeetsEmptiedJournal() const;
    void SyncBeforeCount();
    void WriteCounterHeader();
    // The count prefix as the file holds it: count, record size, header size.
    std::array<char, kPrefixSize> PrefixBytes() const;
    static void SyncRaised(const std::vector<MFile*>& files, const std::vector<MFile*>& journaled);
    static void SyncWritten(const std::vector<MFile*>& files, const std::vector<MFile*>& journals = {});
    int OpenOnce(const std::string& path, sys::OpenMode mode);
    void CloseHandle(bool deleteFile) noexcept;
    void ResetState();
    void RequireOpen() const;

    int64_t Length() const;
    int64_t RecordOffset(int64_t n) const;
    // Whole records a file of this length holds.
    int64_t RecordsIn(int64_t length) const;
    int HeaderBytes() const;
    bool ProbesAccess() const { return shared_ && lockLevel_ == 0 && momentLocks_ == 0 && !readLocked_; }
    size_t ReadChecked(void* buffer, size_t n);
    void WriteChecked(const void* buffer, size_t n);
    void CheckWithinLimit(int64_t offset, int64_t n) const;
    [[noreturn]] void Fail(int cause) const;

    // Retries what returns retryCause (any cause when kAnyCause) after
    // short, growing pauses until the retry time is used up, then asks;
    // anything else is thrown at once.
    static constexpr int kAnyCause = -1;
    void Retrying(const std::function<int()>& attempt, int retryCause);
    // The same for another file's open or read, whose path the failure names
    // (read when the failure is made: an attempt may change it).
    void Retrying(const std::function<int()>& attempt, int retryCause, const std::u16string& path);
    void LockRetry();
    void WhileLocked(int64_t length, const std::function<void()>& body);
    // As WhileLocked, at one try: false, with nothing run, while another
    // holds any of the range.
    bool TryWhileLocked(int64_t length, const std::function<void()>& body);
    void RunLocked(const std::function<void()>& body);
    // A recovery that needs another file of its set while someone else
    // holds it: that one may be waiting for this file, so this file's lock
    // is let go and taken again after a pause (never waited for while
    // holding it). Its journal stands marked meanwhile.
    struct SetFileBusy : MFileException {
        using MFileException::MFileException;
    };
    void PauseAfterSetFileBusy();
    void RetryingPastSetFileBusy(const std::function<int()>& attempt, int retryCause);
    // The recovery of a file open exclusively: no lock of ours to let go.
    void RecoverAlone();
    void ReleaseRange(const std::exception_ptr& failure);
    void TakenLock();
    void ReleaseLock();
    void TakeReadLock();
    void ReleaseReadLock() noexcept;

    struct CacheBlock {
        std::vector<char> bytes;
        // Per record: absent, clean, or dirty (the order of its last write).
        std::vector<uint64_t> state;
        int dirtyCount = 0;
        bool inClean = false;           // listed in clean_
        std::list<int>::iterator lru;   // its place there
    };
    int BlockOf(int n) const { return (n - 1) / perBlock_ + 1; }
    int FirstOf(int block) const { return (block - 1) * perBlock_ + 1; }
    CacheBlock& BlockFor(int n);
    void FillRecord(int number, CacheBlock& block, int r);
    void FillBlock(int number, CacheBlock& block);
    void MarkDirty(CacheBlock& block, int r);
    void TouchClean(int number, CacheBlock& block);
    std::map<int, CacheBlock>::iterator EraseBlock(std::map<int, CacheBlock>::iterator it);
    void WriteChanges();
    void WriteRun(int number, CacheBlock& block, int r, int end);
    void UndoGrowth() noexcept;
    void UndoUpdate() noexcept;
    void Reserve(int64_t offset, int64_t length);
    void DropCache() noexcept;
    void ForgetCache() noexcept;
    // This process lets go of the update's journal, which stays marked on
    // the disk, and of its cache and appended records.
    void ForgetUpdate() noexcept;
    void ReadCached(void* buffer, int n);
    void WriteCached(const void* buffer, int n);
    void CutAfterWriteBack() noexcept;
    void GrowWithUpdate(int n);
    // keepStored: the records cut stay on the file until the update ends.
    void TrimBlock(int count, bool keepStored = false);
    void RenewCleanCache();
    void RereadCount();
    void WriteBackCache();
    void CapCountToFile() noexcept;

    // The journal (MFileJournal.cpp).
    bool JournalChanges(std::vector<journal::Change>& changes, bool prefixAlone);
    void WriteJournal(const std::vector<journal::Change>& changes, const std::vector<journal::Witness>& witnesses,
                      uint64_t sequence);
    bool WriteJournal();
    // The sequence the journal holds now, and the one its next journal takes.
    uint64_t JournalSequence();
    bool WitnessesBegun(const std::vector<journal::Witness>& witnesses);
    bool WitnessBegun(const journal::Witness& w, const std::string& path, int fd);
    static journal::Head WitnessJournalHead(const std::string& path);
    // Whether this process holds an update's lock on the file at path.
    static bool HeldHere(const std::string& path);
    // Whether the journal is emptied (and, durably, synced so).
    bool ClearJournalDurably() noexcept;
    // forwardAt: another file of the update of that journal went forward,
    // so this one does too where its journal of it stands marked still.
    // recovering: the files whose recoveries, under way here, led to this
    // one, each locked through another descriptor (CompleteWitnesses).
    void RecoverJournal(std::optional<uint64_t> forwardAt = std::nullopt,
                        const std::vector<std::string>& recovering = {});
    void CompleteWitnesses(const std::vector<journal::Witness>& witnesses, std::vector<std::string> recovering);
    std::string WitnessPath(const journal::Witness& w) const;
    bool OpenWitness(const std::string& path, int& fd);
    bool ClearJournal(journal::Outcome outcome) noexcept;
    void SyncJournal();
    bool OpenJournal(bool create);
    std::string JournalPath() const;
    [[noreturn]] void FailJournal(int cause) const;
    journal::Head ReadJournalHead();
    // The journal's emptying (or this update's journal) is on the disk.
    void JournalSynced();
    int64_t JournalBound();
    std::optional<std::string> ReadMarkedJournal(const journal::Head& head, std::u16string& fault);
    void EmptyJournal(uint64_t sequence, journal::Outcome outcome);
    void SetJournalAside(const std::u16string& why);
    journal::Head SettledJournalHead();
    bool JournalMoved(const journal::Head& head);
    void SettleJournalBeforeChange(bool inPlace);
    void RetryingTogether(const std::function<void()>& reads);

    int fd_ = -1;
    std::u16string path_;
    int lastOpenError_ = 0;
    bool open_ = false;
    bool headerMode_ = false;
    bool shared_ = false;
    bool writeThrough_ = false;
    bool dataWritten_ = false;
    bool prefixDirty_ = false;
    bool temporary_ = false;
    int cacheLevel_ = 0;
    bool abandoned_ = false;  // an inner level ended by a failure
    int32_t count_ = 0;
    int32_t writtenCount_ = 0;    // the count in the prefix as last read or written here
    int32_t recordSize_ = 0;
    int32_t headerSize_ = 0;      // stored: places the records
    int32_t givenHeaderSize_ = 0; // the caller's: bounds header copies
    int64_t position_ = 0;

    std::map<int, CacheBlock> blocks_;  // by block number
    std::list<int> clean_;              // clean blocks, least recently used first
    CacheBlock* current_ = nullptr;
    int currentNo_ = 0;
    uint64_t writeOrder_ = 1;
    int lastFilled_ = -1;               // the last record read from the file
    int32_t storedCount_ = 0;           // the count on the file as the update began
    bool cutAfterWriteBack_ = false;    // CutWithUpdate: the file is cut once its write-back is durable
    bool growthWritten_ = false;
    bool growthReserved_ = false;
    int64_t lengthBefore_ = 0;          // the length before the growth was written
    int perBlock_ = 0;
    std::vector<char> headerCopy_;
    bool headerCopyDirty_ = false;
    bool counterHeader_ = false;

    int lockLevel_ = 0;
    int64_t lockedLength_ = 0;
    int momentLocks_ = 0;  // WhileLocked levels: the range is ours, nothing to probe
    int pauseAtLeastMs_ = 0;  // the next retry's pause, where longer than its own (SetFileBusy)
    // A cache open without the update lock holds [0, readLockedLength_)
    // read-locked: no update of another process runs meanwhile.
    bool readLocked_ = false;
    int64_t readLockedLength_ = 0;
    int readingTogether_ = 0;  // ReadTogether levels: each read skips the journal

    // Where the journal of this update's in-place changes stands: written,
    // synced (the changes may go to the file now), applied (they went; the
    // file's next sync makes them durable and empties the journal).
    enum class JournalState { None, Written, Synced, Applied };
    JournalState journal_ = JournalState::None;
    int journalFd_ = -1;
    // What this object last wrote to the journal is on the disk (or there
    // is none): a write in place outside a write-back needs no sync first.
    bool journalDurable_ = false;
    bool writingBack_ = false;  // an update's write-back is writing the file
    bool journalKept_ = false;  // emptied at the end of the set, not of its round
    bool journalOfSet_ = false; // names witnesses: settled with the set's, never alone
    bool journalPrivate_ = false;  // made 0600, as the file
    bool journalNamed_ = false;    // the journal's name is durable: its folder was synced since it was opened
    // The head's sequence as last read or written here, and as last synced
    // here (none when unknown): a head found emptied with the sequence we
    // synced is durable, whoever looked at it since.
    std::optional<uint64_t> headSequence_, durableSequence_;
};

template <class Reads>
auto MFile::ReadTogether(Reads&& reads) -> decltype(reads()) {
    using Result = decltype(reads());
    if (!ProbesAccess() || readingTogether_ > 0)
        return reads();
    if constexpr (std::is_void_v<Result>) {
        RetryingTogether([&] { reads(); });
    } else {
        std::optional<Result> result;
        RetryingTogether([&] { result.emplace(reads()); });
        return std::move(*result);
    }
}

}  // namespace MLib

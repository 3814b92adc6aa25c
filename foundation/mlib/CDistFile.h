#pragma once
// A file of length-prefixed blobs, shared by several processes:
//
//   entry := int32 L (little-endian) | L bytes
//
// nothing before, between or after the entries. An entry with L = 0 holds
// nothing and is skipped (a rewrite drops it). A length below 0 or past the
// file's end ends the readable entries, before anything is allocated for it.
//
// Opened read-write, created when missing, never truncated, shared with
// every other open (a share lock as record files take, so an exclusive
// opener is refused). A rewrite holds a write lock on bytes 0..3 and is done
// in place, since other processes hold the file open; readers take no lock.
#include <cstdint>
#include <string>

#include "foundation/mlib/VStruct.h"
#include "platform/sys/file_cause.h"

namespace MLib {

class CDistFile {
public:
    CDistFile() = default;
    virtual ~CDistFile();
    CDistFile(const CDistFile&) = delete;
    CDistFile& operator=(const CDistFile&) = delete;

    // The file name in the folder (the data folder when null). Throws
    // MFileException with the cause and the path.
    void Open(const char16_t* folder, const char16_t* name);
    void OpenPath(const std::u16string& path);
    // Deletes the file too when remove is set.
    void Close(bool remove = false);
    bool IsOpen() const { return fd_ >= 0; }
    const std::u16string& GetFilePath() const { return path_; }

    // The next entry with data from the file's position; false at the end.
    bool ReadNext(VStruct& out);
    // The first entry from the start for which record.Matches is true.
    bool Find(const VStruct& record, VStruct& out);
    // Rewrites the file with the first entry the record matches replaced by
    // it (or removed), or with the record appended when none matches; a
    // removal that matches nothing leaves the file as it is.
    void Replace(const VStruct& record, bool remove);

    // The write lock on bytes 0..3, tried 11 times 1000 ms apart; the last
    // failure throws MFileException.
    void Lock();
    void Unlock();

    int64_t GetPosition() const { return pos_; }
    void SeekToBegin() { pos_ = 0; }
    int64_t GetLength() const;

private:
    enum class Entry { Data, Empty, End };
    // The entry at the position into out (Data), one without data (Empty),
    // or none that can be read in full (End).
    Entry ReadEntry(int64_t length, VStruct& out);
    [[noreturn]] void Fail(int error, sys::FileOp op) const;
    void RequireOpen() const;

    int fd_ = -1;
    std::u16string path_;
    int64_t pos_ = 0;
};

}  // namespace MLib

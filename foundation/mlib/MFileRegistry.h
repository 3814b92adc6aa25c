#pragma once
// One open MFile per (folder, name, record size, flags, header size) in the
// process, shared by reference-counted handles (MFileRef). Every record set
// and index file holds its file through a handle, so one lock and one block
// cache serve every user of a file within an update.
#include <list>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/mlib/MFile.h"

namespace MLib {

class MFileRegistry {
public:
    struct Entry {
        const std::u16string* folder;  // interned, ends with a separator
        const std::u16string* name;    // interned
        int recordSize;
        int flags;
        int headerSize;
        std::shared_ptr<MFile> file;   // the lock sets holding it share it
        int users;
    };

    // The process's registry, made on first use.
    static MFileRegistry& Instance();
    // Frees the registry when it holds no entry; the next use makes it again.
    static void FreeIfEmpty();
    static bool Exists();

    // Each call adds one use of the string; equal texts give one pointer.
    const std::u16string* InternFolder(std::u16string_view folder);
    const std::u16string* InternName(std::u16string_view name);
    // The entry with an equal key gets one more user; else a new entry with
    // one user and no file is appended.
    Entry* FindOrAddEntry(const std::u16string* folder, const std::u16string* name, int recordSize,
                          int flags, int headerSize);
    // The entry's strings lose one use each, the entry one user; its file is
    // let go with the last user.
    void ReleaseEntry(Entry* entry);

    bool Empty() const { return entries_.empty(); }
    size_t EntryCount() const { return entries_.size(); }
    size_t InternedCount() const { return folders_.size() + names_.size(); }

private:
    struct Interned {
        std::u16string text;
        int uses;
    };
    static const std::u16string* Intern(std::list<Interned>& list, std::u16string_view text);
    static void Release(std::list<Interned>& list, const std::u16string* text);

    std::list<Entry> entries_;   // appended at the end, searched from the front
    std::list<Interned> folders_;
    std::list<Interned> names_;
};

// A handle on a registry entry. The last handle of a key closes its file.
class MFileRef {
public:
    MFileRef();
    ~MFileRef();
    MFileRef(const MFileRef&) = delete;
    MFileRef& operator=(const MFileRef&) = delete;

    // folder null: the program's data folder. Throws std::logic_error when
    // the handle is still open; the file's open errors pass on and leave the
    // handle empty.
    void Open(const char16_t* folder, std::u16string_view name, int recordSize, int flags,
              int headerSize);
    void OpenPath(const std::u16string& path, int recordSize, int flags, int headerSize);
    void Close();
    bool IsOpen() const;
    int GetUserCount() const;

    MFile* File() const { return file_.get(); }
    const std::shared_ptr<MFile>& SharedFile() const { return file_; }

    void ReadRecord(void* buffer, int n) { file_->ReadRecord(buffer, n); }
    void ReadRecords(std::span<const int> numbers, void* buffer) { file_->ReadRecords(numbers, buffer); }
    void WriteRecord(const void* buffer, int n) { file_->WriteRecord(buffer, n); }
    int GetRecordCount() { return file_->GetRecordCount(); }
    void ReadHeader(void* buffer) { file_->ReadHeader(buffer); }
    void WriteHeader(const void* buffer) { file_->WriteHeader(buffer); }
    void Truncate(int n) { file_->Truncate(n); }
    void CutWithUpdate(int n) { file_->CutWithUpdate(n); }

private:
    MFileRegistry::Entry* entry_ = nullptr;
    std::shared_ptr<MFile> file_;
};

}  // namespace MLib

/*
 * Keeps one open file per key in a process-wide table and counts the handles that use it. Opening
 * a handle interns the folder and name, finds or appends the entry for that key, and opens the
 * file only when the entry is new; later handles share the same object. Closing takes back the
 * same counts, and the last user removes the entry. The registry itself goes when a handle is
 * destroyed while no entry is left, and comes back on the next use.
 */
#include "foundation/mlib/MFileRegistry.h"

#include <stdexcept>

#include "foundation/mlib/AppFolders.h"
#include "foundation/mlib/MPath.h"

namespace MLib {
namespace {
std::unique_ptr<MFileRegistry>& Holder() {
    static std::unique_ptr<MFileRegistry> registry;
    return registry;
}
}  // namespace

MFileRegistry& MFileRegistry::Instance() {
    auto& holder = Holder();
    if (!holder)
        holder = std::make_unique<MFileRegistry>();
    return *holder;
}

void MFileRegistry::FreeIfEmpty() {
    auto& holder = Holder();
    if (holder && holder->Empty())
        holder.reset();
}

bool MFileRegistry::Exists() { return Holder() != nullptr; }

// The list keeps each node in place while others come and go, so the returned pointer stays good
// until its last use is released. That lets entries be matched by comparing pointers instead of
// text.
const std::u16string* MFileRegistry::Intern(std::list<Interned>& list, std::u16string_view text) {
    for (auto& s : list) {
        if (s.text == text) {
            ++s.uses;
            return &s.text;
        }
    }
    list.push_back({std::u16string(text), 1});
    return &list.back().text;
}

void MFileRegistry::Release(std::list<Interned>& list, const std::u16string* text) {
    for (auto it = list.begin(); it != list.end(); ++it) {
        if (&it->text == text) {
            if (--it->uses == 0)
                list.erase(it);
            return;
        }
    }
}

const std::u16string* MFileRegistry::InternFolder(std::u16string_view folder) {
    return Intern(folders_, folder);
}

const std::u16string* MFileRegistry::InternName(std::u16string_view name) {
    return Intern(names_, name);
}

MFileRegistry::Entry* MFileRegistry::FindOrAddEntry(const std::u16string* folder,
                                                    const std::u16string* name, int recordSize,
                                                    int flags, int headerSize) {
    for (auto& e : entries_) {
        // Whether a file is created private is the first opener's matter:
        // one path keeps one file, whoever opens it.
        const int kind = ~MFile::kPrivate;
        // A file opened with record size 64 and again with 128 gets two entries; a second open
        // with 64 raises the first entry's users to 2.
        if (e.folder == folder && e.name == name && e.recordSize == recordSize &&
            (e.flags & kind) == (flags & kind) && e.headerSize == headerSize) {
            ++e.users;
            return &e;
        }
    }
    entries_.push_back({folder, name, recordSize, flags, headerSize, nullptr, 1});
    return &entries_.back();
}

void MFileRegistry::ReleaseEntry(Entry* entry) {
    // Every open added one use to both strings, so every release takes one back, even while the
    // entry lives on. After the last use the entry's string pointers dangle and must not be read.
    Release(folders_, entry->folder);
    Release(names_, entry->name);
    if (--entry->users > 0)
        return;
    for (auto it = entries_.begin(); it != entries_.end(); ++it) {
        if (&*it == entry) {
            // Take the file out before erasing: closing it may throw, and the
            // entry must be gone either way.
            std::shared_ptr<MFile> file = std::move(it->file);
            entries_.erase(it);
            return;  // file released here; a lock set may still hold it
        }
    }
}

MFileRef::MFileRef() { MFileRegistry::Instance(); }

MFileRef::~MFileRef() {
    try {
        Close();
    } catch (...) {
        // The file's own destructor reports nothing either; the data that
        // could not be written back is lost with the process's last user.
    }
    MFileRegistry::FreeIfEmpty();
}

void MFileRef::Open(const char16_t* folder, std::u16string_view name, int recordSize, int flags,
                    int headerSize) {
    if (file_)
        throw std::logic_error("MFileRef::Open on an open handle");
    MPath dir = folder ? MPath(folder) : GetDataFolder();
    dir.AddTrailingSeparator();

    MFileRegistry& registry = MFileRegistry::Instance();
    const std::u16string* f = registry.InternFolder(dir.Text());
    const std::u16string* n = registry.InternName(name);
    MFileRegistry::Entry* entry = registry.FindOrAddEntry(f, n, recordSize, flags, headerSize);
    // One user means the entry was just appended, since a found one has at least two. Only then is
    // there a file to open.
    if (entry->users == 1) {
        try {
            auto file = std::make_shared<MFile>();
            file->OpenPath(*f + *n, recordSize, flags, headerSize);
            entry->file = std::move(file);
        } catch (...) {
            // Takes back the entry and both string uses, so a later open of this key starts
            // afresh.
            registry.ReleaseEntry(entry);
            throw;
        }
    }
    entry_ = entry;
    file_ = entry->file;
}

void MFileRef::OpenPath(const std::u16string& path, int recordSize, int flags, int headerSize) {
    MPath folder(path);
    std::u16string name;
    folder.SplitLast(name);
    Open(folder.Text().c_str(), name, recordSize, flags, headerSize);
}

void MFileRef::Close() {
    if (!file_)
        return;
    // The handle is emptied and its share of the file dropped first, so ReleaseEntry lets go of
    // the last handle's share and a repeated Close does nothing.
    MFileRegistry::Entry* entry = entry_;
    entry_ = nullptr;
    file_.reset();
    MFileRegistry::Instance().ReleaseEntry(entry);
}

bool MFileRef::IsOpen() const { return file_ && file_->IsOpen(); }

int MFileRef::GetUserCount() const { return entry_ ? entry_->users : 0; }

}  // namespace MLib

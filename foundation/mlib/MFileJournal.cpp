// The journal of in-place changes (format in MFileJournal.h).
#include "foundation/mlib/MFileJournal.h"

#include <array>
#include <cerrno>

#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MFile.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace journal {
namespace {

constexpr std::string_view kMagic = "MJN1";
static_assert(kMagic.size() == kMarkSize);

uint32_t Crc32(std::string_view bytes) {
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    uint32_t crc = 0xFFFFFFFFu;
    for (const char ch : bytes)
        crc = table[(crc ^ static_cast<unsigned char>(ch)) & 0xFFu] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

template <class T>
void Append(std::string& out, T value) {
    char bytes[sizeof(T)];
    StoreLE<T>(bytes, value);
    out.append(bytes, sizeof bytes);
}

}  // namespace

std::string Encode(const std::vector<Change>& changes) {
    std::string out(kMagic);
    Append<int32_t>(out, static_cast<int32_t>(changes.size()));
    for (const Change& c : changes) {
        Append<int64_t>(out, c.offset);
        Append<int32_t>(out, static_cast<int32_t>(c.after.size()));
        out += c.before;
        out += c.after;
    }
    Append<uint32_t>(out, Crc32(out));
    return out;
}

std::optional<std::vector<Change>> Decode(std::string_view bytes) {
    if (bytes.size() < 12 || bytes.substr(0, 4) != kMagic)
        return std::nullopt;
    const int32_t count = LoadLE<int32_t>(bytes.data() + 4);
    if (count < 0)
        return std::nullopt;
    std::vector<Change> changes;
    size_t at = 8;
    for (int32_t i = 0; i < count; ++i) {
        if (bytes.size() - at < 12)
            return std::nullopt;
        Change c;
        c.offset = LoadLE<int64_t>(bytes.data() + at);
        const int32_t n = LoadLE<int32_t>(bytes.data() + at + 8);
        at += 12;
        if (n < 0 || c.offset < 0 || (bytes.size() - at) / 2 < static_cast<size_t>(n))
            return std::nullopt;
        c.before = bytes.substr(at, static_cast<size_t>(n));
        c.after = bytes.substr(at + static_cast<size_t>(n), static_cast<size_t>(n));
        at += 2 * static_cast<size_t>(n);
        changes.push_back(std::move(c));
    }
    if (bytes.size() - at < 4 || LoadLE<uint32_t>(bytes.data() + at) != Crc32(bytes.substr(0, at)))
        return std::nullopt;
    return changes;
}

bool Marked(std::string_view start) { return start.substr(0, kMarkSize) == kMagic; }

Found Classify(const Change& change, std::string_view onDisk) {
    if (onDisk.size() != change.after.size())
        return Found::Other;
    bool before = false, after = false;
    for (size_t i = 0; i < onDisk.size(); ++i) {
        const char b = change.before[i], a = change.after[i], d = onDisk[i];
        if (d != a && d != b)
            return Found::Other;
        before |= d == b && d != a;
        after |= d == a && d != b;
    }
    return before && after ? Found::Torn : before ? Found::Before : Found::After;
}

}  // namespace journal

namespace {

sys::FileIo& io() { return sys::currentFileIo(); }

}  // namespace

std::string MFile::JournalPath() const { return sys::toUtf8(path_) + ".jnl"; }

// Made on first need, and its name made durable with the folder at once: a
// journal that a power cut takes away with its name mends nothing.
bool MFile::OpenJournal(bool create) {
    if (journalFd_ >= 0)
        return true;
    const std::string path = JournalPath();
    int fd = -1;
    int e = io().open(path, sys::OpenMode::OpenExisting, fd);
    if (e == ENOENT && !create)
        return false;
    if (e == ENOENT) {
        e = io().open(path, journalPrivate_ ? sys::OpenMode::OpenOrCreatePrivate : sys::OpenMode::OpenOrCreate, fd);
        if (e == 0) {
            journalFd_ = fd;
            SyncFolder();
            return true;
        }
    }
    if (e)
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Open), path_ + u".jnl");
    journalFd_ = fd;
    return true;
}

void MFile::RecoverJournal() {
    if (temporary_ || !OpenJournal(false))
        return;
    const auto check = [this](int e, sys::FileOp op) {
        if (e)
            throw MFileException(sys::fileCauseOf(e, op), path_ + u".jnl");
    };
    char mark[journal::kMarkSize] = {};
    size_t done = 0;
    check(io().pread(journalFd_, mark, sizeof mark, 0, done), sys::FileOp::Read);
    if (!journal::Marked(std::string_view(mark, done)))
        return;
    int64_t length = 0;
    check(io().size(journalFd_, length), sys::FileOp::Other);
    std::string bytes(static_cast<size_t>(length), '\0');
    check(io().pread(journalFd_, bytes.data(), bytes.size(), 0, done), sys::FileOp::Read);
    bytes.resize(done);
    std::vector<const journal::Change*> torn;
    const auto changes = journal::Decode(bytes);
    bool current = changes.has_value();
    for (size_t i = 0; changes && i < changes->size(); ++i) {
        const journal::Change& c = (*changes)[i];
        std::string now(c.after.size(), '\0');
        if (const int e = io().pread(fd_, now.data(), now.size(), c.offset, done))
            Fail(sys::fileCauseOf(e, sys::FileOp::Read));
        now.resize(done);
        const journal::Found found = journal::Classify(c, now);
        if (found == journal::Found::Other) {
            torn.clear();  // stale: a cut leaves every change old, new or torn
            current = false;
            break;
        }
        if (found == journal::Found::Torn)
            torn.push_back(&c);
    }
    for (const journal::Change* c : torn)
        if (const int e = io().pwrite(fd_, c->after.data(), c->after.size(), c->offset, done))
            Fail(sys::fileCauseOf(e, sys::FileOp::Write));
    // Its writer stopped before the sync that empties it (killed, or the
    // power went): what it wrote is readable now but need not be on the
    // disk, and whoever reads it next may build on it. It is made durable
    // before the journal goes, or the emptied journal could reach the disk
    // without the changes it guarded.
    if (current)
        if (const int e = io().sync(fd_))
            Fail(sys::fileCauseOf(e, sys::FileOp::Sync));
    ClearJournal();
}

void MFile::ClearJournal() noexcept {
    journal_ = JournalState::None;
    if (journalFd_ < 0)
        return;
    const char zeros[journal::kMarkSize] = {};
    size_t done = 0;
    io().pwrite(journalFd_, zeros, sizeof zeros, 0, done);
}

}  // namespace MLib

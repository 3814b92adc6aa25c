// The journal of in-place changes (format in MFileJournal.h).
#include "foundation/mlib/MFileJournal.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <ctime>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <utility>

#include "foundation/mlib/LittleEndian.h"
#include "foundation/mlib/MFile.h"
#include "platform/sys/clock.h"
#include "platform/sys/file_cause.h"
#include "platform/sys/file_io.h"
#include "platform/sys/prompts.h"
#include "platform/sys/share_lock.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace journal {
namespace {

constexpr std::string_view kMagic = "MJN2";
constexpr std::string_view kLegacyMagic = "MJN1";
constexpr std::string_view kForwardMark = "MJNF";
constexpr std::string_view kBackMark = "MJNB";
static_assert(kMagic.size() == kMarkSize && kLegacyMagic.size() == kMarkSize);
static_assert(kForwardMark.size() == kMarkSize && kBackMark.size() == kMarkSize);
// A witness's name: a plain name, "../" and one folder before it at most.
constexpr size_t kMostNameParts = 3;
constexpr size_t kMostNamePart = 255;
constexpr size_t kLegacyHeadSize = 8;
// Sectors reach the disk whole or not at all; one may be cut short.
constexpr int64_t kSectorSize = 512;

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

Head ReadHead(std::string_view start) {
    Head h;
    const std::string_view mark = start.substr(0, kMarkSize);
    h.legacy = mark == kLegacyMagic;
    h.marked = h.legacy || mark == kMagic;
    h.outcome = mark == kForwardMark ? Outcome::Forward : mark == kBackMark ? Outcome::Back : Outcome::Unknown;
    if (start.size() >= kLegacyHeadSize)
        h.count = LoadLE<int32_t>(start.data() + 4);
    if (!h.legacy && start.size() >= kHeadSize) {
        h.length = LoadLE<int64_t>(start.data() + 8);
        h.sequence = LoadLE<uint64_t>(start.data() + 16);
    }
    return h;
}

namespace {

void AppendChanges(std::string& out, const std::vector<Change>& changes) {
    for (const Change& c : changes) {
        Append<int64_t>(out, c.offset);
        Append<int32_t>(out, static_cast<int32_t>(c.after.size()));
        out += c.before;
        out += c.after;
    }
}

size_t ChangesSize(const std::vector<Change>& changes) {
    size_t size = 0;
    for (const Change& c : changes)
        size += kChangeHeadSize + 2 * c.after.size();
    return size;
}

// The changes from at, count of them, each within the bytes.
bool TakeChanges(std::string_view bytes, size_t& at, int64_t count, std::vector<Change>& out) {
    for (int64_t i = 0; i < count; ++i) {
        if (bytes.size() - at < kChangeHeadSize)
            return false;
        Change c;
        c.offset = LoadLE<int64_t>(bytes.data() + at);
        const int32_t n = LoadLE<int32_t>(bytes.data() + at + 8);
        at += kChangeHeadSize;
        if (n < 0 || c.offset < 0 || (bytes.size() - at) / 2 < static_cast<size_t>(n))
            return false;
        c.before = bytes.substr(at, static_cast<size_t>(n));
        c.after = bytes.substr(at + static_cast<size_t>(n), static_cast<size_t>(n));
        at += 2 * static_cast<size_t>(n);
        out.push_back(std::move(c));
    }
    return true;
}

}  // namespace

size_t WitnessSize(const std::vector<Witness>& witnesses) {
    if (witnesses.empty())
        return 0;
    size_t size = 4;
    for (const Witness& w : witnesses)
        size += 8 + w.name.size() + ChangesSize(w.changes) + (witnesses.front().sequenced ? 16 : 0);
    return size;
}

std::string Encode(const std::vector<Change>& changes, uint64_t sequence, const std::vector<Witness>& witnesses) {
    const size_t length = kHeadSize + ChangesSize(changes) + WitnessSize(witnesses) + kCrcSize;
    std::string out(kMagic);
    out.reserve(length);
    Append<int32_t>(out, static_cast<int32_t>(changes.size()));
    Append<int64_t>(out, static_cast<int64_t>(length));
    Append<uint64_t>(out, sequence);
    AppendChanges(out, changes);
    if (!witnesses.empty()) {
        Append<int32_t>(out, static_cast<int32_t>(witnesses.size()));
        for (const Witness& w : witnesses) {
            Append<int32_t>(out, static_cast<int32_t>(w.name.size()));
            out += w.name;
            Append<int32_t>(out, static_cast<int32_t>(w.changes.size()));
            AppendChanges(out, w.changes);
        }
        if (witnesses.front().sequenced)
            for (const Witness& w : witnesses) {
                Append<uint64_t>(out, w.sequenceBefore);
                Append<uint64_t>(out, w.sequence);
            }
    }
    Append<uint32_t>(out, Crc32(out));
    return out;
}

std::optional<Contents> Decode(std::string_view bytes) {
    const Head head = ReadHead(bytes);
    const size_t first = head.legacy ? kLegacyHeadSize : kHeadSize;
    if (!head.marked || bytes.size() < first + kCrcSize || head.count < 0)
        return std::nullopt;
    if (!head.legacy && head.length != static_cast<int64_t>(bytes.size()))
        return std::nullopt;
    Contents contents;
    size_t at = first;
    if (!TakeChanges(bytes, at, head.count, contents.changes))
        return std::nullopt;
    // Witnesses stand between the changes and the CRC where there are any.
    if (!head.legacy && bytes.size() - at > kCrcSize) {
        const auto take32 = [&](int32_t& v) {
            if (bytes.size() - at < 4)
                return false;
            v = LoadLE<int32_t>(bytes.data() + at);
            at += 4;
            return v >= 0;
        };
        int32_t files = 0;
        if (!take32(files))
            return std::nullopt;
        for (int32_t i = 0; i < files; ++i) {
            Witness w;
            int32_t nameLength = 0, count = 0;
            if (!take32(nameLength) || bytes.size() - at < static_cast<size_t>(nameLength))
                return std::nullopt;
            w.name = bytes.substr(at, static_cast<size_t>(nameLength));
            at += static_cast<size_t>(nameLength);
            if (!take32(count) || !TakeChanges(bytes, at, count, w.changes))
                return std::nullopt;
            contents.witnesses.push_back(std::move(w));
        }
        if (bytes.size() - at > kCrcSize) {
            if ((bytes.size() - at - kCrcSize) / 16 < contents.witnesses.size())
                return std::nullopt;
            for (Witness& w : contents.witnesses) {
                w.sequenced = true;
                w.sequenceBefore = LoadLE<uint64_t>(bytes.data() + at);
                w.sequence = LoadLE<uint64_t>(bytes.data() + at + 8);
                at += 16;
            }
        }
    }
    if (bytes.size() - at != kCrcSize || LoadLE<uint32_t>(bytes.data() + at) != Crc32(bytes.substr(0, at)))
        return std::nullopt;
    return contents;
}

std::string EmptyHead(uint64_t sequence, Outcome outcome) {
    std::string out = outcome == Outcome::Forward ? std::string(kForwardMark)
                      : outcome == Outcome::Back  ? std::string(kBackMark)
                                                  : std::string(kMarkSize, '\0');
    Append<int32_t>(out, 0);
    Append<int64_t>(out, 0);
    Append<uint64_t>(out, sequence);
    return out;
}

uint64_t NextSequence(uint64_t sequence) {
    static std::mt19937_64 random{std::random_device{}()};
    return sequence + 1 + (random() >> 32);
}

bool EmptiedAfter(uint64_t emptied, uint64_t sequence) {
    for (int i = 0; i < 8; ++i) {
        const auto byte = [i](uint64_t v) { return (v >> (8 * i)) & 0xFFu; };
        if (byte(emptied) != byte(sequence) && byte(emptied) != byte(sequence + 1))
            return false;
    }
    return true;
}

namespace {

std::vector<std::string_view> Parts(std::string_view path) {
    std::vector<std::string_view> parts;
    for (size_t at = 0; at <= path.size();) {
        const size_t slash = std::min(path.find('/', at), path.size());
        parts.push_back(path.substr(at, slash - at));
        at = slash + 1;
    }
    return parts;
}

bool PlainPart(std::string_view part) {
    return !part.empty() && part.size() <= kMostNamePart && part != "." && part != ".." &&
           part.find_first_of(std::string_view("\\\0", 2)) == std::string_view::npos;
}

// The folders of a path, without empty and "." parts; nothing when it
// climbs ("..") anywhere, as it cannot be followed by its text.
std::optional<std::vector<std::string_view>> FoldersOf(std::string_view path) {
    std::vector<std::string_view> folders;
    const std::vector<std::string_view> parts = Parts(path);
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] == "..")
            return std::nullopt;
        if (!parts[i].empty() && parts[i] != ".")
            folders.push_back(parts[i]);
    }
    return folders;
}

}  // namespace

bool WitnessNameAllowed(std::string_view name) {
    const std::vector<std::string_view> parts = Parts(name);
    if (parts.size() > kMostNameParts)
        return false;
    size_t i = 0;
    if (parts.size() > 1 && parts[0] == "..")
        ++i;
    if (parts.size() - i > 2)
        return false;
    for (; i < parts.size(); ++i)
        if (!PlainPart(parts[i]))
            return false;
    return true;
}

std::string WitnessName(const std::string& fromPath, const std::string& toPath) {
    const auto from = FoldersOf(fromPath), to = FoldersOf(toPath);
    const bool absolute = !fromPath.empty() && fromPath.front() == '/';
    if (!from || !to || absolute != (!toPath.empty() && toPath.front() == '/'))
        return {};
    size_t common = 0;
    while (common < from->size() && common < to->size() && (*from)[common] == (*to)[common])
        ++common;
    std::string name;
    if (from->size() - common > 1 || to->size() - common > 1)
        return {};
    if (from->size() > common)
        name += "../";
    if (to->size() > common)
        name += std::string((*to)[common]) + "/";
    name += std::string(Parts(toPath).back());
    return WitnessNameAllowed(name) ? name : std::string();
}

Found Classify(const Change& change, std::string_view onDisk) {
    if (onDisk.size() != change.after.size())
        return Found::Other;
    bool before = false, after = false;
    // Within a sector, once an old byte of the change is met no new one may follow.
    int64_t sector = -1;
    bool oldSeen = false;
    for (size_t i = 0; i < onDisk.size(); ++i) {
        const char b = change.before[i], a = change.after[i], d = onDisk[i];
        if (d != a && d != b)
            return Found::Other;
        if (a == b)
            continue;
        if (const int64_t s = (change.offset + static_cast<int64_t>(i)) / kSectorSize; s != sector) {
            sector = s;
            oldSeen = false;
        }
        if (d == b) {
            before = oldSeen = true;
        } else {
            if (oldSeen)
                return Found::Other;
            after = true;
        }
    }
    return before && after ? Found::Torn : before ? Found::Before : after ? Found::After : Found::Same;
}

}  // namespace journal

namespace {

sys::FileIo& io() { return sys::currentFileIo(); }

constexpr char16_t kTorn[] = u"nije ceo: upis je prekinut";
constexpr char16_t kDamaged[] = u"je oštećen: tvrdi više nego što fajl može da sadrži";
constexpr char16_t kStale[] = u"ne odgovara fajlu: fajl je posle njega menjan";
// Copies kept of one file's journals; the oldest go first.
constexpr size_t kCopiesKept = 3;

// The copies beside a journal, oldest first: "<journal>.<date>-<time>",
// then "-2", "-3"... for more in the same second.
std::vector<std::string> CopiesOf(const std::string& journal) {
    const size_t slash = journal.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : journal.substr(0, slash);
    const std::string start = journal.substr(slash == std::string::npos ? 0 : slash + 1) + ".";
    std::vector<std::pair<std::pair<std::string, long>, std::string>> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with(start))
            continue;
        const std::string stamp = name.substr(start.size());
        const size_t dash = stamp.find('-', 9);  // past the one inside the stamp
        const long n = dash == std::string::npos ? 1 : std::strtol(stamp.c_str() + dash + 1, nullptr, 10);
        found.push_back({{stamp.substr(0, dash), n}, entry.path().string()});
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> copies;
    for (auto& f : found)
        copies.push_back(std::move(f.second));
    return copies;
}

}  // namespace

std::string MFile::JournalPath() const { return sys::toUtf8(path_) + ".jnl"; }

void MFile::FailJournal(int cause) const { throw MFileException(cause, path_ + u".jnl"); }

// Made on first need, and its name made durable with the folder before it
// is first written: a journal that a power cut takes away with its name
// mends nothing. One found already there may be a killed writer's that
// never got to that sync.
bool MFile::OpenJournal(bool create) {
    if (journalFd_ < 0) {
        const std::string path = JournalPath();
        int fd = -1;
        int e = io().open(path, sys::OpenMode::OpenExisting, fd);
        if (e == ENOENT && !create)
            return false;
        if (e == ENOENT)
            e = io().open(path, journalPrivate_ ? sys::OpenMode::OpenOrCreatePrivate : sys::OpenMode::OpenOrCreate, fd);
        if (e)
            FailJournal(sys::fileCauseOf(e, sys::FileOp::Open));
        journalFd_ = fd;
        journalNamed_ = false;
        headSequence_ = durableSequence_ = std::nullopt;
    }
    if (create && !journalNamed_) {
        SyncFolder();
        journalNamed_ = true;
    }
    return true;
}

journal::Head MFile::ReadJournalHead() {
    char start[journal::kHeadSize] = {};
    size_t done = 0;
    if (const int e = io().pread(journalFd_, start, sizeof start, 0, done))
        FailJournal(sys::fileCauseOf(e, sys::FileOp::Read));
    const journal::Head head = journal::ReadHead(std::string_view(start, done));
    headSequence_ = head.legacy || done < sizeof start ? std::nullopt : std::optional<uint64_t>(head.sequence);
    return head;
}

void MFile::JournalSynced() {
    journalDurable_ = true;
    durableSequence_ = headSequence_;
}

// What a journal of this file can hold at most: a change per record below
// the count, the prefix and the header block, and its witnesses.
int64_t MFile::JournalBound() {
    int64_t fileLength = 0;
    if (const int e = io().size(fd_, fileLength))
        Fail(sys::fileCauseOf(e, sys::FileOp::Other));
    const int64_t mostChanges = 2 + fileLength / recordSize_;
    return static_cast<int64_t>(journal::kHeadSize + journal::kCrcSize + journal::kWitnessBytes) +
           mostChanges * static_cast<int64_t>(journal::kChangeHeadSize) + 2 * fileLength;
}

// The marked journal's bytes as far as its head claims; nothing, with the
// fault, when it never reached the disk whole or claims more than a journal
// of this file can hold. "MJN1" names no length: its changes are walked,
// each bounded the same way.
std::optional<std::string> MFile::ReadMarkedJournal(const journal::Head& head, std::u16string& fault) {
    int64_t journalLength = 0;
    if (const int e = io().size(journalFd_, journalLength))
        FailJournal(sys::fileCauseOf(e, sys::FileOp::Other));
    const int64_t most = JournalBound();
    const auto read = [this](std::string& bytes, int64_t offset) {
        size_t done = 0;
        if (const int e = io().pread(journalFd_, bytes.data(), bytes.size(), offset, done))
            FailJournal(sys::fileCauseOf(e, sys::FileOp::Read));
        return done == bytes.size();
    };
    const auto none = [&fault](const char16_t* why) {
        fault = why;
        return std::nullopt;
    };
    int64_t length = head.length;
    if (head.legacy) {
        if (head.count < 0 || head.count > most / static_cast<int64_t>(journal::kChangeHeadSize))
            return none(kDamaged);
        int64_t at = 8;
        std::string changeHead(journal::kChangeHeadSize, '\0');
        for (int32_t i = 0; i < head.count; ++i) {
            if (!read(changeHead, at))
                return none(kTorn);
            const int32_t n = LoadLE<int32_t>(changeHead.data() + 8);
            if (n < 0)
                return none(kDamaged);
            at += static_cast<int64_t>(journal::kChangeHeadSize) + 2 * int64_t{n};
            if (at > most)
                return none(kDamaged);
        }
        length = at + static_cast<int64_t>(journal::kCrcSize);
    }
    if (length < static_cast<int64_t>(journal::kHeadSize + journal::kCrcSize) && !head.legacy)
        return none(kTorn);
    if (length > most)
        return none(kDamaged);
    if (length > journalLength)
        return none(kTorn);
    std::string bytes(static_cast<size_t>(length), '\0');
    if (!read(bytes, 0))
        return none(kTorn);
    return bytes;
}

// A journal that could have mended something, yet is not applied, is kept
// for whoever looks into the matter: a copy of it (as much as a journal of
// the file can hold) beside it, the newest few of a file's, and the log
// says where. A copy the disk refuses is not left behind half made.
void MFile::SetJournalAside(const std::u16string& why) {
    int64_t size = 0;
    if (const int e = io().size(journalFd_, size))
        FailJournal(sys::fileCauseOf(e, sys::FileOp::Other));
    size = std::min(size, JournalBound());
    const time_t now = static_cast<time_t>(sys::nowSeconds());
    tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    const std::vector<std::string> copies = CopiesOf(JournalPath());
    for (size_t i = 0; i + kCopiesKept <= copies.size(); ++i)
        io().remove(copies[i]);
    std::string aside;
    int fd = -1;
    for (int n = 1;; ++n) {
        aside = JournalPath() + "." + stamp + (n > 1 ? "-" + std::to_string(n) : std::string());
        const int e = io().open(aside, journalPrivate_ ? sys::OpenMode::CreateNewPrivate : sys::OpenMode::CreateNew, fd);
        if (e == EEXIST && n < 1000)
            continue;
        if (e)
            throw MFileException(sys::fileCauseOf(e, sys::FileOp::Open), sys::fromUtf8(aside));
        break;
    }
    const auto fail = [&](int e, sys::FileOp op) {
        io().close(fd);
        io().remove(aside);
        throw MFileException(sys::fileCauseOf(e, op), sys::fromUtf8(aside));
    };
    std::string chunk;
    for (int64_t at = 0; at < size;) {
        chunk.resize(static_cast<size_t>(std::min<int64_t>(size - at, 1 << 16)));
        size_t done = 0;
        if (const int e = io().pread(journalFd_, chunk.data(), chunk.size(), at, done))
            fail(e, sys::FileOp::Read);
        if (done == 0)
            break;
        size_t written = 0;
        if (const int e = io().pwrite(fd, chunk.data(), done, at, written))
            fail(e, sys::FileOp::Write);
        if (written != done)
            fail(ENOSPC, sys::FileOp::Write);
        at += static_cast<int64_t>(done);
    }
    if (const int e = io().sync(fd))
        fail(e, sys::FileOp::Sync);
    io().close(fd);
    SyncFolder();
    sys::logNotice(u"Fajl: " + path_ + u".jnl " + why + u"; nije primenjen, sačuvan je kao " +
                   sys::fromUtf8(aside) + u".");
}

// Emptied, a journal keeps no change and no length, and its sequence moves
// on: what is left of its body can never read as a whole journal again,
// whichever first bytes of the next one a cut lets through.
void MFile::EmptyJournal(uint64_t sequence, journal::Outcome outcome) {
    const std::string head = journal::EmptyHead(sequence + 1, outcome);
    size_t done = 0;
    headSequence_ = std::nullopt;
    if (const int e = io().pwrite(journalFd_, head.data(), head.size(), 0, done))
        FailJournal(sys::fileCauseOf(e, sys::FileOp::Write));
    headSequence_ = sequence + 1;
}

void MFile::RecoverJournal(std::optional<uint64_t> forwardAt, const std::vector<std::string>& recovering) {
    if (temporary_ || !OpenJournal(false))
        return;
    const journal::Head head = ReadJournalHead();
    if (!head.marked) {
        // Emptied by someone, and not yet synced unless it is still as we
        // last synced it: every write of the head moves its sequence on.
        journalDurable_ = durableSequence_ && durableSequence_ == headSequence_;
        return;
    }
    if (forwardAt && (head.legacy || head.sequence != *forwardAt))
        return;  // settled since, or a later update's
    std::u16string fault;
    const std::optional<std::string> bytes = ReadMarkedJournal(head, fault);
    const auto contents = bytes ? journal::Decode(*bytes) : std::nullopt;
    if (bytes && !contents)
        fault = kTorn;
    const std::vector<journal::Change>* changes = contents ? &contents->changes : nullptr;
    bool begun = false, stale = false;
    std::vector<const journal::Change*> behind;
    for (size_t i = 0; changes && i < changes->size(); ++i) {
        const journal::Change& c = (*changes)[i];
        std::string now(c.after.size(), '\0');
        size_t done = 0;
        if (const int e = io().pread(fd_, now.data(), now.size(), c.offset, done))
            Fail(sys::fileCauseOf(e, sys::FileOp::Read));
        now.resize(done);
        const journal::Found found = journal::Classify(c, now);
        if (found == journal::Found::Other) {
            // A cut leaves every change old, new or torn as a write-out tears.
            fault = kStale;
            stale = true;
            continue;
        }
        begun |= found == journal::Found::After || found == journal::Found::Torn;
        if (found == journal::Found::Before || found == journal::Found::Torn)
            behind.push_back(&c);
    }
    const bool current = fault.empty();
    if (current && !begun)
        begun = forwardAt || (!contents->witnesses.empty() && WitnessesBegun(contents->witnesses));
    if (current && begun)
        for (const journal::Change* c : behind) {
            size_t done = 0;
            if (const int e = io().pwrite(fd_, c->after.data(), c->after.size(), c->offset, done))
                Fail(sys::fileCauseOf(e, sys::FileOp::Write));
        }
    // Its writer stopped before the sync that empties it (killed, or the
    // power went): what it wrote is readable now but need not be on the
    // disk, and whoever reads it next may build on it. It is made durable
    // before the journal goes, or the emptied journal could reach the disk
    // without the changes it guarded.
    // A journal not applied is kept only where it could have mended
    // something: one that claims more than its file can hold is damage,
    // whatever it held, and a stale one the file holds begun but not whole
    // was overwritten in the middle of its update. A cut leaves the rest: a
    // torn one never reached the disk whole, so nothing was rewritten after
    // it, and one whose emptying a cut took away finds its changes all new
    // or none begun beside later writes. Those go without a word.
    if (current) {
        if (const int e = io().sync(fd_))
            Fail(sys::fileCauseOf(e, sys::FileOp::Sync));
        if (begun)
            CompleteWitnesses(contents->witnesses, recovering);
    } else if (fault == kDamaged || (stale && begun && !behind.empty())) {
        SetJournalAside(fault);
    }
    EmptyJournal(head.sequence, !current ? journal::Outcome::Unknown
                                : begun  ? journal::Outcome::Forward
                                         : journal::Outcome::Back);
    SyncJournal();
    journal_ = JournalState::None;
}

// "../" is taken from the path as written, as the writer named it, not
// from where a linked folder leads.
std::string MFile::WitnessPath(const journal::Witness& w) const {
    return std::filesystem::path(FolderOf(sys::toUtf8(path_)) + "/" + w.name).lexically_normal().string();
}

// The witness's file opened shared into fd; false when it is gone: missing
// from a folder that is there (a folder away, renamed or a share's
// subfolder unmounted, may come back with it). Held open exclusively
// elsewhere it is not waited for (SetFileBusy): its holder may be
// recovering it and waiting for our file.
bool MFile::OpenWitness(const std::string& path, int& fd) {
    const std::u16string name = sys::fromUtf8(path);
    if (const int e = io().open(path, sys::OpenMode::OpenExisting, fd)) {
        if (std::error_code ec; e == ENOENT && std::filesystem::is_directory(FolderOf(path), ec))
            return false;
        const int cause = sys::fileCauseOf(e, sys::FileOp::Open);
        if (cause == kSharingViolation)
            throw SetFileBusy(cause, name);
        throw MFileException(cause, name);
    }
    if (const int e = sys::takeShareLock(io(), fd, sys::ShareMode::Shared)) {
        io().close(fd);
        fd = -1;
        if (sys::isLockConflict(e))
            throw SetFileBusy(kSharingViolation, name);
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Lock), name);
    }
    return true;
}

// Whether another file of the update shows that it got past its journals.
// That file is synced first where its bytes tell, as what a killed writer
// left there is readable but not yet durable. A witness that is gone tells
// nothing; any other failure to open or read it is thrown, naming it, and
// decides nothing. Held by another (shared-refused, or its range locked by
// an update) it is not waited for (SetFileBusy). A witness this process
// holds locked (a later file of its own update recovers) is ours to read.
bool MFile::WitnessesBegun(const std::vector<journal::Witness>& witnesses) {
    for (const journal::Witness& w : witnesses) {
        if (!journal::WitnessNameAllowed(w.name))
            continue;
        const std::string path = WitnessPath(w);
        int fd = -1;
        if (!OpenWitness(path, fd))
            continue;
        struct Closer {
            int fd;
            ~Closer() { io().close(fd); }
        } closer{fd};
        if (WitnessBegun(w, path, fd))
            return true;
    }
    return false;
}

bool MFile::WitnessBegun(const journal::Witness& w, const std::string& path, int fd) {
    const std::u16string name = sys::fromUtf8(path);
    const auto fail = [&name](int e, sys::FileOp op) { throw MFileException(sys::fileCauseOf(e, op), name); };
    const bool ours = HeldHere(path);
    const auto same = [](const journal::Head& a, const journal::Head& b) {
        return a.marked == b.marked && a.legacy == b.legacy && a.outcome == b.outcome && a.sequence == b.sequence;
    };
    // Its journal read again after its bytes: another process may have
    // settled it (taken it back) and updated it alone in between, to bytes
    // that match ours by chance. The bytes count only beside the journal
    // they were read under.
    for (;;) {
        journal::Head head;
        if (w.sequenced) {
            head = WitnessJournalHead(path + ".jnl");
            if (head.outcome != journal::Outcome::Unknown && journal::EmptiedAfter(head.sequence, w.sequence))
                return head.outcome == journal::Outcome::Forward;
            // Its journal of this update never reached the disk whole: nothing began.
            if (head.sequence == w.sequenceBefore)
                return false;
            // Its journal moved on past this update while ours stands: had
            // the update gone forward there, its recovery would have
            // completed this file first. Its bytes since are a later
            // update's and may match ours by chance.
            const bool ofThisUpdate = head.marked ? head.sequence == w.sequence
                                                  : journal::EmptiedAfter(head.sequence, w.sequence);
            if (!head.legacy && !ofThisUpdate)
                return false;
        }
        bool begun = false;
        for (const journal::Change& c : w.changes) {
            std::string now(c.after.size(), '\0');
            size_t done = 0;
            bool conflict = false;
            if (const int e = ours ? 0 : sys::probeAccess(io(), fd, false, c.offset, static_cast<int64_t>(now.size()), conflict))
                fail(e, sys::FileOp::Lock);
            if (conflict)
                throw SetFileBusy(kLockViolation, name);
            if (const int e = io().pread(fd, now.data(), now.size(), c.offset, done))
                fail(e, sys::FileOp::Read);
            now.resize(done);
            const journal::Found found = journal::Classify(c, now);
            begun = found == journal::Found::After || found == journal::Found::Torn;
            if (begun)
                break;
        }
        if (w.sequenced && !same(head, WitnessJournalHead(path + ".jnl")))
            continue;
        if (begun)
            if (const int e = io().sync(fd))
                fail(e, sys::FileOp::Sync);
        return begun;
    }
}

// The head of a witness's journal; an empty one where there is none.
journal::Head MFile::WitnessJournalHead(const std::string& path) {
    const std::u16string name = sys::fromUtf8(path);
    int fd = -1;
    if (const int e = io().open(path, sys::OpenMode::OpenExisting, fd)) {
        if (e == ENOENT)
            return {};
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Open), name);
    }
    char start[journal::kHeadSize] = {};
    size_t done = 0;
    const int e = io().pread(fd, start, sizeof start, 0, done);
    io().close(fd);
    if (e)
        throw MFileException(sys::fileCauseOf(e, sys::FileOp::Read), name);
    return journal::ReadHead(std::string_view(start, done));
}

// The update went forward here: every other file it names whose journal
// of the update stands marked still goes forward now, under its own lock,
// before this journal is emptied. Later updates of this file alone would
// move on what that file's recovery reads of it here, and take its half
// back. A file completed so completes in turn the others its journal
// names: a later file met first completes the first round's files, and
// they the set's other later files. Those whose recoveries led here are
// under way already, and locked through their own descriptors, which
// would refuse ours. A file this process holds locked was settled by that
// lock; one that is gone has nothing to complete. Any other failure is
// thrown and leaves this journal for the next recovery, as does another's
// lock on that file (SetFileBusy).
void MFile::CompleteWitnesses(const std::vector<journal::Witness>& witnesses, std::vector<std::string> recovering) {
    recovering.push_back(std::filesystem::path(sys::toUtf8(path_)).lexically_normal().string());
    for (const journal::Witness& w : witnesses) {
        if (!w.sequenced || !journal::WitnessNameAllowed(w.name))
            continue;
        const std::string path = WitnessPath(w);
        if (HeldHere(path) || std::find(recovering.begin(), recovering.end(), path) != recovering.end())
            continue;
        // A folder away (renamed, a share's subfolder not mounted) comes
        // back with the file and its journal: this journal stays for then.
        if (std::error_code ec; !std::filesystem::is_directory(FolderOf(path), ec))
            throw MFileException(sys::fileCauseOf(ENOENT, sys::FileOp::Open), sys::fromUtf8(path));
        const journal::Head head = WitnessJournalHead(path + ".jnl");
        if (!head.marked || head.legacy || head.sequence != w.sequence)
            continue;
        MFile other;
        other.path_ = sys::fromUtf8(path);
        other.recordSize_ = 1;  // not known here: its journal is bounded by the file's bytes
        other.shared_ = true;
        if (!OpenWitness(path, other.fd_))
            continue;
        other.open_ = true;
        struct Closer {
            MFile& file;
            ~Closer() {
                file.CloseHandle(false);
                file.ResetState();
            }
        } closer{other};
        const int64_t length = other.Length();
        if (!other.TryWhileLocked(length > 0 ? length : 1, [&] { other.RecoverJournal(w.sequence, recovering); }))
            throw SetFileBusy(kLockViolation, other.path_);
    }
}

bool MFile::ClearJournalDurably() noexcept {
    if (!ClearJournal(journal::Outcome::Back))
        return false;
    if (journalFd_ >= 0 && io().sync(journalFd_) != 0)
        return false;
    JournalSynced();
    return true;
}

bool MFile::ClearJournal(journal::Outcome outcome) noexcept {
    journal_ = JournalState::None;
    if (journalFd_ < 0)
        return true;
    char start[journal::kHeadSize] = {};
    size_t done = 0;
    const bool read = io().pread(journalFd_, start, sizeof start, 0, done) == 0;
    const journal::Head was = journal::ReadHead(std::string_view(start, done));
    const bool whole = read && done == sizeof start && !was.legacy;
    const std::string head = journal::EmptyHead(was.sequence + 1, read ? outcome : journal::Outcome::Unknown);
    const size_t length = read ? head.size() : journal::kMarkSize;
    journalDurable_ = false;
    headSequence_ = std::nullopt;
    if (io().pwrite(journalFd_, head.data(), length, 0, done) != 0 || done != length)
        return false;
    if (whole)
        headSequence_ = was.sequence + 1;
    return true;
}

void MFile::SyncJournal() {
    if (journalFd_ < 0 && !OpenJournal(false)) {
        journalDurable_ = true;
        return;
    }
    if (const int e = io().sync(journalFd_))
        FailJournal(sys::fileCauseOf(e, sys::FileOp::Sync));
    JournalSynced();
}

// The journal as the next read or write outside the lock may trust it: a
// marked one (its writer died, or is writing back now) is completed under
// the file's lock first, which waits for a live writer to end.
journal::Head MFile::SettledJournalHead() {
    if (temporary_ || !OpenJournal(false))
        return {};
    journal::Head head = ReadJournalHead();
    if (!head.marked)
        return head;
    const int64_t length = Length();
    WhileLocked(length > 0 ? length : recordSize_, [&] {
        RecoverJournal();
        head = ReadJournalHead();
    });
    return head;
}

// Whether the journal changed since head was read: an update wrote in place
// meanwhile, or its journal is marked still.
bool MFile::JournalMoved(const journal::Head& head) {
    if (temporary_ || !OpenJournal(false))
        return false;
    const journal::Head now = ReadJournalHead();
    return now.marked || now.sequence != head.sequence || now.legacy != head.legacy;
}

// A change in place outside an update's write-back (a write through, one
// without the cache, a truncation) has no journal of its own: a marked one
// is completed first, and an emptied one is made durable, or a power cut
// could bring it back to meet this change. A write past the counted
// records changes nothing such a journal holds; a count written alone
// has the emptying synced with what it names (CountMeetsEmptiedJournal).
void MFile::SettleJournalBeforeChange(bool inPlace) {
    if (temporary_)
        return;
    if (ProbesAccess())
        SettledJournalHead();
    if (inPlace && (ProbesAccess() || !journalDurable_))
        SyncJournal();
}

}  // namespace MLib

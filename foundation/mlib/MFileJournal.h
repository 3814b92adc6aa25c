#pragma once
// The journal of an update's in-place changes, "<record file>.jnl" beside
// the file. Integers little-endian:
//   +0  "MJN2"
//   +4  int32 number of changes
//   +8  int64 length of the whole journal, its CRC included
//   +16 uint64 sequence: one more than the journal this one replaced
//   +24 each change: int64 offset in the file, int32 length n, the n bytes
//       the file held before, the n bytes it holds after
//   then, when the update rewrites other files too (below), the witnesses:
//       int32 number of files; each: int32 length and the bytes of its name
//       (UTF-8, relative to this file's folder: a plain name, perhaps
//       under "../" and one folder, no more), int32 number of changes, the
//       changes as above
//     and, where written, for each witness in turn: uint64 the sequence
//       its journal had before this update, uint64 the sequence of its
//       journal of this update (a journal without them reads as before)
//   then uint32 CRC-32 of every byte before it
// Empty (no update being written back) when it starts with neither "MJN2"
// nor "MJN1": an update that ends overwrites the head with an empty one
// (no changes, no length, the sequence one more) rather than cut the file,
// so the next journal reuses its blocks and its sync carries no change of
// length. Its mark says how the update ended where that is known: "MJNF"
// gone forward (written back whole, or rolled forward), "MJNB" taken back
// (or never begun); four zeros otherwise. Only its last byte differs from
// "MJN2", so a cut that tears the head leaves it marked or says the
// outcome. The old body stays behind the empty head, but can
// never read as a journal again: a next journal torn in its first sector
// leaves a count, a length or a sequence the old body's CRC does not
// cover. Bytes past the length are left from an earlier, longer journal
// and are never read. A journal whose CRC fails, or that is shorter than
// it claims, was torn: it never reached the disk whole, so nothing was
// rewritten after it. One that claims more than a journal of its file can
// hold (a change per record below the count, the prefix and the header
// block) is damaged. "MJN1" (the same without the length and the
// sequence, changes from +8) is read the same way, each change bounded as
// it is met. A marked journal that is torn, damaged or stale (below) is
// never applied and never stops its file: it is emptied. Where it could
// have mended something (damaged, or stale amid its own update: some
// changes new, some old) a copy of it goes beside it first
// ("<name>.jnl.<date>-<time>", the newest three of a file's kept) and the
// log says so; what a cut leaves (torn, or stale beside later writes with
// its changes all new or none) goes without a word.
//
// A lock set's update writes it and syncs it in the round before the
// counts, with the file itself: every record the update appends (the count
// names them only once the prefix, a journaled change, is written), and
// whatever a killed writer left in the page cache, where the journal's old
// images were read from. It rewrites the file in place in its rounds and
// empties the journal once the file is synced. A
// change is one record, the header block, or the prefix as the update
// leaves it (changed or not: a later update that moved the count shows
// there).
//
// The next lock of the file, by any process, and any reader or writer
// outside a lock that finds the journal marked (MFile.cpp, ReadChecked), takes the
// file's lock and settles it:
// - A change the file holds with any byte neither old nor new, or torn in
//   a way no write-out leaves, makes the journal stale: someone wrote the
//   file after it, and it mends nothing. A write-out reaches the disk in
//   sectors of 512 bytes, each whole or not at all, in any order, of which
//   only one may be cut short (only its first bytes written): so within a
//   sector the new bytes of a change come first.
// - Otherwise, when any change holds new bytes, the whole journal is
//   rolled forward: every change is written new, however few of its pages
//   the cut kept. When none does, the update never began in place and
//   stays absent.
// - When none does, the witnesses tell whether the update began on another
//   file: each is read where it sits, and a change it holds new or torn
//   means the update got past its journals. The file is then rolled
//   forward too, once the witness is synced (a killed writer's bytes there
//   are readable, not yet durable).
// Either way the file is synced before the journal is emptied, as its
// writer never got to, and the emptying is synced too: a killed writer's
// changes are readable but not durable, and whoever reads them may build
// on them; and a journal that came back after the file changed again
// could find that change half old, half new.
//
// Rounds. A set's files are written back round by round, each round synced
// before the next begins (LockSet.h). Every journal of the set is durable
// before any file is rewritten, so once one file holds new bytes the whole
// update goes forward. Each journal names as its witnesses the changes of
// the set's first round that rewrites anything (its other files, for a
// file of that round): a cut in a later round finds that round whole, a
// cut in it finds some of it new unless nothing of the update began. A
// file of the set that only appends journals its count then, so that it
// goes forward with the rest. The set's files may lie in two folders (a
// year's and its premises'): a witness is named relative to the journal,
// one folder up or down at most. An update whose files lie further apart,
// or whose witnesses would outgrow kWitnessBytes, names none: each file
// then goes forward only where it holds new bytes, and the rounds' order
// keeps a later one from going ahead of an earlier one a cut lost.
//
// The first round's files outlive their witnessing: an update of one of
// them alone, after a cut, would move on what the others go by. So their
// journals name the set's later files as well (without changes: those
// witness nothing, but carry the sequences), and stay marked until the
// last round is synced. A recovery that goes forward completes every
// other file its journal names whose journal of this update stands marked
// still, under that file's lock, before its own journal is emptied; the
// next lock of a first-round file thus finishes the set before an update
// of its own begins. A file so completed completes the others its own
// journal names in turn, all but those whose recoveries led to it: a
// later file met first completes the first round's files, and through
// them the set's other later files, before any of those journals goes.
// A write-back that fails once the journals are durable
// (the process going on) leaves the files as a cut there would: no file of
// the set is taken back or has its journal emptied alone, and the next
// lock or read of any of them settles the set.
//
// What a witness holds may come back by chance: after a cut in the
// journals' round, a later append to the witness can bring its count to
// the witnessed one. So each journal also names the sequence each witness's
// journal had before the update and the one of its journal of the update
// (a journal's sequence moves on by a random step, so that one a cut lost
// is never reused): a witness whose journal still stands where it stood
// before never got this update's journal, and the update never began; one
// emptied right after it tells how it ended ("MJNF", "MJNB"); one whose
// journal of the update stands marked is judged by its bytes, which no
// update can have touched since; one that moved on past it is judged by
// its bytes, as is a journal without the sequences.
//
// A witness that is gone tells nothing. Any other failure to open or read
// a witness, or its journal's head, fails the recovery and names the file:
// nothing is emptied or rolled either way, and the next lock tries again.
//
// Emptying. The writer empties the journal after its round's sync (a
// first-round file's after the last round's) without a sync of its own:
// the next update's journal replaces it on the disk before that update
// rewrites anything in place. A change in place outside
// an update (a file written through, one written without its cache, a
// truncation) syncs the emptied journal first, and so does a count written
// with no journal of its own (an append, a cut with the update), in the
// round that syncs the records it names: come back, the journal would find
// the count at its old value again and roll its own count forward over it.
// A head found emptied with the sequence this object last synced is known
// durable; any other may be another process's unsynced emptying. A file made anew where an
// earlier one left its journal sets that journal aside; deleting a record
// file (MFile::Delete) deletes its journal.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace MLib::journal {

struct Change {
    int64_t offset = 0;
    std::string before, after;  // the same length
};

// Changes of another file of the same update, by its name relative to
// the journal's folder, with the sequences of that file's journal before
// the update and of its journal of the update, where the journal holds them.
struct Witness {
    std::string name;
    std::vector<Change> changes;
    bool sequenced = false;
    uint64_t sequenceBefore = 0;
    uint64_t sequence = 0;
};

struct Contents {
    std::vector<Change> changes;
    std::vector<Witness> witnesses;
};

// The journal's first bytes: the mark, the count, the length, the sequence.
constexpr size_t kHeadSize = 24;
constexpr size_t kMarkSize = 4;
constexpr size_t kCrcSize = 4;
// What every change costs besides its two images.
constexpr size_t kChangeHeadSize = 12;
// The most a journal's witnesses may take, their counts and names included.
constexpr size_t kWitnessBytes = 64 * 1024;

// How an emptied journal's update ended, as its mark says.
enum class Outcome { Unknown, Forward, Back };

struct Head {
    bool marked = false;
    bool legacy = false;    // "MJN1": no length, no sequence; changes from +8
    Outcome outcome = Outcome::Unknown;  // of an emptied one
    int32_t count = 0;
    int64_t length = 0;     // 0 for "MJN1"
    uint64_t sequence = 0;  // kept when the journal is emptied
};
// The journal's first bytes (fewer when the file is shorter).
Head ReadHead(std::string_view start);

std::string Encode(const std::vector<Change>& changes, uint64_t sequence, const std::vector<Witness>& witnesses = {});
// Nothing when the bytes hold no whole journal.
std::optional<Contents> Decode(std::string_view bytes);
// What the witnesses take in a journal.
size_t WitnessSize(const std::vector<Witness>& witnesses);
// The head of an emptied journal: no changes, no length, the outcome's mark.
std::string EmptyHead(uint64_t sequence, Outcome outcome = Outcome::Unknown);
// The sequence of a journal written over a head of this sequence: one
// more, and a random step on, so that a journal a cut lost is never
// followed by another of its sequence.
uint64_t NextSequence(uint64_t sequence);
// Whether a head emptied after the journal of this sequence may read so:
// each byte of its sequence that of the journal or of the one after, as a
// cut leaves the head's write.
bool EmptiedAfter(uint64_t emptied, uint64_t sequence);
// Whether a witness's name stays within reach: a plain name, perhaps under
// "../" and one folder; and the name of one file as seen from another's
// folder, empty where they lie further apart.
bool WitnessNameAllowed(std::string_view name);
std::string WitnessName(const std::string& fromPath, const std::string& toPath);

enum class Found {
    Same,    // old and new alike: the change tells nothing
    Before,  // wholly old
    After,   // wholly new
    Torn,    // some of each, as a cut write-out leaves them
    Other,   // bytes neither old nor new, or an order no write-out leaves
};
// What the file holds of a change at its offset.
Found Classify(const Change& change, std::string_view onDisk);

}  // namespace MLib::journal

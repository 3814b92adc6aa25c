#pragma once
// The journal of an update's in-place changes, "<record file>.jnl" beside
// the file. Integers little-endian:
//   +0  "MJN1"
//   +4  int32 number of changes
//   +8  each change: int64 offset in the file, int32 length n, the n bytes
//       the file held before, the n bytes it holds after
//   then uint32 CRC-32 of every byte before it
// Empty (no update being written back) when it does not start with
// "MJN1": an update that ends overwrites the mark with zeros rather than
// cut the file, so the next journal reuses its blocks and its sync carries
// no change of length. Bytes after the CRC are left from an earlier,
// longer journal. A journal whose CRC fails was torn: it never reached the
// disk whole, so nothing was rewritten after it.
//
// A lock set's update writes it and syncs it in the round before the
// counts, rewrites the file in place in its rounds, and empties it once
// the file is synced. A change is one record, the header block, or the
// prefix as the update leaves it (changed or not: a later update that
// moved the count shows there). The next lock of the file, by any process,
// mends what a power cut tore: a change that the file holds half new and
// half old (every byte old or new, some of each) is written again whole.
// A change the file holds whole, old or new, stays. Either way the file is
// synced before the journal is emptied, as its writer never got to: a
// killed writer's changes are readable but not durable, and the reader may
// build on them. When any change holds other bytes, someone wrote the file
// since the journal's update ended (its emptying never reached the disk):
// the journal is stale and mends nothing. Only torn changes are redone: the journals of a set's files are
// not synced together, and completing all of one could put a later
// round's write ahead of an earlier one's.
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

constexpr size_t kMarkSize = 4;
// Whether a journal's first bytes mark it as holding one.
bool Marked(std::string_view start);

std::string Encode(const std::vector<Change>& changes);
// Nothing when the bytes hold no whole journal.
std::optional<std::vector<Change>> Decode(std::string_view bytes);

enum class Found { Before, After, Torn, Other };
// What the file holds of a change.
Found Classify(const Change& change, std::string_view onDisk);

}  // namespace MLib::journal

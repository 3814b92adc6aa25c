#pragma once
// What a header-mode record file holds on disk, from its length. The stored
// count comes from a shared file that another program may have damaged; the
// length does not lie, so it sizes work and memory. Blocks an update still
// holds in its cache are not on disk yet: inside an update both are lower
// bounds.
#include <cstdint>
#include <optional>

#include "foundation/mlib/MFile.h"

// None when the length cannot be read.
std::optional<int64_t> LengthOnDisk(const MLib::MFile& file);
// Whole records after the prefix and header block; none as above.
std::optional<int64_t> RecordsOnDisk(const MLib::MFile& file);

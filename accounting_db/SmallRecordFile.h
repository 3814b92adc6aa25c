#pragma once
// The small frame files of an accounting database, the companies and the
// premises of a company: shared record files whose 4-byte header block holds
// one counter.
//
// Header-mode record file, shared, header size 4:
//   header +0  int32  the counter; what it counts is the table's
#include <cstdint>

#include "foundation/mlib/MFileRegistry.h"
#include "foundation/mlib/MPath.h"

class SmallRecordFile : public MLib::MFileRef {
public:
    static constexpr int kOpenFlags = MLib::MFile::kHeaderMode | MLib::MFile::kShared;
    static constexpr int kHeaderSize = 4;

    SmallRecordFile(const MLib::MPath& folder, const char16_t* name, int recordSize);

    int32_t ReadCounter();
    // Inside the caller's update.
    void WriteCounter(int32_t value);
    // Record n in an update of its own; nothing for n < 1.
    void WriteRecordAt(const void* record, int n);
};

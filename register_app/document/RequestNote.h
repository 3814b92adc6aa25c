#pragma once
// Which receipt record an invoice in doubt belongs to, so that a late answer
// is stored in that record and nowhere else.
//
// "RequestRec.dat" (data folder): one 84-byte record without prefix: the
// request id as UTF-16LE in 40 units (at most 39, zero-padded), then the
// record number as int32 little-endian (0: a copy, stored nowhere). Written
// whole through the atomic writer, removed when the doubt is resolved, and
// then only once the client's own record of it is gone on the disk. It
// counts only while the processor client holds the same id in doubt.
#include <cstdint>
#include <optional>
#include <string>

namespace doc {

struct RequestNote {
    static constexpr const char16_t* kFileName = u"RequestRec.dat";
    static constexpr size_t kRecordBytes = 84;
    static constexpr size_t kIdUnits = 40;

    std::string requestId;
    int32_t record = 0;

    // The note in folder, or nullopt when there is none or it does not read.
    static std::optional<RequestNote> Read(const std::u16string& folder);
    // False when it could not be written (the old note stays whole).
    bool Write(const std::u16string& folder) const;
    static void Remove(const std::u16string& folder);
};

}  // namespace doc

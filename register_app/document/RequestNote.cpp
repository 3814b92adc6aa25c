/*
 * Keeps the single note that ties a request id to a receipt record, packing it byte by byte so the
 * layout does not depend on the machine. Write refuses an id too long for Read to return whole,
 * and Read takes a short or implausible record for no note.
 */
#include "register_app/document/RequestNote.h"

#include <fstream>
#include <iterator>

#include "foundation/mlib/MPath.h"
#include "platform/sys/atomic_write.h"
#include "platform/sys/file_io.h"
#include "platform/sys/utf.h"

namespace doc {

namespace {

std::string PathIn(const std::u16string& folder) {
    MLib::MPath path(folder);
    path.Append(RequestNote::kFileName);
    return sys::toUtf8(path.Text());
}

}  // namespace

// The stream is binary and exactly one record is read; bytes after it are ignored.
std::optional<RequestNote> RequestNote::Read(const std::u16string& folder) {
    std::ifstream in(PathIn(folder), std::ios::binary);
    if (!in)
        return std::nullopt;
    unsigned char bytes[kRecordBytes] = {};
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof bytes))
        return std::nullopt;  // a short file is no note
    std::u16string id;
    // The last unit is never read, so an id without a terminator still ends at 39 units.
    for (size_t i = 0; i < kIdUnits - 1; ++i) {
        const char16_t c = static_cast<char16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
        if (c == 0)
            break;
        id += c;
    }
    RequestNote note;
    note.requestId = sys::toUtf8(id);
    const unsigned char* r = bytes + 2 * kIdUnits;
    // Widened to unsigned before shifting, so a high top byte cannot overflow int. Bytes 44, 1, 0,
    // 0 give 44 + 256 = 300.
    note.record = static_cast<int32_t>(uint32_t(r[0]) | uint32_t(r[1]) << 8 | uint32_t(r[2]) << 16 | uint32_t(r[3]) << 24);
    // Record 0 passes, as it marks a copy.
    if (note.requestId.empty() || note.record < 0)
        return std::nullopt;
    return note;
}

bool RequestNote::Write(const std::u16string& folder) const {
    const std::u16string id = sys::fromUtf8(requestId);
    if (id.empty() || id.size() >= kIdUnits)
        return false;
    unsigned char bytes[kRecordBytes] = {};
    for (size_t i = 0; i < id.size(); ++i) {
        bytes[2 * i] = static_cast<unsigned char>(id[i] & 0xFF);
        bytes[2 * i + 1] = static_cast<unsigned char>(id[i] >> 8);
    }
    const uint32_t r = static_cast<uint32_t>(record);
    for (int k = 0; k < 4; ++k)
        bytes[2 * kIdUnits + k] = static_cast<unsigned char>(r >> (8 * k));
    return static_cast<bool>(sys::writeFileAtomically(PathIn(folder), bytes, sizeof bytes));
}

void RequestNote::Remove(const std::u16string& folder) { sys::currentFileIo().remove(PathIn(folder)); }

}  // namespace doc

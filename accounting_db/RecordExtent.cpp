/*
 * Works out how many records a file holds from its byte length, passing a failed length query on
 * as no value.
 */
#include "accounting_db/RecordExtent.h"

#include <filesystem>
#include <system_error>

#include "platform/sys/utf.h"

std::optional<int64_t> LengthOnDisk(const MLib::MFile& file) {
    std::error_code ec;
    const auto length = std::filesystem::file_size(sys::toUtf8(file.GetPath()), ec);
    if (ec)
        return std::nullopt;
    return static_cast<int64_t>(length);
}

std::optional<int64_t> RecordsOnDisk(const MLib::MFile& file) {
    const std::optional<int64_t> length = LengthOnDisk(file);
    if (!length)
        return std::nullopt;
    // The division drops an incomplete last record: 250 bytes past base at 100 each give 2.
    const int64_t base = MLib::MFile::kPrefixSize + int64_t{file.GetHeaderSize()};
    return *length > base ? (*length - base) / file.GetRecordSize() : 0;
}

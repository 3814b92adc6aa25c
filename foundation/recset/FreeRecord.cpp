#include "foundation/recset/FreeRecord.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace free_record {

int AppendNo(MLib::MFileRef& file, int count) {
    if (count == INT_MAX)
        throw MLib::MFileException(MLib::kEndOfFile, file.File()->GetPath());
    return count + 1;
}

int Find(MLib::MFileRef& file, int count, int searchSwitch, int mode, void* probe,
         const std::function<bool(const void*)>& isBlank) {
    const int after = AppendNo(file, count);
    int result = 0;
    if (searchSwitch == kSearchOn) {
        if (mode == kFirstBlank) {
            for (int n = 1; n <= count && result == 0; ++n) {
                file.ReadRecord(probe, n);
                if (isBlank(probe))
                    result = n;
            }
        } else {
            // The last record in use, sought from the end: a file in use
            // mostly ends with one, and a pass from the start would read it
            // whole at every new record.
            for (int n = count; n >= 1 && result == 0; --n) {
                file.ReadRecord(probe, n);
                if (!isBlank(probe))
                    result = n;
            }
        }
        if (mode == kAfterLastUsed)
            ++result;
    }
    return result != 0 ? result : after;
}

int TrimBlankTail(MLib::MFileRef& file, int keep, const std::function<bool(const void*)>& isBlank) {
    std::vector<unsigned char> record(static_cast<size_t>(file.File()->GetRecordSize()));
    int count = file.GetRecordCount();
    for (keep = std::max(keep, 0); count > keep; --count) {
        file.ReadRecord(record.data(), count);
        if (!isBlank(record.data()))
            break;
        file.Truncate(count - 1);
    }
    return count;
}

}  // namespace free_record

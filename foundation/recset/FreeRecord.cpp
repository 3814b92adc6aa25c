#include "foundation/recset/FreeRecord.h"

namespace free_record {

int Find(MLib::MFileRef& file, int count, int searchSwitch, int mode, void* probe,
         const std::function<bool(const void*)>& isBlank) {
    int result = 0;
    if (searchSwitch == kSearchOn) {
        for (int n = 1; n <= count; ++n) {
            file.ReadRecord(probe, n);
            const bool blank = isBlank(probe);
            if (mode == kFirstBlank) {
                if (blank) {
                    result = n;
                    break;
                }
            } else if (!blank) {
                result = n;
            }
        }
        if (mode == kAfterLastUsed)
            ++result;
    }
    return result != 0 ? result : count + 1;
}

}  // namespace free_record

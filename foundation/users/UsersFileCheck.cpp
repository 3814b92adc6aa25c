/*
 * Rejects a bad layout from the size and prefix alone, then unscrambles names in local copies
 * until one active, named record turns up, so the caller's bytes stay as they were.
 */
#include "foundation/users/UsersFileCheck.h"

#include <cstdint>
#include <cstring>

#include "foundation/users/UserRecord.h"

namespace users {
namespace {

constexpr size_t kPrefixSize = 12;

int32_t PrefixValue(std::string_view bytes, int index) {
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + 4 * index, sizeof value);
    return value;
}

}  // namespace

bool IsUsableUsersFile(std::string_view bytes) {
    // The length test must come first: the unsigned subtraction would wrap for fewer than 12
    // bytes, and PrefixValue checks no bounds. 214 bytes pass as 12 + 2 * 101.
    if (bytes.size() < kPrefixSize || (bytes.size() - kPrefixSize) % kUserRecordSize != 0)
        return false;
    const int32_t count = PrefixValue(bytes, 0);
    if (PrefixValue(bytes, 1) != kUserRecordSize || PrefixValue(bytes, 2) != 0)
        return false;
    const size_t records = (bytes.size() - kPrefixSize) / kUserRecordSize;
    if (count < 1 || static_cast<size_t>(count) > records)
        return false;
    // Records behind the first count ones are not looked at.
    for (int32_t n = 0; n < count; ++n) {
        USCFGREC r;
        std::memcpy(&r, bytes.data() + kPrefixSize + n * kUserRecordSize, sizeof r);
        UnscrambleField(r.name);
        if (r.deleted == 0 && !FieldText(r.name).empty())
            return true;
    }
    return false;
}

}  // namespace users

#pragma once
// Whether the bytes of a users file may replace the register's own copy:
// the prefix {count, 101, 0}, a whole number of records behind it and at
// least count of them, and among those an active user with a name. A copy
// that fails could log nobody in (or only whoever its damage left), so it
// must never replace a good one.
#include <string_view>

namespace users {

bool IsUsableUsersFile(std::string_view bytes);

}  // namespace users

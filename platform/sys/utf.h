#pragma once
// UTF-16 (the core's text) <-> UTF-8 (system calls, cpprestsdk).
#include <string>
#include <string_view>

namespace sys {

std::string toUtf8(std::u16string_view text);
// Malformed UTF-8 becomes U+FFFD; code points above U+FFFF become surrogate pairs.
std::u16string fromUtf8(std::string_view text);

}  // namespace sys

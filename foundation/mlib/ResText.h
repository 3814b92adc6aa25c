#pragma once
// The program's string table as the core layers see it: texts by resource
// number. The table lives with the user interface; the application installs
// its lookup here. With none installed every number gives the empty text.
#include <functional>
#include <string>

#include "platform/sys/scoped_hook.h"

namespace MLib {

using ResTextLoader = std::function<std::u16string(unsigned id)>;

// Returns the previous lookup; an empty function removes it.
ResTextLoader SetResTextLoader(ResTextLoader loader);
using ScopedResTextLoader = sys::ScopedHook<ResTextLoader, &SetResTextLoader>;
std::u16string LoadResText(unsigned id);

}  // namespace MLib

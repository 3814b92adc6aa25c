#pragma once
// The journal entry's record rules live beside the entry, which CLog needs
// complete before it derives from RecSetT<LOG>.
#include "foundation/recset/CLog.h"

/*
 * Fetches a premises' scale settings as raw record bytes, with no check on the way, so IsUsable
 * must pass before the lengths are relied on.
 */
#include "register_app/files/ScaleLayout.h"

#include <cstring>
#include <filesystem>

#include "foundation/mlib/MFile.h"
#include "foundation/mlib/NumberedName.h"

namespace {
constexpr const char16_t* kFileTemplate = u"VagaXX.dat";
}

bool ScaleLayout::IsUsable() const {
    if (prefixLength <= 0)
        return false;
    // Length 5 with 3 decimals leaves 2 integer digits and passes; 12 with 0 leaves 12 and fails.
    return prefixLength <= kMaxPrefix && codeLength >= 0 && codeLength <= kMaxCode && stripAll >= 0 &&
           stripCount >= 0 && quantityDecimals >= 0 && quantityLength >= quantityDecimals &&
           quantityLength - quantityDecimals <= kMaxIntegerDigits;
}

ScaleLayout ScaleLayout::Read(const std::u16string& folder, int premisesId) {
    // Zeroed so that without a record prefixLength stays 0 and IsUsable returns false.
    ScaleLayout layout{};
    MLib::MFile file;
    file.Open(folder.c_str(), MLib::MakeNumberedName(kFileTemplate, premisesId), sizeof(ScaleLayout),
              MLib::MFile::kShared | MLib::MFile::kPrivate);
    if (file.GetRecordCount() > 0)
        file.ReadRecord(&layout, 1);
    file.Close();
    return layout;
}

/*
 * Keeps key codes as fixed-size records, numbered from 1, in a file chosen by premisesId, and
 * fills an empty file with default records.
 */
#include "register_app/files/CSpeedKey.h"

#include <cstring>

#include "foundation/mlib/NumberedName.h"

namespace {
constexpr const char16_t* kFileTemplate = u"SpKeyXX.dat";
}

CSpeedKey::CSpeedKey(const std::u16string& folder, int premisesId) {
    file_.Open(folder.c_str(), MLib::MakeNumberedName(kFileTemplate, premisesId), kRecordSize,
               MLib::MFile::kShared | MLib::MFile::kPrivate);
    if (file_.GetRecordCount() == 0) {
        char none[kRecordSize] = "0";
        for (int k = 1; k <= kDefaultKeys; ++k)
            file_.WriteRecord(none, k);
        file_.Flush();
    }
}

CSpeedKey::~CSpeedKey() {
    try {
        file_.Close();
    } catch (...) {
        // Nothing is written on closing; a failed close loses nothing.
    }
}

int CSpeedKey::KeyCount() { return file_.GetRecordCount(); }

// A number outside 1 to KeyCount gives "0", the same text as a default record.
void CSpeedKey::ReadKey(int k, char (&code)[kRecordSize]) {
    std::memset(code, 0, sizeof code);
    if (k < 1 || k > file_.GetRecordCount()) {
        code[0] = '0';
        return;
    }
    file_.ReadRecord(code, k);
    // Ends the text even when the stored record fills all its bytes.
    code[kRecordSize - 1] = 0;
}

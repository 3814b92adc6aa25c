/*
 * Turns two CSV files into in-memory lists of code and text pairs, which FindCode then searches by
 * exact text. Problems in reading go to messages_ through ReportError, while the caller learns of
 * them from a false result or loaded_.
 */
#include "register_app/files/CKupSifr.h"

#include <string>

#include "fiscal_client/processor/AppMessages.h"
#include "foundation/mlib/MPath.h"
#include "platform/sys/utf.h"
#include "register_app/files/CsvReader.h"

CKupSifr::CKupSifr(std::u16string folder, AppMessages& messages) : folder_(std::move(folder)), messages_(messages) {
    loaded_ = LoadTable(kIdKindsFile, idKinds_);
    if (loaded_)
        loaded_ = LoadTable(kOptionalKindsFile, optionalKinds_);
}

bool CKupSifr::LoadTable(std::u16string_view name, std::vector<Entry>& list) {
    CsvReader reader([this](std::u16string_view text) { ReportError(text); });
    MLib::MPath path(folder_);
    path.Append(name);
    if (!reader.Read(path.Text(), false))
        return false;
    if (reader.lineCount < 1 || reader.columnCount != 2) {
        std::u16string text = u"Fajl " + std::u16string(name) + u" ne sadrži podatke";
        ReportError(text);
        return false;
    }
    // Cleared only once the file has passed the checks, so a failed load leaves the list as it
    // was.
    list.clear();
    // The code goes through an integer and back: 7 is stored as "7", so FindCode does not match
    // "07".
    for (const auto& row : reader.rows)
        list.push_back({sys::fromUtf8(std::to_string(row[0].GetInt())), row[1].GetWString()});
    return true;
}

void CKupSifr::ReportError(std::u16string_view text) const {
    messages_.ReportMessage(text, false, true, kSeverityError, true);
}

// The index fits the list GetEntries returns for the same idKinds.
int CKupSifr::FindCode(std::u16string_view code, bool idKinds) const {
    const std::vector<Entry>& list = List(idKinds);
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].code == code)
            return static_cast<int>(i);
    return -1;
}

bool CKupSifr::CheckBuyerId(std::u16string_view kind, std::u16string_view id, bool idKinds) const {
    if (idKinds && kind == u"11")
        return CheckKind11(id);
    return true;
}

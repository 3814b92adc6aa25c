/*
 * Joins the configured number and the program's file version into one text, keeping nothing
 * between calls.
 */
#include "register_app/document/SoftwareId.h"

#include "foundation/mlib/CMyReg.h"
#include "foundation/mlib/Version.h"

namespace doc {

int SoftwareIdNumber() {
    MLib::CMyReg reg;
    return reg.GetInt(u"Settings", u"SoftwareId", REGISTER_SOFTWARE_ID);
}

std::u16string SoftwareId() {
    const std::string number = std::to_string(SoftwareIdNumber());
    // Digits are ASCII, so each char widens unchanged.
    return std::u16string(number.begin(), number.end()) + u"/" + MLib::CVerInfo::GetFileVersion().ToString();
}

}  // namespace doc

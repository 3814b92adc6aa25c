#pragma once
// The register's software identification, sent as every invoice's number:
// the software id number, "/", and the program's file version "%d.%03d".
// The number is a setting ("Settings", "SoftwareId") whose default is the
// build's REGISTER_SOFTWARE_ID; the About page shows the same number.
#include <string>

namespace doc {

int SoftwareIdNumber();
std::u16string SoftwareId();

}  // namespace doc

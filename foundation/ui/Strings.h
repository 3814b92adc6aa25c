#pragma once
// The program's string table: texts by resource id.
#include <string>

// Notice and error titles of balloons and boxes.
constexpr unsigned IDS_NOTICE = 130;  // "Obaveštenje"
constexpr unsigned IDS_ERROR = 131;   // "Greška"

// The text with that id; empty for an unknown id.
std::u16string LoadResString(unsigned id);

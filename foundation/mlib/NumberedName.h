#pragma once
// Numbered file and folder names: the last run of upper-case 'X' in a template
// is replaced by a register, premises, company or year number, zero-padded to
// the run's width ("TrRacXX.dat" with 7 -> "TrRac07.dat").
#include <string>
#include <string_view>

namespace MLib {

// Throws std::invalid_argument when the number needs more characters than
// the run holds: it would otherwise name another register's file.
std::u16string MakeNumberedName(std::u16string_view tmpl, int number);
void ApplyNumberedName(std::u16string& name, int number);
std::u16string& AssignNumberedName(std::u16string& name, std::u16string_view tmpl, int number);

}  // namespace MLib

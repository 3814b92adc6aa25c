#pragma once
// Small data helpers shared by the tables: document dates, key packing,
// payment-reference check digits, goods-code checks, amounts in words and
// the entries of the tables' context menu.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/mlib/CTime.h"

// Today at 00:00; 31 December of the business year of "MnCfg.dat" when that
// year lies before this one. Today when no record is loaded.
MLib::CTime GetDefaultDocDate();
MLib::CTime FirstOfMonth(const MLib::CTime& t);
MLib::CTime FirstOfDefaultMonth();
// 1 January of the business year (this year when no record is loaded).
MLib::CTime FirstOfBusinessYear();

// A byte-sized number above a 24-bit one: the debt tables' index key.
inline int32_t PackByteHigh(int32_t high, int32_t low) {
    return static_cast<int32_t>(static_cast<uint32_t>(low) | (static_cast<uint32_t>(high) << 24));
}
inline int32_t UnpackLow24(int32_t v) { return v & 0xFFFFFF; }
inline int32_t UnpackHigh8(int32_t v) { return v >> 24; }

// ISO 7064 MOD 97-10 check digits of a payment reference: digits stay,
// 'A'..'Z' count 10..35, anything else is left out. Two digits, 02..98.
std::string CheckDigits97(std::string_view reference);

// In place; the same text back.
char* CommaToPoint(char* text);
char* PointToComma(char* text);

// One line of a file through the file-I/O seam, from position on: CRs are
// left out, the line ends at CR LF or after maxLength - 1 bytes; the buffer
// (maxLength bytes) is zero-terminated. Returns the length; position moves on.
int ReadFileLine(int fd, int64_t& position, char* buffer, int maxLength);

// By the goods-code options of "MnCfg.dat" (+324): unchecked codes pass,
// as do short codes or codes with non-digits where the options say so;
// otherwise the GTIN check digit decides.
int CheckGoodsCode(std::string_view code);

// "hiljadu dvesta trideset četiri dinara i pedeset para"; the texts
// "negativan broj!" below 0 and "bilion ili više!" from 10^12 on.
void AmountInWords(double amount, std::u16string& out);

struct MenuEntry {
    int id;  // 0 for a separator
    std::u16string caption;
    bool separator;
};

namespace menu_command {
constexpr int kSeparator = 0x800;
constexpr int kCard = 32850;
constexpr int kDelete = 32851;
constexpr int kOpen = 32852;
constexpr int kEdit = 32853;
constexpr int kOpenDocument = 32854;
}  // namespace menu_command

// Drops the menu's first entry when asked, then appends a separator for each
// 0x800 and an item for each known command of ids (ended by 0).
void BuildContextMenu(std::vector<MenuEntry>& menu, bool removeFirst, const int* ids);

#pragma once
// Serbian text between its scripts and the older 8-bit code sets: UTF-16
// Cyrillic to Latin for printing, code page 1251 Cyrillic <-> code page 1250
// Latin, and the ten Latin letters with diacritics between plain ASCII, CP852,
// YUSCII and CP1250.
#include <array>
#include <string>
#include <string_view>
#include <utility>

namespace MLib {

namespace translit_detail {

// One row per Serbian letter, upper case; lower-case forms are derived.
// cyr: code page 1251; lat: code page 1250 (Љ Њ Џ as Q W X, which the
// Cyrillic test relies on); wcyr/wlat: UTF-16, Љ Њ Џ as their first Latin letter.
struct Letter { unsigned char cyr, lat; char16_t wcyr, wlat; };
inline constexpr Letter kLetters[30] = {
    {0xC0, 'A', 0x0410, 'A'}, {0xC1, 'B', 0x0411, 'B'}, {0xC2, 'V', 0x0412, 'V'},
    {0xC3, 'G', 0x0413, 'G'}, {0xC4, 'D', 0x0414, 'D'}, {0x80, 0xD0, 0x0402, 0x0110},
    {0xC5, 'E', 0x0415, 'E'}, {0xC6, 0x8E, 0x0416, 0x017D}, {0xC7, 'Z', 0x0417, 'Z'},
    {0xC8, 'I', 0x0418, 'I'}, {0xA3, 'J', 0x0408, 'J'}, {0xCA, 'K', 0x041A, 'K'},
    {0xCB, 'L', 0x041B, 'L'}, {0x8A, 'Q', 0x0409, 'L'}, {0xCC, 'M', 0x041C, 'M'},
    {0xCD, 'N', 0x041D, 'N'}, {0x8C, 'W', 0x040A, 'N'}, {0xCE, 'O', 0x041E, 'O'},
    {0xCF, 'P', 0x041F, 'P'}, {0xD0, 'R', 0x0420, 'R'}, {0xD1, 'S', 0x0421, 'S'},
    {0xD2, 'T', 0x0422, 'T'}, {0x8E, 0xC6, 0x040B, 0x0106}, {0xD3, 'U', 0x0423, 'U'},
    {0xD4, 'F', 0x0424, 'F'}, {0xD5, 'H', 0x0425, 'H'}, {0xD6, 'C', 0x0426, 'C'},
    {0xD7, 0xC8, 0x0427, 0x010C}, {0x8F, 'X', 0x040F, 'D'}, {0xD8, 0x8A, 0x0428, 0x0160},
};

constexpr unsigned char LowerCyr(unsigned char b) {
    if (b >= 0xC0 && b <= 0xDF) return b + 0x20;
    switch (b) {
        case 0x80: return 0x90;  // Ђ ђ
        case 0xA3: return 0xBC;  // Ј ј
        default:   return b + 0x10;  // Љ Њ Ћ Џ (0x8A 0x8C 0x8E 0x8F)
    }
}
constexpr unsigned char LowerLat(unsigned char b) {
    if (b >= 'A' && b <= 'Z') return b + 0x20;
    return b == 0xD0 ? 0xF0 : b == 0x8A || b == 0x8E ? b + 0x10 : b + 0x20;  // Đ; Š Ž; Ć Č
}
constexpr char16_t LowerWCyr(char16_t u) { return u >= 0x0410 ? u + 0x20 : u + 0x50; }
constexpr char16_t LowerWLat(char16_t u) { return u < 0x80 ? u + 0x20 : u + 1; }

constexpr std::array<unsigned char, 256> Identity() {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b)
        t[b] = static_cast<unsigned char>(b);
    return t;
}

constexpr std::array<unsigned char, 256> MakeCyrToLat() {
    auto t = Identity();
    for (const Letter& l : kLetters) {
        t[l.cyr] = l.lat;
        t[LowerCyr(l.cyr)] = LowerLat(l.lat);
    }
    return t;
}

constexpr std::array<unsigned char, 256> MakeLatToCyr() {
    auto t = Identity();
    for (const Letter& l : kLetters) {
        t[l.lat] = l.cyr;
        t[LowerLat(l.lat)] = LowerCyr(l.cyr);
    }
    t['Y'] = 0xC8;  // И
    t['y'] = 0xE8;
    return t;
}

constexpr std::array<std::pair<char16_t, char16_t>, 60> MakeCyrLatMap() {
    std::array<std::pair<char16_t, char16_t>, 60> m{};
    for (int i = 0; i < 30; ++i) {
        m[2 * i] = {kLetters[i].wcyr, kLetters[i].wlat};
        m[2 * i + 1] = {LowerWCyr(kLetters[i].wcyr), LowerWLat(kLetters[i].wlat)};
    }
    for (size_t i = 1; i < m.size(); ++i)  // insertion sort by Cyrillic letter
        for (size_t j = i; j > 0 && m[j].first < m[j - 1].first; --j)
            std::swap(m[j], m[j - 1]);
    return m;
}

}  // namespace translit_detail

// Cyrillic letter -> Latin letter, sorted by the Cyrillic letter. Љ Њ Џ map to
// their first letter; CyrToLat adds the second.
inline constexpr std::array<std::pair<char16_t, char16_t>, 60> CyrLatMap =
    translit_detail::MakeCyrLatMap();
// Code page 1251 byte -> code page 1250 byte (Љ Њ Џ as Q W X).
inline constexpr std::array<unsigned char, 256> CyrToLatTable = translit_detail::MakeCyrToLat();
// Code page 1250 byte -> code page 1251 byte (Q W X Y as Љ Њ Џ И).
inline constexpr std::array<unsigned char, 256> LatToCyrTable = translit_detail::MakeLatToCyr();

// Š š Đ đ Č č Ć ć Ž ž in code sets 0 plain ASCII, 1 CP852, 2 YUSCII, 3 CP1250.
inline constexpr unsigned char CodeSetLetters[4][10] = {
    {'S', 's', 'D', 'd', 'C', 'c', 'C', 'c', 'Z', 'z'},
    {0xE6, 0xE7, 0xD1, 0xD0, 0xAC, 0x9F, 0x8F, 0x86, 0xA6, 0xA7},
    {0x5B, 0x7B, 0x5C, 0x7C, 0x5E, 0x7E, 0x5D, 0x7D, 0x40, 0x60},
    {0x8A, 0x9A, 0xD0, 0xF0, 0xC8, 0xE8, 0xC6, 0xE6, 0x8E, 0x9E},
};

// UTF-16 Cyrillic to Latin (Љ -> LJ, џ -> dž); everything else passes.
void CyrToLat(std::u16string& text);

// In place on a buffer of maxLen characters plus the NUL. A digraph letter
// needs one more place: without room the second letter is left out.
void CyrToLatAnsi(char* text, size_t maxLen);
// In place; LJ Lj NJ Nj DJ Dj DŽ Dž (lower case: lj nj dj dž) become one
// letter, X becomes Кс while there is room (else К), Q W become К В.
void LatToCyrAnsi(char* text, size_t maxLen);

// The ten letters from one code set (0..3) to another; from 0 nothing can be
// told back and nothing changes. Other code set numbers throw
// std::invalid_argument.
void ConvertCodePage(char* text, int source, int target);
void ConvertCodePage(char* text, size_t length, int source, int target);
// Over the whole string, stored NULs included.
void ConvertCodePageStr(std::string& text, int source, int target);

// More than 60% of the letters (neither blank, digit nor punctuation) are
// code page 1251 Cyrillic. A text with no letter is not.
bool IsMostlyCyrillic(std::string_view text);

}  // namespace MLib

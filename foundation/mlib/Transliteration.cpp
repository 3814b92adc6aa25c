/*
 * Converts Serbian text between scripts and 8-bit code sets, mostly by the tables built at compile
 * time in the header. Letters that are one sign in Cyrillic and two in Latin need code around the
 * tables, as the text grows or shrinks: the 8-bit forms shift the rest of the buffer through
 * InsertAfter and RemoveAfter, which keep len and the terminator in step. IsMostlyCyrillic reuses
 * CyrToLatTable as its test for a Cyrillic byte.
 */
#include "foundation/mlib/Transliteration.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace MLib {
namespace {

char16_t LatinOf(char16_t unit) {
    // The binary search needs CyrLatMap sorted by its Cyrillic letter, which MakeCyrLatMap sees
    // to.
    auto it = std::lower_bound(CyrLatMap.begin(), CyrLatMap.end(), unit,
                               [](const auto& e, char16_t u) { return e.first < u; });
    return it != CyrLatMap.end() && it->first == unit ? it->second : 0;
}

// Second letter of a Cyrillic digraph letter, 0 for any other unit.
char16_t DigraphTail(char16_t unit) {
    switch (unit) {
        case u'Љ': case u'Њ': return u'J';
        case u'љ': case u'њ': return u'j';
        case u'Џ': return u'Ž';
        case u'џ': return u'ž';
        default:   return 0;
    }
}

// The caller must make sure that len is below maxLen, since the text grows by one. "ab" with i = 0
// and c = 'x' becomes "axb".
void InsertAfter(char* text, size_t& len, size_t i, char c) {
    std::memmove(text + i + 2, text + i + 1, len - i - 1);
    text[i + 1] = c;
    text[++len] = '\0';
}

// Needs a character after i, or the unsigned count wraps. LatToCyrAnsi meets this because a
// digraph is only found with a nonzero second letter.
void RemoveAfter(char* text, size_t& len, size_t i) {
    std::memmove(text + i + 1, text + i + 2, len - i - 2);
    text[--len] = '\0';
}

// Code page 1250 digraph starting at text[i] -> its code page 1251 letter, or 0.
unsigned char CyrillicDigraph(unsigned char first, unsigned char second) {
    // Either case of J follows a capital, but only a small j follows a small letter: "Lj" is one
    // letter, "lJ" stays two.
    const bool isJ = second == 'J' || second == 'j';
    switch (first) {
        case 'D': return second == 0x8E || second == 0x9E ? 0x8F : isJ ? 0x80 : 0;  // Џ Ђ
        case 'L': return isJ ? 0x8A : 0;  // Љ
        case 'N': return isJ ? 0x8C : 0;  // Њ
        case 'd': return second == 0x9E ? 0x9F : second == 'j' ? 0x90 : 0;  // џ ђ
        case 'l': return second == 'j' ? 0x9A : 0;  // љ
        case 'n': return second == 'j' ? 0x9C : 0;  // њ
        default:  return 0;
    }
}

void CheckCodeSet(int set) {
    if (set < 0 || set > 3)
        throw std::invalid_argument("code set must be 0..3");
}

bool IsAsciiBlank(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool IsAsciiDigit(unsigned char c) { return c >= '0' && c <= '9'; }
bool IsAsciiPunct(unsigned char c) {
    return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

}  // namespace

void CyrToLat(std::u16string& text) {
    // Works from a copy because the result can be longer than the source.
    const std::u16string source = text;
    text.clear();
    for (char16_t unit : source) {
        const char16_t latin = LatinOf(unit);
        text += latin ? latin : unit;
        if (const char16_t tail = DigraphTail(unit))
            text += tail;
    }
}

void CyrToLatAnsi(char* text, size_t maxLen) {
    size_t len = strnlen(text, maxLen);
    // len grows with each insertion, so the loop also reaches the inserted letters.
    for (size_t i = 0; i < len; ++i) {
        char first = 0, second = 0;
        // Must come before the table, which would turn these letters into Q, W and X. The second
        // letter is still a Cyrillic code where the Latin one has a diacritic: 0x8F becomes 'D'
        // and 0xC6, and the next step turns 0xC6 into 0x8E.
        switch (static_cast<unsigned char>(text[i])) {
            case 0x8A: first = 'L', second = 'J'; break;                         // Љ
            case 0x8C: first = 'N', second = 'J'; break;                         // Њ
            case 0x8F: first = 'D', second = static_cast<char>(0xC6); break;     // Џ -> D Ж
            case 0x9A: first = 'l', second = 'j'; break;                         // љ
            case 0x9C: first = 'n', second = 'j'; break;                         // њ
            case 0x9F: first = 'd', second = static_cast<char>(0xE6); break;     // џ -> d ж
        }
        if (first) {
            text[i] = first;
            if (len < maxLen)
                InsertAfter(text, len, i, second);  // converted on the next step
        }
        text[i] = static_cast<char>(CyrToLatTable[static_cast<unsigned char>(text[i])]);
    }
}

// A letter made from a digraph or from X is already Cyrillic and must not go
// through the table again: Љ (0x8A) there would read as Š and become Ш.
void LatToCyrAnsi(char* text, size_t maxLen) {
    size_t len = strnlen(text, maxLen);
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // Zero at the end of the text matches no digraph, so a final L or N is converted alone.
        const unsigned char next = i + 1 < len ? static_cast<unsigned char>(text[i + 1]) : 0;
        if (const unsigned char letter = CyrillicDigraph(c, next)) {
            text[i] = static_cast<char>(letter);
            RemoveAfter(text, len, i);
            continue;
        }
        switch (c) {
            case 'Q': text[i] = static_cast<char>(0xCA); break;  // К
            case 'W': text[i] = static_cast<char>(0xC2); break;  // В
            case 'q': text[i] = static_cast<char>(0xEA); break;
            case 'w': text[i] = static_cast<char>(0xE2); break;
            case 'X':  // "Xerox" -> "Ксерокс": the added letter is lower case
            case 'x':
                text[i] = static_cast<char>(c == 'X' ? 0xCA : 0xEA);  // К к
                if (len < maxLen) {
                    InsertAfter(text, len, i, static_cast<char>(0xF1));  // с
                    ++i;
                }
                break;
            default: text[i] = static_cast<char>(LatToCyrTable[c]);
        }
    }
}

void ConvertCodePage(char* text, size_t length, int source, int target) {
    CheckCodeSet(source);
    CheckCodeSet(target);
    // A plain S may stand for S or Š, so there is nothing to convert from. Placed after both
    // checks, so a bad target still throws.
    if (source == 0)
        return;
    const unsigned char* from = CodeSetLetters[source];
    const unsigned char* to = CodeSetLetters[target];
    for (size_t i = 0; i < length; ++i) {
        // The position in the source row picks the letter in the target row: 0x9A in set 3 is at
        // index 1 and becomes 0x7B in set 2. From set 2 every '[' is taken for Š, even one meant
        // as a bracket.
        const auto* hit = std::find(from, from + 10, static_cast<unsigned char>(text[i]));
        if (hit != from + 10)
            text[i] = static_cast<char>(to[hit - from]);
    }
}

void ConvertCodePage(char* text, int source, int target) {
    ConvertCodePage(text, std::strlen(text), source, target);
}

void ConvertCodePageStr(std::string& text, int source, int target) {
    ConvertCodePage(text.data(), text.size(), source, target);
}

bool IsMostlyCyrillic(std::string_view text) {
    int letters = 0;
    int cyrillic = 0;
    for (char ch : text) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == 0)
            break;
        if (IsAsciiBlank(c) || IsAsciiDigit(c) || IsAsciiPunct(c))
            continue;
        ++letters;
        // Every Cyrillic letter differs from its table entry, while bytes outside the alphabet map
        // to themselves. Q, W and X in the table keep this true for Љ, Њ and Џ.
        if (CyrToLatTable[c] != c)
            ++cyrillic;
    }
    // Strictly more than 0.6: two letters of three pass, three of five do not. The first test also
    // prevents a division by zero.
    return letters > 0 && static_cast<double>(cyrillic) / letters > 0.6;
}

}  // namespace MLib

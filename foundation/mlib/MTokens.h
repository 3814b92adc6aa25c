#pragma once
// A text split at a separator, with typed getters by 0-based index. An index
// at or past the count gives the getter's default; a negative one throws
// std::invalid_argument.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace MLib {

class MTokens {
public:
    MTokens() = default;
    MTokens(std::u16string_view text, std::u16string_view separator) { Split(text, separator); }

    // One token more than the text has separators ("a;b;;c" -> 4, "" -> 1);
    // an empty separator gives the whole text as one token.
    void Split(std::u16string_view text, std::u16string_view separator);

    int GetCount() const { return static_cast<int>(tokens_.size()); }
    // nullptr past the end.
    const char16_t* GetText(int i) const;
    std::u16string GetString(int i) const;
    // Leading decimal integer; GetShort keeps its low 16 bits.
    int16_t GetShort(int i) const;
    int GetInt(int i) const;
    // Leading number, with ',' or '.' as the decimal point.
    double GetDouble(int i) const;
    // First character, 0 for an empty token, '0' past the end.
    char16_t GetChar(int i) const;

private:
    const std::u16string* At(int i) const;

    std::vector<std::u16string> tokens_;
};

}  // namespace MLib

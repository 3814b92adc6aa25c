/*
 * Cuts a text into tokens that it owns and converts one only when a getter asks for it. Each
 * getter reaches its token through At, directly or by way of GetInt, so the index rules live in
 * one place. Split drops the former tokens, which ends the life of pointers from GetText.
 */
#include "foundation/mlib/MTokens.h"

#include <stdexcept>

#include "foundation/mlib/NumberText.h"

namespace MLib {

void MTokens::Split(std::u16string_view text, std::u16string_view separator) {
    tokens_.clear();
    // An empty separator would be found at 0 each time and the loop would never end.
    if (!separator.empty()) {
        for (size_t at; (at = text.find(separator)) != std::u16string_view::npos;) {
            tokens_.emplace_back(text.substr(0, at));
            text.remove_prefix(at + separator.size());
        }
    }
    tokens_.emplace_back(text);
}

const std::u16string* MTokens::At(int i) const {
    if (i < 0)
        throw std::invalid_argument("negative token index");
    return i < GetCount() ? &tokens_[i] : nullptr;
}

const char16_t* MTokens::GetText(int i) const {
    const auto* t = At(i);
    return t ? t->c_str() : nullptr;
}

std::u16string MTokens::GetString(int i) const {
    const auto* t = At(i);
    return t ? *t : std::u16string();
}

int16_t MTokens::GetShort(int i) const {
    // 70000 comes out as 4464 (70000 - 65536).
    return static_cast<int16_t>(static_cast<uint16_t>(GetInt(i)));
}

int MTokens::GetInt(int i) const {
    const auto* t = At(i);
    return t ? ParseLeadingInt(*t) : 0;
}

double MTokens::GetDouble(int i) const {
    const auto* t = At(i);
    return t ? ParseDecimal(std::u16string_view(*t)) : 0.0;
}

char16_t MTokens::GetChar(int i) const {
    const auto* t = At(i);
    if (!t)
        return u'0';
    return t->empty() ? 0 : (*t)[0];
}

}  // namespace MLib

/*
 * Converts the fields of a user record between their stored and usable forms. Names and extra
 * texts are shifted byte by byte and can be shifted back. A password is never turned back: the
 * typed text is transformed again and the two results are compared.
 */
#include "foundation/users/UserRecord.h"

#include <algorithm>
#include <cstring>

#include "foundation/mlib/Collation.h"
#include "foundation/mlib/Cp1250.h"
#include "foundation/mlib/UpToNul.h"

namespace users {

// The subtraction wraps modulo 256, so a space (0x20) becomes 0xE5 and adding the offset restores
// it. Bytes after the text's end are shifted too, a NUL becoming 0xC5, so text length can only be
// judged on an unscrambled field.
void ScrambleField(char* field) {
    for (int i = 0; i < 20; ++i)
        field[i] = static_cast<char>(static_cast<uint8_t>(field[i]) - kScrambleOffset);
}

void UnscrambleField(char* field) {
    for (int i = 0; i < 20; ++i)
        field[i] = static_cast<char>(static_cast<uint8_t>(field[i]) + kScrambleOffset);
}

std::optional<std::string> UserPasswordTransform(std::u16string_view text) {
    const std::optional<std::string> bytes = MLib::Utf16ToCp1250Exact(text);
    if (!bytes)
        return std::nullopt;
    const std::string& s = *bytes;
    std::string out(s.size(), '\0');
    // Each byte is summed with the next one, the last with 0. For "ab", (97 + 98) * 31 % 113 + 137
    // gives 193 and 98 * 31 % 113 + 137 gives 237.
    for (size_t i = 0; i < s.size(); ++i) {
        const int32_t a = static_cast<int8_t>(s[i]);
        const int32_t b = i + 1 < s.size() ? static_cast<int8_t>(s[i + 1]) : 0;
        // C++ '%' truncates like the writer's remainder: bytes above 127 may
        // give a negative one, which the addend lifts above zero.
        const int32_t v = ((a + b) * kTransformMultiplier) % kTransformModulus + kTransformAddend;
        out[i] = static_cast<char>(static_cast<uint8_t>(v));
    }
    return out;
}

bool UserPasswordTransform(std::u16string_view text, char* out, size_t size) {
    const std::optional<std::string> t = UserPasswordTransform(text);
    if (!t || size == 0)
        return false;
    const size_t n = std::min(t->size(), size - 1);
    std::memcpy(out, t->data(), n);
    out[n] = 0;
    return true;
}

bool PasswordFieldMatches(const char (&field)[15], std::string_view transform) {
    // The view spans all 15 bytes, which bounds the compare even if the field has no NUL.
    return MLib::CollateCompareNoCase(std::string_view(field, sizeof field), transform) == 0;
}

bool HasPassword(const USCFGREC& r) {
    return !PasswordFieldMatches(r.password, {});
}

std::string_view FieldText(const char (&field)[21]) {
    return MLib::UpToNul(std::string_view(field, sizeof field));
}

std::u16string NameOf(const USCFGREC& r) {
    return MLib::Cp1250ToUtf16(FieldText(r.name));
}

}  // namespace users

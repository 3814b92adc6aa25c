#pragma once
// The users file "Uscfg.dat": header-mode record file, 12-byte prefix
// {count, 101, 0}, record n at 12 + (n - 1) * 101. The back-office program
// writes the same file, so every byte and constant here is part of the format.
//
// USCFGREC, 101 bytes:
//   +0   int32   deleted flag: 0 active, nonzero deleted (written as 1)
//   +4   21      name, cp1250, NUL-terminated, at most 20 bytes;
//                bytes 0..19 scrambled, byte 20 stored as is
//   +25  15      password transform, NUL-terminated, at most 14 bytes;
//                empty = no password
//   +40  40      rights: right b is bit (b % 8) of byte b / 8 (0..319)
//   +80  21      extra text, scrambled like the name; its byte 20 (+100) is
//                carried along unchanged and nothing here reads or sets it
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace users {

#pragma pack(push, 1)
struct USCFGREC {
    int32_t deleted;
    char name[21];
    char password[15];
    uint8_t rights[40];
    char extra[21];
};
#pragma pack(pop)
static_assert(sizeof(USCFGREC) == 101);
static_assert(offsetof(USCFGREC, name) == 4);
static_assert(offsetof(USCFGREC, password) == 25);
static_assert(offsetof(USCFGREC, rights) == 40);
static_assert(offsetof(USCFGREC, extra) == 80);

constexpr char16_t kUsersFileName[] = u"Uscfg.dat";
constexpr int kUserRecordSize = 101;
constexpr int kRightCount = 320;
constexpr size_t kMaxPasswordBytes = 14;

// Format constants shared with the back-office writer and the demo-data
// seeder. With kTransformModulus <= kTransformAddend <= 256 - modulus every
// output byte lies in 1..255, so no transform is ever cut short by a NUL.
constexpr uint8_t kScrambleOffset = 0x3B;
constexpr int32_t kTransformMultiplier = 31;
constexpr int32_t kTransformModulus = 113;
constexpr int32_t kTransformAddend = 137;
static_assert(kTransformModulus <= 128);
static_assert(kTransformModulus <= kTransformAddend && kTransformAddend <= 256 - kTransformModulus);
static_assert(int64_t(256) * kTransformMultiplier <= INT32_MAX);

// Bytes 0..19 of a 21-byte field; byte 20 is never touched.
void ScrambleField(char* field21);
void UnscrambleField(char* field21);

// A password is stored in code page 1250: what the cashier is told when it
// holds a character that code page lacks.
constexpr char16_t kPasswordCharactersText[] =
    u"Lozinka sme da sadrži samo slova srpske latinice, cifre i znake sa tastature (npr. . , - _ ! ? @ #); "
    u"ćirilica nije dozvoljena.";

// The transform of a typed password: one output byte per code page 1250
// byte, no terminator included. None when the text holds a character code
// page 1250 lacks: written as '?', it would match every password with a '?'
// (or any other such character) in its place.
std::optional<std::string> UserPasswordTransform(std::u16string_view text);
// Writes the transform and its NUL into out (size bytes, the NUL included);
// a longer transform is cut to size - 1 bytes. False, out untouched, for a
// text that has no transform.
bool UserPasswordTransform(std::u16string_view text, char* out, size_t size);

// The stored check: the collation compare of the field against the
// transform, which folds case and stops at the first NUL of either side.
bool PasswordFieldMatches(const char (&field)[15], std::string_view transform);
bool HasPassword(const USCFGREC& r);

// The text of a name or extra-text field, bounded by its 21 bytes.
std::string_view FieldText(const char (&field)[21]);
std::u16string NameOf(const USCFGREC& r);

}  // namespace users

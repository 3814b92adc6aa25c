#pragma once
// The reversible scramble of the three secrets the configuration stores (the
// access code, the certificate password, the PIN). Mode 1 scrambles, mode 0
// gives a stored secret back. Each unit moves by an amount of 1..255 that
// depends on the text's length, its position and the key (a setting, see
// RegisterSettings.h); at most 29 units are taken.
//
// Every unit up to U+D6FF therefore stays non-zero and outside the
// surrogates, so a stored secret is never cut at a NUL; mode 1 refuses
// (std::invalid_argument) a text with a unit above U+D6FF.
#include <cstddef>
#include <string>
#include <stdexcept>
#include <string_view>

#include "register_app/settings/RecordFields.h"

// A secret held by value, wiped when it goes: no shared buffer, no copy left
// in freed memory.
class SecretText {
public:
    static constexpr size_t kCapacity = 29;

    SecretText() = default;
    explicit SecretText(std::u16string_view text);
    SecretText(const SecretText& other) : SecretText(other.view()) {}
    SecretText& operator=(const SecretText& other);
    ~SecretText();

    std::u16string_view view() const { return {units_, size_}; }
    size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    char16_t& operator[](size_t i) { return units_[i]; }
    bool operator==(std::u16string_view other) const { return view() == other; }

private:
    void wipe();

    char16_t units_[kCapacity + 1] = {};
    size_t size_ = 0;
};

enum ScrambleMode { kUnscramble = 0, kScramble = 1 };

SecretText ScrambleText(std::u16string_view text, int mode);

// Stores the secret scrambled in its field; a secret longer than the field
// holds is refused (std::invalid_argument) rather than cut, since a cut
// scrambled text does not unscramble to a part of the secret.
template <size_t N>
void StoreScrambled(conf::WideText<N>& field, std::u16string_view secret) {
    if (secret.size() > N - 1)
        throw std::invalid_argument("a secret longer than its field");
    field.set(ScrambleText(secret, kScramble).view());
}

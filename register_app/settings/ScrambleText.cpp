/*
 * Shifts each unit of a secret by an amount computed from the key, the text's length and the
 * unit's position. The length does not change, so unscrambling computes the same amounts and
 * subtracts them.
 */
#include "register_app/settings/ScrambleText.h"

#include <string.h>

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "register_app/settings/RegisterSettings.h"

SecretText::SecretText(std::u16string_view text) {
    size_ = std::min(text.size(), kCapacity);
    std::copy_n(text.data(), size_, units_);
}

SecretText& SecretText::operator=(const SecretText& other) {
    if (this != &other) {
        // Wiped first, since a shorter secret would leave the tail of the longer one behind it.
        wipe();
        size_ = other.size_;
        std::copy_n(other.units_, size_, units_);
    }
    return *this;
}

SecretText::~SecretText() { wipe(); }

void SecretText::wipe() {
    // Unlike a plain memset, this is not optimised away when the object is about to go.
    explicit_bzero(units_, sizeof units_);
    size_ = 0;
}

namespace {

constexpr char16_t kHighestScrambled = 0xD6FF;

// 1..255 from two bytes of the key: one chosen by the position, one by the
// length and the position, so equal units of a text move differently.
unsigned Amount(const std::vector<uint8_t>& key, size_t length, size_t position) {
    const size_t n = key.size();
    const unsigned a = key[position % n];
    const unsigned b = key[(length * 7 + position * 3 + 1) % n];
    // The added 1 rules out a shift of 0. With a 10, b 20 and position 3: 633 % 255 is 123, so the
    // unit moves by 124.
    return 1 + (a + 31 * b + static_cast<unsigned>(position)) % 255;
}

}  // namespace

SecretText ScrambleText(std::u16string_view text, int mode) {
    SecretText out(text);
    if (mode != kUnscramble && std::any_of(out.view().begin(), out.view().end(),
                                           [](char16_t u) { return u > kHighestScrambled; }))
        throw std::invalid_argument("a character the scramble cannot keep apart from a surrogate");
    const std::vector<uint8_t> key = conf::ScrambleKey();
    const size_t length = out.size();
    for (size_t i = 0; i < length; ++i) {
        const unsigned amount = Amount(key, length, i);
        out[i] = static_cast<char16_t>(mode != kUnscramble ? out[i] + amount : out[i] - amount);
    }
    return out;
}

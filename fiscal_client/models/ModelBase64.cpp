// Base64 of file contents in JSON (RFC 4648, "=" padding, no line breaks).
// It differs in padding rules and error texts from the QR code's decoder on
// purpose: each follows its own peer.
#include <sstream>

#include "fiscal_client/models/ModelBase.h"

namespace io::swagger::client::model {

namespace {

// The position of a character is its six-bit value; SextetOf must stay the exact reverse.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Maps 'b' to 1 + 26 = 27 and '5' to 5 + 52 = 57.
int SextetOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return c - 'A';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 26;
    if (c >= '0' && c <= '9')
        return c - '0' + 52;
    if (c == '+')
        return 62;
    if (c == '/')
        return 63;
    // Line breaks, spaces and the URL-safe '-' and '_' end up here, so they are errors and not
    // skipped.
    throw web::json::json_exception("Non-Valid Character in Base 64!");
}

}  // namespace

std::string ModelBase::StreamToBase64(const std::shared_ptr<std::istream>& stream) {
    const std::string bytes = stream ? ReadWholeStream(*stream) : std::string();
    std::string text;
    // Every started group of three bytes takes four characters: 4 bytes need (1 + 1) * 4 = 8.
    text.reserve((bytes.size() / 3 + (bytes.size() % 3 > 0)) * 4);
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        // Casting through uint8_t keeps bytes from 0x80 up from sign-extending into the
        // neighbouring bits.
        const uint32_t group = uint32_t(uint8_t(bytes[i])) << 16 | uint32_t(uint8_t(bytes[i + 1])) << 8 |
                               uint8_t(bytes[i + 2]);
        for (int shift = 18; shift >= 0; shift -= 6)
            text += kAlphabet[(group >> shift) & 0x3F];
    }
    if (bytes.size() - i == 1) {
        // 'M' (0x4D) gives the sextets 19 and 16, so "TQ==".
        const uint8_t b = bytes[i];
        text += kAlphabet[b >> 2];
        text += kAlphabet[(b & 0x03) << 4];
        text += "==";
    } else if (bytes.size() - i == 2) {
        // Sixteen bits fill three sextets with two zero bits at the end: "Ma" gives 19, 22 and 4,
        // so "TWE=".
        const uint32_t pair = uint32_t(uint8_t(bytes[i])) << 8 | uint8_t(bytes[i + 1]);
        text += kAlphabet[(pair >> 10) & 0x3F];
        text += kAlphabet[(pair >> 4) & 0x3F];
        text += kAlphabet[(pair << 2) & 0x3F];
        text += '=';
    }
    return text;
}

std::string ModelBase::TextToBase64(const std::string& text) {
    return StreamToBase64(std::make_shared<std::istringstream>(text));
}

std::shared_ptr<std::istream> ModelBase::Base64ToStream(const std::string& base64) {
    std::string bytes;
    uint32_t running = 0;
    int inGroup = 0;
    for (size_t i = 0; i < base64.size(); ++i) {
        if (base64[i] == '=') {
            const size_t after = base64.size() - i - 1;
            if (after == 0) {
                // Three sextets hold 18 bits, so the lowest two are dropped: "TWE=" gives 79236,
                // whose shifts by 10 and 2 yield 'M' and 'a'.
                bytes += char(running >> 10);
                bytes += char(running >> 2);
            } else if (after == 1) {
                // Two sextets hold 12 bits: "TQ==" gives 1232, and 1232 >> 4 is 77, 'M'.
                bytes += char(running >> 4);
            } else {
                throw web::json::json_exception("Invalid Padding in Base 64!");
            }
            return std::make_shared<std::istringstream>(std::move(bytes));
        }
        running = (running << 6) + SextetOf(base64[i]);
        if (++inGroup == 4) {
            bytes += char(running >> 16);
            bytes += char(running >> 8);
            bytes += char(running);
            running = 0;
            inGroup = 0;
        }
    }
    // Text that ends inside a group without '=' is refused, so "TQ" fails though its characters
    // are valid.
    if (inGroup != 0)
        throw web::json::json_exception("Non-Valid Character in Base 64!");
    return std::make_shared<std::istringstream>(std::move(bytes));
}

}  // namespace io::swagger::client::model

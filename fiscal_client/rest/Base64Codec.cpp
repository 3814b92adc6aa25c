/*
 * Turns bytes into base64 text and back. Decoding works group by group, four characters to at most
 * three bytes, into a BinaryBuffer sized beforehand, whose own limit check stops excess output.
 * Encoding goes through one routine that picks alphabet and pad; the PEM and MIME forms only break
 * its text into lines.
 */
#include "fiscal_client/rest/Base64Codec.h"

#include <algorithm>
#include <stdexcept>

namespace io::swagger::client::api {

namespace {

constexpr char kStandard[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kUrlSafe[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Gives a character's six bits. Pads and white space throw too, so a pad in a group's first two
// places is an error.
uint8_t ValueOf(char c) {
    if (c >= 'A' && c <= 'Z')
        return uint8_t(c - 'A');
    if (c >= 'a' && c <= 'z')
        return uint8_t(c - 'a' + 26);
    if (c >= '0' && c <= '9')
        return uint8_t(c - '0' + 52);
    if (c == '+' || c == '-')
        return 62;
    if (c == '/' || c == '_')
        return 63;
    throw std::runtime_error("Input is not valid base64-encoded data.");
}

bool IsPad(char c) { return c == '=' || c == '.'; }

std::string WithLineFeeds(std::string text, size_t run) {
    std::string out;
    out.reserve(text.size() + text.size() / run);
    for (size_t i = 0; i < text.size(); i += run) {
        // The feed goes before each run but the first, so 128 characters in runs of 64 get one
        // feed, not two.
        if (i > 0)
            out += '\n';
        out.append(text, i, run);
    }
    return out;
}

}  // namespace

BinaryBuffer DecodeBase64(const char* text, int length, bool removeLineFeeds) {
    BinaryBuffer buffer;
    if (length <= 0)
        return buffer;
    if (removeLineFeeds) {
        std::string copy(text, size_t(length));
        // Only '\n' goes; a '\r' stays and makes the decoder throw.
        std::erase(copy, '\n');
        return DecodeBase64(copy.data(), int(copy.size()), false);
    }
    // Six unpadded characters such as QUJDRA reserve 3 bytes, so the fourth byte makes Append
    // throw.
    buffer.Allocate(length / 4 * 3);
    for (int p = 0; p < length; p += 4) {
        // A lone last character holds six bits, too few for a byte.
        if (p + 1 >= length)
            throw std::runtime_error("Input is not valid base64-encoded data.");
        // TWE= gives 19, 22 and 4, hence the bytes 77 and 97.
        const uint8_t a = ValueOf(text[p]);
        const uint8_t b = ValueOf(text[p + 1]);
        buffer.Append(uint8_t(a << 2 | b >> 4));
        if (p + 2 >= length || IsPad(text[p + 2]))
            continue;
        const uint8_t c = ValueOf(text[p + 2]);
        buffer.Append(uint8_t((b & 15) << 4 | c >> 2));
        if (p + 3 >= length || IsPad(text[p + 3]))
            continue;
        buffer.Append(uint8_t(((c & 3) << 6) + ValueOf(text[p + 3])));
    }
    return buffer;
}

BinaryBuffer DecodeBase64(const std::string& text, bool removeLineFeeds) {
    return DecodeBase64(text.data(), int(text.size()), removeLineFeeds);
}

std::string EncodeBase64(const unsigned char* bytes, int length, bool urlSafe) {
    const char* alphabet = urlSafe ? kUrlSafe : kStandard;
    const char pad = urlSafe ? '.' : '=';
    std::string text;
    text.reserve(size_t(length + 2) / 3 * 4);
    for (int i = 0; i < length; i += 3) {
        const int left = std::min(3, length - i);
        uint32_t group = uint32_t(bytes[i]) << 16;
        if (left > 1)
            group |= uint32_t(bytes[i + 1]) << 8;
        if (left > 2)
            group |= bytes[i + 2];
        // One byte, 77, makes the group 77 << 16: indexes 19 and 16, then two pads, TQ== in the
        // standard alphabet.
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        text += left > 1 ? alphabet[group >> 6 & 63] : pad;
        text += left > 2 ? alphabet[group & 63] : pad;
    }
    return text;
}

std::string EncodeBase64(const std::string& bytes, bool urlSafe) {
    return EncodeBase64(reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()), urlSafe);
}

std::string EncodeBase64Pem(const unsigned char* bytes, int length) {
    return WithLineFeeds(EncodeBase64(bytes, length, false), 64);
}

std::string EncodeBase64Pem(const std::string& bytes) { return WithLineFeeds(EncodeBase64(bytes, false), 64); }

std::string EncodeBase64Mime(const unsigned char* bytes, int length) {
    return WithLineFeeds(EncodeBase64(bytes, length, false), 76);
}

std::string EncodeBase64Mime(const std::string& bytes) { return WithLineFeeds(EncodeBase64(bytes, false), 76); }

}  // namespace io::swagger::client::api

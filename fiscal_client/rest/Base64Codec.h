#pragma once
// Base64 of the QR code image (RFC 4648 sections 4 and 5). The decoder takes
// both alphabets at once and checks padding no further than the third
// character of a group; errors are runtime_error with the texts below.
#include <string>

#include "fiscal_client/rest/BinaryBuffer.h"

namespace io::swagger::client::api {

// "Input is not valid base64-encoded data." for a character outside the
// alphabets; "Nije alociran binary prostor." when the bytes outgrow
// (length / 4) * 3, as an unpadded tail does.
BinaryBuffer DecodeBase64(const char* text, int length, bool removeLineFeeds);
BinaryBuffer DecodeBase64(const std::string& text, bool removeLineFeeds);

// Padding "=" with the standard alphabet, "." with the URL-safe one.
std::string EncodeBase64(const unsigned char* bytes, int length, bool urlSafe);
std::string EncodeBase64(const std::string& bytes, bool urlSafe);
// A line feed between runs of 64 (PEM) or 76 (MIME) characters, never at the end.
std::string EncodeBase64Pem(const unsigned char* bytes, int length);
std::string EncodeBase64Pem(const std::string& bytes);
std::string EncodeBase64Mime(const unsigned char* bytes, int length);
std::string EncodeBase64Mime(const std::string& bytes);

}  // namespace io::swagger::client::api

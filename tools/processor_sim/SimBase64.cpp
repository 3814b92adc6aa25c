/*
 * Encodes through OpenSSL's one-shot block encoder, which adds the padding itself.
 */
#include "tools/processor_sim/SimBase64.h"

#include <openssl/evp.h>

#include <vector>

namespace processor_sim {

std::string SimBase64(const std::string& bytes) {
    // Four characters for every three bytes begun, and one for the NUL the encoder appends: 4
    // bytes need 8 + 1.
    std::vector<unsigned char> out(4 * ((bytes.size() + 2) / 3) + 1);
    const int n = EVP_EncodeBlock(out.data(), reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    return std::string(reinterpret_cast<const char*>(out.data()), size_t(n));
}

}  // namespace processor_sim

/*
 * Turns random bytes into a key's text, and a key's text into the digest it is looked up by.
 */
#include "database/DeviceKeys.h"

#include "base/Base64.h"
#include "base/SecureRandom.h"
#include "lib/openssl/Digest.h"

#include <array>

namespace vorrata::DeviceKeys {

std::string makeKey() {
    // 32 bytes are 256 bits, which at 6 bits a character take 43 characters.
    std::array<char, 32> bytes{};
    secureRandomBytes(bytes.data(), bytes.size());
    return base64UrlEncode(std::string_view(bytes.data(), bytes.size()));
}

std::string hashKey(std::string_view key) {
    return sha256Hex(key);
}

} // namespace vorrata::DeviceKeys

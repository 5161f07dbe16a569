#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace vorrata {

/** An OpenSSL call failed; the text carries OpenSSL's own reason. */
class OpensslError : public std::runtime_error {
public:
    explicit OpensslError(const std::string& what);
};

/** `what`, then the oldest error on this thread's OpenSSL queue if there is one; clears the queue.
 */
std::string opensslErrorText(const char* what);

using Sha256Digest = std::array<uint8_t, 32>;

/** MD5 of the bytes as 32 lower-case hex digits. Throws OpensslError on error. Any thread. */
[[nodiscard]] std::string md5Hex(std::string_view bytes);

/** SHA-256 of the bytes. Throws OpensslError on error. Any thread. */
[[nodiscard]] Sha256Digest sha256(std::string_view bytes);

/** SHA-256 of the bytes as 64 lower-case hex digits. Throws OpensslError on error. Any thread. */
[[nodiscard]] std::string sha256Hex(std::string_view bytes);

/** Bytes as lower-case hex digits, two per byte. Never throws but bad_alloc. */
[[nodiscard]] std::string hexLower(const uint8_t* data, size_t size);

} // namespace vorrata

#pragma once

#include <cstddef>
#include <string>

namespace vorrata {

/**
 * Fills `size` bytes at `data` from the kernel's secure random source (getrandom).
 * Throws std::system_error when the kernel refuses. Any thread.
 */
void secureRandomBytes(void* data, size_t size);

enum class UuidCase { Lower, Upper };

/**
 * A random (version 4) UUID as 36 characters of text, e.g.
 * "1b4e28ba-2fa1-41d2-883f-0016d3cca427". Throws like secureRandomBytes. Any thread.
 */
[[nodiscard]] std::string randomUuid(UuidCase letterCase = UuidCase::Lower);

/**
 * The version 4 UUID text randomUuid makes of 16 random bytes (the version and variant bits
 * are set here), for a caller that fetches the bytes of many at once. Never throws but
 * bad_alloc. Any thread.
 */
[[nodiscard]] std::string uuidFromRandomBytes(const unsigned char (&bytes)[16],
                                              UuidCase letterCase = UuidCase::Lower);

} // namespace vorrata

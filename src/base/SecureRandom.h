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

} // namespace vorrata

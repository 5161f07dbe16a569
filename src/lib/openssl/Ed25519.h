#pragma once

#include <filesystem>
#include <string_view>

namespace vorrata {

/**
 * True when `signature` (64 bytes) is a valid Ed25519 signature by `publicKey` (the 32 raw
 * key bytes) over the whole content of `file`, read through a memory map. A key or signature
 * of the wrong size, or a file that cannot be read, is false. Any thread.
 */
[[nodiscard]] bool verifyEd25519File(const std::filesystem::path& file, std::string_view publicKey,
                                     std::string_view signature);

} // namespace vorrata

#pragma once

#include <string_view>

namespace vorrata {

/**
 * The file extension a stored picture gets, from its first two bytes: "webp" for "RI",
 * "png" for 0x89 'P', otherwise "jpg" (also for fewer than two bytes). Only those two bytes
 * are looked at, so any RIFF data counts as WebP. Never throws. Any thread.
 */
[[nodiscard]] const char* imageFileExtension(std::string_view bytes) noexcept;

} // namespace vorrata

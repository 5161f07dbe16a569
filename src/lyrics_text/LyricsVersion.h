#pragma once

#include <optional>
#include <string>
#include <string_view>

/*
 * The content version of stored lyrics: phones compare it to decide whether to fetch the
 * lyrics again, so the same two texts must give the same version on every device.
 */
namespace vorrata::LyricsVersion {

/**
 * 64-bit FNV-1a of UTF-8(synced), the byte 0x1F, UTF-8(plain), as 16 lower-case hex digits.
 * An absent text counts as empty. Never throws but bad_alloc. Any thread.
 */
[[nodiscard]] std::string make(const std::optional<std::string>& synced,
                               const std::optional<std::string>& plain);

} // namespace vorrata::LyricsVersion

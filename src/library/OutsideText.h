#pragma once

#include "library/LibraryEdit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/*
 * Bounds on the text that a phone or the relay hands us to store: names fit a row of a list
 * and ids the ids this system makes (36-character UUIDs, 32-digit album and artist ids, the
 * automatic playlists' names); neither holds a control character, which no name needs and
 * which would let a name rewrite a log line. Pure; any thread.
 */

/** The most characters (Unicode scalars) of a name, a description or a tag. */
inline constexpr size_t kMaxNameCharacters = 1024;
/** The most characters of an id. */
inline constexpr size_t kMaxIdCharacters = 36;

/** Whether `text` holds a C0 or C1 control character or DEL (read as UTF-8). */
[[nodiscard]] bool hasControlCharacter(std::string_view text) noexcept;

/** Characters of UTF-8 text, each byte that does not begin a character aside. */
[[nodiscard]] size_t characterCount(std::string_view text) noexcept;

[[nodiscard]] bool isBoundedName(std::string_view text) noexcept;
[[nodiscard]] bool isBoundedId(std::string_view text) noexcept;

/**
 * What in an edit from outside is past these bounds ("name", "playlistId" …), or absent when
 * every name and id of it, its track details included, is within them.
 */
[[nodiscard]] std::optional<std::string> unboundedField(const LibraryEdit& edit);

} // namespace vorrata

#pragma once

#include "library/LibraryEdit.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/*
 * Bounds on the text that a phone or the relay hands us to store. A name is the person's
 * text: one that does not fit a row of a list, or holds a control character, is taken in a
 * sound form (soundName) rather than lost. An id names a thing and cannot be changed without
 * naming another: one past its bound, holding a control character (no device makes such an
 * id, and it would let an id rewrite a log line) or U+FFFD (what stands where text could not
 * be read), is not taken at all. Pure; any thread.
 */

/** The most characters (Unicode scalars) of a name, a description or a tag. */
inline constexpr size_t kMaxNameCharacters = 1024;
/**
 * The most characters of an id: room for any id a device makes out of a UUID or two and a
 * prefix ("playlist-" + UUID is 45), while a stored edit's key and a log line stay short.
 */
inline constexpr size_t kMaxIdCharacters = 256;

/** Whether `text` holds a C0 or C1 control character or DEL (read as UTF-8). */
[[nodiscard]] bool hasControlCharacter(std::string_view text) noexcept;

/** Characters of UTF-8 text, each byte that does not begin a character aside. */
[[nodiscard]] size_t characterCount(std::string_view text) noexcept;

/**
 * `text` cut to its first `characters` characters, never inside one (a byte that begins no
 * character stays with the one before it). Never throws.
 */
void clipToCharacters(std::string& text, size_t characters) noexcept;

[[nodiscard]] bool isBoundedName(std::string_view text) noexcept;
[[nodiscard]] bool isBoundedId(std::string_view text) noexcept;

/**
 * `text` as a name may hold it: each control character (C0, DEL, C1) a space, then clipped
 * to kMaxNameCharacters. isBoundedName holds of what it leaves. Never throws.
 */
void soundName(std::string& text) noexcept;

/**
 * Every name of an edit from outside (a playlist's, its track details' titles, artists and
 * albums) put in its sound form; ids are left as they are.
 */
void soundNames(LibraryEdit& edit) noexcept;

/**
 * What in an edit from outside is past these bounds ("name", "playlistId" …), or absent when
 * every name and id of it, its track details included, is within them.
 */
[[nodiscard]] std::optional<std::string> unboundedField(const LibraryEdit& edit);

} // namespace vorrata

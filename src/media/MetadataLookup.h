#pragma once

#include "library/OutsideText.h"
#include "media/AudioFileMetadata.h"
#include "media/MetadataItem.h"

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * The rules that pick each field of AudioFileMetadata from a file's items: which source
 * wins, how "n/m" numbers and dates become integers, which picture is the artwork.
 * All functions are pure: never throw but bad_alloc, any thread.
 */
namespace MetadataLookup {

/** Trimmed text of the first common item with `key`; absent when that one is blank. */
[[nodiscard]] std::optional<std::string> commonText(const MetadataItems& items,
                                                    std::string_view key);

/** Trimmed text of the first item per identifier, trying the identifiers in order. */
[[nodiscard]] std::optional<std::string>
identifierText(const MetadataItems& items, std::initializer_list<std::string_view> identifiers);

/** Trimmed text of the first non-blank Vorbis comment named `name` (upper case). */
[[nodiscard]] std::optional<std::string> vorbisText(const MetadataItems& items,
                                                    std::string_view name);

/** Number of the first item per identifier: number value, "n/m" text or MP4 pair bytes. */
[[nodiscard]] std::optional<int64_t>
identifierNumber(const MetadataItems& items, std::initializer_list<std::string_view> identifiers);

/** Leading number of the Vorbis comment `name` ("3/12" gives 3). */
[[nodiscard]] std::optional<int64_t> vorbisNumber(const MetadataItems& items,
                                                  std::string_view name);

/** Release year from the first four characters of the date texts, in source order. */
[[nodiscard]] std::optional<int64_t> year(const MetadataItems& items);

/** The artwork: the first common artwork item's bytes (even empty), else a FLAC picture. */
[[nodiscard]] std::optional<std::string> artwork(const MetadataItems& items);

/**
 * The most characters (Unicode scalars) of a text field a scan takes from a file: as many as
 * an edit from a phone may hold, so a song read in can be sent back as it is stored. Lyrics
 * take many lines and have their own bound.
 */
inline constexpr size_t kMaxTagCharacters = kMaxNameCharacters;
inline constexpr size_t kMaxLyricsCharacters = 64 * 1024;

/**
 * Every text field of `metadata` clipped to its bound: the lyrics to kMaxLyricsCharacters,
 * the others to kMaxTagCharacters. A file may hold megabytes in one tag; the library, every
 * phone's catalogue and every list row would carry them.
 */
void clipTextFields(AudioFileMetadata& metadata) noexcept;

/** Every tag field of the record (duration and stream facts left at their defaults). */
[[nodiscard]] AudioFileMetadata tagFields(const MetadataItems& items);

/** The same, the artwork's bytes moved out of `items` rather than copied. */
[[nodiscard]] AudioFileMetadata tagFields(MetadataItems&& items);

/**
 * Whether tagFields reads the ID3v2 frame `frameId` ("TIT2", as the tag parser names it) or the
 * Vorbis comment `name` (as the parser gives it, upper case): the items of any other make no
 * difference to the record, so a tag reader may leave them out.
 */
[[nodiscard]] bool readsId3Frame(std::string_view frameId);
[[nodiscard]] bool readsVorbisComment(std::string_view name);

} // namespace MetadataLookup

/** The bit-rate rule: a stated rate wins, else size over duration. Pure, any thread. */
namespace AudioBitrate {

/**
 * `estimated` when present and above 0; otherwise fromFileSize(fileSize, durationMs).
 * Bits per second.
 */
[[nodiscard]] std::optional<int64_t> resolve(std::optional<int64_t> estimated,
                                             std::optional<int64_t> fileSize,
                                             std::optional<int64_t> durationMs) noexcept;

/**
 * fileSize x 8 / (durationMs / 1000), rounded half away from zero; absent unless both are
 * present and above 0.
 */
[[nodiscard]] std::optional<int64_t> fromFileSize(std::optional<int64_t> fileSize,
                                                  std::optional<int64_t> durationMs) noexcept;

} // namespace AudioBitrate

/**
 * `value` rounded half away from zero to an integer, or nothing when it is not finite or
 * does not fit 64 bits. Pure, any thread.
 */
[[nodiscard]] std::optional<int64_t> roundedToInteger(double value) noexcept;

} // namespace vorrata

#pragma once

#include "database/MetadataEdit.h"
#include "library/Track.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * A number field of the editing sheets: spaces and tabs trimmed at both ends (line breaks
 * stay and so spoil the number), then a decimal integer with an optional sign within 64 bits.
 * Anything else, the empty text included, gives nothing; takesNumberText tells an empty
 * field from text that is refused. Any thread.
 */
[[nodiscard]] std::optional<int64_t> intOrNil(std::string_view text) noexcept;
[[nodiscard]] std::optional<int64_t> intOrNil(const QString& text);

/**
 * Whether a number field's text may be saved: an empty field (spaces and tabs only included)
 * means no value, a number as intOrNil reads it is that value; any other text is refused, so
 * a slip of the keyboard never clears what the song had. Any thread.
 */
[[nodiscard]] bool takesNumberText(const QString& text);

/**
 * The hint under a number field that holds text it refuses, naming what the field wants
 * ("year", "track number"); empty while the field's text may be saved.
 */
[[nodiscard]] QString numberHint(const QString& text, const QString& what);

/** A stored number as a field shows it: plain decimal, empty when absent. */
[[nodiscard]] QString numberText(const std::optional<int64_t>& number);

/** The bulk sheet's subtitle: "Editing 1 track", "Editing 2 tracks". */
[[nodiscard]] QString bulkCountText(size_t count);

/** The seven fields of the bulk sheet, in the order they are shown. */
enum class BulkField { Artist, AlbumArtist, Album, Genre, Composer, Year, Disc };
inline constexpr size_t kBulkFieldCount = 7;

/** One text and whether it is applied, per bulk field. */
struct BulkForm {
    std::array<bool, kBulkFieldCount> apply{};
    std::array<QString, kBulkFieldCount> value;
};

/**
 * The bulk sheet's opening form: nothing applied; artist, album artist, album, year and disc
 * hold the value every track shares (a mix, or a value beside none, gives the empty text);
 * genre and composer start empty since a track value carries neither.
 */
[[nodiscard]] BulkForm seededBulkForm(const std::vector<Track>& tracks);

/** The hint under each bulk field: a checked number field holding no number has one. */
[[nodiscard]] std::array<QString, kBulkFieldCount> bulkHints(const BulkForm& form);

/**
 * The change the bulk form asks for: applied texts exactly as typed, applied numbers through
 * intOrNil (no number clears the field), everything else unchanged.
 */
[[nodiscard]] BulkMetadataChanges bulkChanges(const BulkForm& form);

} // namespace vorrata

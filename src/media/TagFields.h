#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * The values a tag write puts into an audio file. The six texts and three numbers always
 * replace: an absent value or an empty text clears that tag. Lyrics and artwork replace
 * only when given and not empty; otherwise the file keeps its own.
 */
struct TagFields {
    std::optional<std::string> title{};
    std::optional<std::string> artist{};
    std::optional<std::string> album{};
    std::optional<std::string> albumArtist{};
    std::optional<std::string> composer{};
    std::optional<std::string> genre{};
    std::optional<int64_t> year{};
    std::optional<int64_t> trackNumber{};
    std::optional<int64_t> discNumber{};
    std::optional<std::string> lyrics{};  // written unchanged
    std::optional<std::string> artwork{}; // the complete bytes of one image file

    bool operator==(const TagFields&) const = default;

    /** Whether new lyrics replace the file's own. */
    [[nodiscard]] bool replacesLyrics() const noexcept { return lyrics && !lyrics->empty(); }
    /** Whether new artwork replaces the file's pictures. */
    [[nodiscard]] bool replacesArtwork() const noexcept { return artwork && !artwork->empty(); }
};

/** The six texts and three numbers that every write replaces, in the order they are written. */
enum class ReplacedField {
    Title,
    Artist,
    Album,
    AlbumArtist,
    Composer,
    Genre,
    Year,
    TrackNumber,
    DiscNumber
};

/** One replaced field that has a value to write. */
struct WrittenField {
    ReplacedField field;
    std::string text; // the text, or the number in plain decimal
    int64_t number = 0;
};

/**
 * The replaced fields of `fields` that carry a value (texts not empty), in write order.
 * Any thread.
 */
[[nodiscard]] std::vector<WrittenField> writtenFields(const TagFields& fields);

/** `text` when present and not empty: the texts a writer puts into a file. Any thread. */
[[nodiscard]] inline const std::string* writtenText(const std::optional<std::string>& text) {
    return text && !text->empty() ? &*text : nullptr;
}

} // namespace vorrata

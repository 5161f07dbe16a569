#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

/**
 * Whether a file's own entry for `written`'s field, whose text is `stored`, already reads as
 * the value written, as the scan reads it: the same text but for the white space around it, the
 * same leading number ("3/10" for track 3), the same year ("2001-05-12" for 2001). Such an entry
 * is kept as it stands, so a field the person did not change keeps its stored form. Never
 * throws. Any thread.
 */
[[nodiscard]] bool readsAs(const WrittenField& written, std::string_view stored);

/**
 * The total after the "/" of a track or disc number's text ("3/10" gives 10); nothing when
 * there is none. A number that changed keeps the total its file gave it. Never throws.
 */
[[nodiscard]] std::optional<int64_t> numberTotal(std::string_view stored) noexcept;

/**
 * The text for a replaced field where the file's entry held `stored` (nothing: it had none) and
 * does not read as `written` (readsAs): the value's own text, and for a track or disc number the
 * stored total after it ("4/10"). Any thread.
 */
[[nodiscard]] std::string replacingText(const WrittenField& written,
                                        std::optional<std::string_view> stored);

/** `text` when present and not empty: the texts a writer puts into a file. Any thread. */
[[nodiscard]] inline const std::string* writtenText(const std::optional<std::string>& text) {
    return text && !text->empty() ? &*text : nullptr;
}

} // namespace vorrata

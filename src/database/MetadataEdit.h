#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vorrata {

/** One song's editable tag fields, as the track info dialog shows and returns them. */
struct MetadataEdit {
    std::string title;
    std::string artist;
    std::string album;
    std::string albumArtist;
    std::string composer;
    std::string genre;
    std::optional<int64_t> year;
    std::optional<int64_t> trackNumber;
    std::optional<int64_t> discNumber;
    std::string lyrics;
    std::optional<std::string> originalLyrics;

    bool operator==(const MetadataEdit&) const = default;
};

/** The shared fields of an album's songs, as the album info dialog edits them. */
struct AlbumMetadataEdit {
    std::string albumName;
    std::string albumArtist;
    std::string genre;
    std::optional<int64_t> year;

    bool operator==(const AlbumMetadataEdit&) const = default;
};

/**
 * One field of a bulk edit: set to a value for every listed song, or unchanged so each song
 * keeps its own. For optional values, set(absent) clears the field.
 */
template <class T> class FieldChange {
public:
    /** Keeps each song's own value. */
    FieldChange() = default;
    [[nodiscard]] static FieldChange set(T value) { return FieldChange(std::move(value)); }
    [[nodiscard]] static FieldChange unchanged() { return FieldChange(); }

    [[nodiscard]] bool isSet() const noexcept { return mValue.has_value(); }
    /** The set value, or `kept` when unchanged. */
    [[nodiscard]] T valueOr(T kept) const { return mValue ? *mValue : std::move(kept); }

    bool operator==(const FieldChange&) const = default;

private:
    explicit FieldChange(T value) : mValue(std::move(value)) {}
    std::optional<T> mValue;
};

/** The fields the bulk track info dialog applies to several songs at once. */
struct BulkMetadataChanges {
    FieldChange<std::string> artist;
    FieldChange<std::string> albumArtist;
    FieldChange<std::string> album;
    FieldChange<std::string> genre;
    FieldChange<std::string> composer;
    FieldChange<std::optional<int64_t>> year;
    FieldChange<std::optional<int64_t>> discNumber;

    bool operator==(const BulkMetadataChanges&) const = default;
};

} // namespace vorrata

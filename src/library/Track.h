#pragma once

#include "library/Normalization.h"
#include "library/TrackLoudness.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class RandomSource;

/**
 * One song of the library as every part of the program sees it. Built whole, with every
 * field given, and never changed: a changed song is a new Track. Equality compares every
 * field (texts by canonical equivalence); lists use `id` as the identity. Any thread.
 */
struct Track {
    std::string id;
    std::string title;
    std::string artistName;
    std::string albumName;
    std::string albumId;
    std::string artistId;
    std::optional<std::string> albumArtist;
    std::optional<int64_t> trackNumber;
    std::optional<int64_t> discNumber;
    int64_t durationMs;
    std::string filePath;
    std::optional<std::string> albumArtPath;
    bool isFavorite;
    std::optional<int64_t> year;
    std::optional<std::string> mimeType;
    std::optional<int64_t> bitrate; // bits or kilobits per second, as the file reported it
    std::optional<double> loudnessLufs;
    std::optional<double> truePeakDb;
    std::optional<double> albumLoudnessLufs;
    std::optional<double> albumPeakDb;

    /** The length as "m:ss" ("62:05"; no hour field). A negative length shows as "0:00". */
    [[nodiscard]] std::string durationText() const;

    [[nodiscard]] TrackLoudness loudness() const;
    [[nodiscard]] QueueSlot queueSlot() const;

    /** `albumArtist` when present (even empty), else `artistName`. */
    [[nodiscard]] const std::string& effectiveAlbumArtist() const noexcept;

    /**
     * The disc the song is on: its disc number, or disc 1 without one. An album whose discs
     * are not all tagged is mostly one disc with a number on some of its songs; the disc
     * dividers and the album's order both read it so.
     */
    [[nodiscard]] int64_t disc() const noexcept { return discNumber.value_or(1); }

    /**
     * Whether `a` comes before `b` on their album's page (and when the album plays): by
     * disc(), then by track number (songs without one after those with one), then by title
     * ignoring the case of ASCII letters. A strict weak order; songs equal in all three keep
     * their places under a stable sort.
     */
    [[nodiscard]] static bool inAlbumOrder(const Track& a, const Track& b) noexcept;

    /**
     * The sort key of a title or name: the root-locale lower-case text from its first
     * letter (Alphabetic property) on, so leading digits, spaces and punctuation do not
     * count ("4 Seasons" gives "seasons"). Text without a letter gives U+FFFF followed by
     * the whole lower-case text, which sorts after every key that starts with a letter.
     * Bytewise comparison of keys is code point order.
     */
    [[nodiscard]] static std::string sortKey(std::string_view text);
    [[nodiscard]] std::string titleSortKey() const { return sortKey(title); }
    [[nodiscard]] std::string artistSortKey() const { return sortKey(artistName); }
    [[nodiscard]] std::string albumSortKey() const { return sortKey(albumName); }

    /** A favourite is tried at least this often per step of the weighted shuffle. */
    static constexpr double kFavoriteShareFloor = 1.0 / 3.0;
    /** At least this many other entries lie between two plays of one favourite. */
    static constexpr int64_t kFavoriteRepeatGap = 50;

    /**
     * The weighted shuffle order of a queue: queue positions, in which a favourite may
     * occur several times (never with fewer than kFavoriteRepeatGap entries between), and
     * every position occurs at least once. `favorites` holds one flag per queue position.
     * When `randomStart` is false and `start` is a position, that position comes first;
     * otherwise the order begins with a favourite (if there is one). Draws come from
     * `random` in a fixed order, so a seeded source gives a reproducible order.
     * Main thread in the player, but pure: any thread.
     */
    [[nodiscard]] static std::vector<int64_t> shuffled(const std::vector<bool>& favorites,
                                                       int64_t start, bool randomStart,
                                                       RandomSource& random);

    /** The same with draws from this thread's generator seeded from the system. */
    [[nodiscard]] static std::vector<int64_t> shuffled(const std::vector<bool>& favorites,
                                                       int64_t start, bool randomStart);

    friend bool operator==(const Track& a, const Track& b);
    [[nodiscard]] size_t hash() const;
};

} // namespace vorrata

template <> struct std::hash<vorrata::Track> {
    size_t operator()(const vorrata::Track& track) const { return track.hash(); }
};

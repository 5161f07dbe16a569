/*
 * Derives texts, sort orders, equality and a hash from a track's fields without changing the
 * track. Sorting comes in two forms: inAlbumOrder compares two tracks directly, while sortKey
 * builds a text that callers can compare bytewise. Equality and hash walk the same fields and must
 * stay in step.
 */
#include "library/Track.h"

#include "library/ValueHash.h"

#include <algorithm>
#include <cstdio>

namespace vorrata {

std::string Track::durationText() const {
    const int64_t ms = durationMs > 0 ? durationMs : 0;
    const long long minutes = ms / 60000;
    // Whole seconds less those already counted as minutes: 3725000 ms gives 62 minutes and 3725 -
    // 3720 = 5, so "62:05".
    const long long seconds = ms / 1000 - minutes * 60;
    char text[48];
    std::snprintf(text, sizeof text, "%lld:%02lld", minutes, seconds);
    return text;
}

TrackLoudness Track::loudness() const {
    return {loudnessLufs, truePeakDb, albumLoudnessLufs, albumPeakDb};
}

QueueSlot Track::queueSlot() const {
    return {albumId, discNumber, trackNumber};
}

// The reference points into this track, so it must not be kept beyond the track's life.
const std::string& Track::effectiveAlbumArtist() const noexcept {
    return albumArtist ? *albumArtist : artistName;
}

bool Track::inAlbumOrder(const Track& a, const Track& b) noexcept {
    if (a.disc() != b.disc()) {
        return a.disc() < b.disc();
    }
    if (a.trackNumber.has_value() != b.trackNumber.has_value()) {
        return a.trackNumber.has_value();
    }
    // Past the check above, both numbers are present or both absent. Two absent ones compare
    // equal, so the dereferences run only when both exist.
    if (a.trackNumber != b.trackNumber) {
        return *a.trackNumber < *b.trackNumber;
    }
    // Going through unsigned char places the bytes of non-ASCII letters after ASCII even where
    // plain char is signed.
    const auto folded = [](char c) {
        return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c - 'A' + 'a')
                                    : static_cast<unsigned char>(c);
    };
    return std::lexicographical_compare(
        a.title.begin(), a.title.end(), b.title.begin(), b.title.end(),
        [&](char x, char y) { return folded(x) < folded(y); });
}

std::string Track::sortKey(std::string_view text) {
    std::string lower = toLowerCase(text); // bad bytes are U+FFFD from here on
    // The offset is searched in the lowered text because lower-casing can change byte lengths, so
    // an offset into `text` might not fit.
    const size_t letter = firstLetterOffset(lower);
    if (letter == std::string::npos) {
        return "\xEF\xBF\xBF" + lower; // U+FFFF
    }
    return lower.substr(letter);
}

bool operator==(const Track& a, const Track& b) {
    return sameValue(a.id, b.id) && sameValue(a.title, b.title) &&
           sameValue(a.artistName, b.artistName) && sameValue(a.albumName, b.albumName) &&
           sameValue(a.albumId, b.albumId) && sameValue(a.artistId, b.artistId) &&
           sameValue(a.albumArtist, b.albumArtist) && a.trackNumber == b.trackNumber &&
           a.discNumber == b.discNumber && a.durationMs == b.durationMs &&
           sameValue(a.filePath, b.filePath) && sameValue(a.albumArtPath, b.albumArtPath) &&
           a.isFavorite == b.isFavorite && a.year == b.year && sameValue(a.mimeType, b.mimeType) &&
           a.bitrate == b.bitrate && a.loudnessLufs == b.loudnessLufs &&
           a.truePeakDb == b.truePeakDb && a.albumLoudnessLufs == b.albumLoudnessLufs &&
           a.albumPeakDb == b.albumPeakDb;
}

// Equal tracks must hash alike, so a field may be added here only if operator== compares it too,
// and texts go in by canonical form.
size_t Track::hash() const {
    return HashBuilder()
        .add(id)
        .add(title)
        .add(artistName)
        .add(albumName)
        .add(albumId)
        .add(artistId)
        .add(albumArtist)
        .add(trackNumber)
        .add(discNumber)
        .add(durationMs)
        .add(filePath)
        .add(albumArtPath)
        .add(isFavorite)
        .add(year)
        .add(mimeType)
        .add(bitrate)
        .add(loudnessLufs)
        .add(truePeakDb)
        .add(albumLoudnessLufs)
        .add(albumPeakDb)
        .value();
}

} // namespace vorrata

/*
 * Stores what a lyrics pass found for a song, provided the song and its lyrics row still allow it.
 * Both public calls go through one helper, which compares the song with the candidate, then asks
 * whether an existing row blocks the write, and only then writes. All three steps share one write
 * transaction, so the checks still hold when the row is written.
 */
#include "database/LyricsResultStore.h"

#include "database/LibraryDatabase.h"
#include "database/LyricsStore.h"

namespace vorrata {

namespace {

// The song as the candidate saw it: anything else means the result may describe another song.
bool songStillMatches(WriteTransaction& tx, const LyricsCandidate& candidate) {
    auto statement = tx.prepare(
        "SELECT title, artistName, albumName, durationMs, lyrics FROM songs WHERE id = ?");
    statement.bindAll(candidate.songId);
    if (!statement.step()) {
        return false;
    }
    // These columns are read as optionals so that NULL equals no candidate value, not even an
    // empty title or a duration of 0.
    auto row = statement.row();
    const auto title = row.optional<std::string>("title");
    const auto artist = row.optional<std::string>("artistName");
    const auto album = row.optional<std::string>("albumName");
    const auto durationMs = row.optional<int64_t>("durationMs");
    auto lyrics = row.optional<std::string>("lyrics");
    // An empty tag counts as absent, as it does when the candidate is read; otherwise a song
    // storing "" would never match its own candidate.
    if (lyrics && lyrics->empty()) {
        lyrics.reset();
    }
    return title == candidate.title && artist == candidate.artist && album == candidate.album &&
           durationMs == candidate.durationMs && lyrics == candidate.embedded;
}

LyricsJobWrite storeChecked(LibraryDatabase& database, const LyricsCandidate& candidate,
                            std::string_view status, const std::optional<std::string>& synced,
                            const std::optional<std::string>& plain, LyricsSource source,
                            std::optional<int64_t> lrclibId, int64_t checkedAt) {
    return database.write([&](WriteTransaction& tx) {
        // The song is compared first, so a song that has changed and also has a protected row
        // reports SongChanged, not Taken.
        if (!songStillMatches(tx, candidate)) {
            return LyricsJobWrite::SongChanged;
        }
        if (LyricsStore::hasIrreplaceableRow(tx, candidate.songId)) {
            return LyricsJobWrite::Taken;
        }
        LyricsStore::upsertLyrics(tx, candidate.songId, status, synced, plain, source, lrclibId,
                                  checkedAt);
        return LyricsJobWrite::Written;
    });
}

} // namespace

LyricsJobWrite
LyricsResultStore::storeLyricsResult(const LyricsCandidate& candidate, LyricsStatus status,
                                     const std::optional<std::string>& synced,
                                     const std::optional<std::string>& plain, LyricsSource source,
                                     std::optional<int64_t> lrclibId, int64_t checkedAt) {
    return storeChecked(mDb, candidate, lyricsStatusText(status), synced, plain, source, lrclibId,
                        checkedAt);
}

LyricsJobWrite LyricsResultStore::markLyricsNotFound(const LyricsCandidate& candidate,
                                                     int64_t checkedAt) {
    // A "notFound" row from this source stays replaceable, so checkedAt decides when the song is
    // due for another lookup.
    return storeChecked(mDb, candidate, "notFound", std::nullopt, std::nullopt,
                        LyricsSource::Lrclib, std::nullopt, checkedAt);
}

} // namespace vorrata

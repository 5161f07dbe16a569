/*
 * Finds the songs that still need lyrics and reads lyrics already stored. Each method does its
 * work inside one read transaction, and the ones that touch song_lyrics first ask whether that
 * table exists, since a statement naming a missing table cannot be prepared. The page, the count
 * and the single-song check share one condition from LyricsStore, so for the same time and lookup
 * flag they select by the same rule. Song rows become candidates through one shared column list
 * and one conversion function.
 */
#include "database/DesktopLibraryReader.h"

#include "database/LibrarySchema.h"
#include "database/LyricsStore.h"

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {
namespace {

// Callers append their own WHERE, so the text ends right after the table alias. The songRowid
// alias is what lyricsCandidates uses to put rows back in page order.
constexpr std::string_view kCandidateColumns =
    "SELECT s.rowid AS songRowid, s.id, s.filePath, s.title, s.artistName, s.albumName, "
    "s.durationMs, s.lyrics\n"
    "FROM songs s";

// Songs that some device syncs, by song, album, artist or playlist membership, go first. Each
// target list is a subquery that does not depend on the row, so SQLite builds it once and looks
// every song up in it; a correlated EXISTS over the sync rows made a page of a large library
// take seconds.
constexpr std::string_view kDevicesFirstOrder =
    "CASE WHEN s.id IN (SELECT targetId FROM device_sync_config WHERE syncType = 'SONG')\n"
    "    OR s.albumId IN (SELECT targetId FROM device_sync_config WHERE syncType = 'ALBUM')\n"
    "    OR s.artistId IN (SELECT targetId FROM device_sync_config WHERE syncType = 'ARTIST')\n"
    "    OR s.id IN (SELECT ps.songId FROM playlist_songs ps JOIN device_sync_config c\n"
    "        ON c.syncType = 'PLAYLIST' AND ps.playlistId = c.targetId)\n"
    "THEN 0 ELSE 1 END, s.id";

// Reads columns by name, so the row must come from a statement built on kCandidateColumns.
LyricsCandidate candidateFrom(const Row& row) {
    LyricsCandidate candidate{
        .songId = row.get<std::string>("id"),
        .filePath = row.get<std::string>("filePath"),
        .title = row.get<std::string>("title"),
        .artist = row.get<std::string>("artistName"),
        .album = row.get<std::string>("albumName"),
        .durationMs = row.get<int64_t>("durationMs"),
        .embedded = row.optional<std::string>("lyrics"),
    };
    // An empty lyrics tag counts as no embedded lyrics, so a caller only has to test whether the
    // optional holds a value.
    if (candidate.embedded && candidate.embedded->empty()) {
        candidate.embedded.reset();
    }
    return candidate;
}

// Returns the text for ORDER BY. Both forms end in s.id, which keeps songs of equal rank in a
// stable order. The sync table is looked for first because kDevicesFirstOrder names it in its
// subqueries.
std::string candidateOrder(ReadTransaction& tx, bool devicesFirst) {
    if (!devicesFirst || !LibrarySchema::hasTable(tx, "device_sync_config")) {
        return "s.id";
    }
    // When a device takes the whole library every song goes to a device anyway.
    auto wholeLibrary =
        tx.prepare("SELECT 1 FROM device_sync_config WHERE syncType = 'FULL_LIBRARY' LIMIT 1");
    return wholeLibrary.step() ? std::string("s.id") : std::string(kDevicesFirstOrder);
}

} // namespace

// Returns nothing both when the table is missing and when the song has no row, so a caller cannot
// tell the two apart.
std::optional<StoredLyrics> DesktopLibraryReader::storedLyrics(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<StoredLyrics> {
        if (!LyricsStore::tableExists(tx)) {
            return std::nullopt;
        }
        auto statement = tx.cached("SELECT * FROM song_lyrics WHERE songId = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        auto row = statement.row();
        // A source that lyricsSourceFromText does not recognise is read as Lrclib, so the rest of
        // the row still loads.
        auto sourceText = row.optional<std::string>("source");
        return StoredLyrics{
            .songId = row.get<std::string>("songId"),
            .status = row.get<std::string>("status"),
            .synced = row.optional<std::string>("synced"),
            .plain = row.optional<std::string>("plain"),
            .source = lyricsSourceFromText(sourceText.value_or("")).value_or(LyricsSource::Lrclib),
            .lrclibId = row.optional<int64_t>("lrclibId"),
            .checkedAt = row.get<int64_t>("checkedAt"),
            .version = row.get<std::string>("version"),
        };
    });
}

// Works in two steps: the first statement settles which songs are on the page and in what order,
// the second fetches their columns in whatever order SQLite finds them, and the places map
// restores the page order.
std::vector<LyricsCandidate> DesktopLibraryReader::lyricsCandidates(int64_t now, int64_t limit,
                                                                    bool devicesFirst,
                                                                    bool lookupEnabled) {
    return read([&](ReadTransaction& tx) {
        // Only the row ids are sorted: sorting whole rows drags every song's title, path and
        // tag lyrics through the sorter. The page's rows are read back in one statement.
        std::string sql = "SELECT s.rowid AS songRowid FROM songs s";
        const std::string order = candidateOrder(tx, devicesFirst);
        if (LyricsStore::tableExists(tx)) {
            // The LEFT JOIN keeps songs that have no lyrics row; an inner join would drop exactly
            // the songs never looked up.
            sql += "\nLEFT JOIN song_lyrics l ON l.songId = s.id\nWHERE ";
            sql += LyricsStore::needsLyricsClause(now, lookupEnabled);
        }
        sql += "\nORDER BY ";
        sql += order;
        sql += " LIMIT ?";
        // Maps each rowid to its index on the page. Rowids read as 42, 7, 19 give 42 to 0, 7 to 1
        // and 19 to 2, and the text becomes [42,7,19].
        std::unordered_map<int64_t, size_t> places;
        std::string rowids = "[";
        {
            auto page = tx.cached(sql);
            page.bindAll(limit);
            while (page.step()) {
                const auto rowid = page.row().get<int64_t>(0);
                // A rowid seen twice is not inserted again, so the indexes stay dense and the text
                // names each row once.
                if (places.emplace(rowid, places.size()).second) {
                    rowids += (rowids.size() > 1 ? "," : "") + std::to_string(rowid);
                }
            }
        }
        rowids += "]";
        std::vector<std::optional<LyricsCandidate>> placed(places.size());
        // The ids travel as one bound JSON text, so the SQL is the same for every page size and
        // the number of parameters does not grow with it. An empty page sends [] and matches no
        // row.
        auto rows = tx.cached(std::string(kCandidateColumns) +
                              " WHERE s.rowid IN (SELECT value FROM json_each(?))");
        rows.bindAll(rowids);
        while (rows.step()) {
            Row row = rows.row();
            if (auto place = places.find(row.get<int64_t>("songRowid")); place != places.end()) {
                placed[place->second] = candidateFrom(row);
            }
        }
        std::vector<LyricsCandidate> candidates;
        candidates.reserve(placed.size());
        for (auto& candidate : placed) {
            // Both reads see one snapshot, so every placed song is found.
            if (candidate) {
                candidates.push_back(std::move(*candidate));
            }
        }
        return candidates;
    });
}

// Without the lyrics table every song counts as needing lyrics, as it does in lyricsCandidates.
int64_t DesktopLibraryReader::lyricsCandidateCount(int64_t now, bool lookupEnabled) {
    return read([&](ReadTransaction& tx) {
        std::string sql = "SELECT COUNT(*) FROM songs";
        if (LyricsStore::tableExists(tx)) {
            sql = "SELECT COUNT(*) FROM songs s LEFT JOIN song_lyrics l ON l.songId = s.id\n"
                  "WHERE " +
                  LyricsStore::needsLyricsClause(now, lookupEnabled);
        }
        auto statement = tx.prepare(sql);
        return statement.step() ? statement.row().get<int64_t>(0) : int64_t{0};
    });
}

// An unknown song id gives false, the same answer as a song that needs nothing.
bool DesktopLibraryReader::needsLyrics(const std::string& songId, int64_t now, bool lookupEnabled) {
    return read([&](ReadTransaction& tx) {
        std::string sql = "SELECT 1 FROM songs WHERE id = ?";
        if (LyricsStore::tableExists(tx)) {
            // The parentheses keep an OR inside the clause from escaping the test on the song id.
            sql = "SELECT 1 FROM songs s LEFT JOIN song_lyrics l ON l.songId = s.id\n"
                  "WHERE s.id = ? AND (" +
                  LyricsStore::needsLyricsClause(now, lookupEnabled) + ")";
        }
        auto statement = tx.prepare(sql);
        statement.bindAll(songId);
        return statement.step();
    });
}

// Fetches the song whether or not it still needs lyrics; needsLyrics answers that question
// separately.
std::optional<LyricsCandidate> DesktopLibraryReader::lyricsCandidate(const std::string& songId) {
    return read([&](ReadTransaction& tx) -> std::optional<LyricsCandidate> {
        auto statement = tx.prepare(std::string(kCandidateColumns) + " WHERE s.id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return candidateFrom(statement.row());
    });
}

} // namespace vorrata

#include "database/LyricsReadStore.h"

#include "database/DesktopLibraryReader.h"

#include "database/LibrarySchema.h"
#include "database/LyricsStore.h"
#include "database/DeviceReadStore.h"

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr std::string_view kCandidateColumns =
    "SELECT s.id, s.filePath, s.title, s.artistName, s.albumName, "
    "s.durationMs, s.lyrics\n"
    "FROM songs s";

// Songs that some device syncs, by song, album, artist or playlist membership, go first. Each
// target list is a subquery that does not depend on the row, so SQLite builds it once and looks
// every song up in it; a correlated EXISTS over the sync rows made a page of a large library
// take seconds.
constexpr std::string_view kSynced =
    "(s.id IN (SELECT targetId FROM device_sync_config WHERE syncType = 'SONG')\n"
    "    OR s.albumId IN (SELECT targetId FROM device_sync_config WHERE syncType = 'ALBUM')\n"
    "    OR s.artistId IN (SELECT targetId FROM device_sync_config WHERE syncType = 'ARTIST')\n"
    "    OR s.id IN (SELECT ps.songId FROM playlist_songs ps JOIN device_sync_config c\n"
    "        ON c.syncType = 'PLAYLIST' AND ps.playlistId = c.targetId))";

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
    if (candidate.embedded && candidate.embedded->empty()) {
        candidate.embedded.reset();
    }
    return candidate;
}

// Whether songs that go to a device come first. When a device takes the whole library every
// song goes to a device anyway.
bool ranksSynced(ReadTransaction& tx, const LibrarySchema::Additions& file, bool devicesFirst) {
    if (!devicesFirst || !file.deviceSyncConfig) {
        return false;
    }
    auto wholeLibrary =
        tx.prepare("SELECT 1 FROM device_sync_config WHERE syncType = 'FULL_LIBRARY' LIMIT 1");
    return !wholeLibrary.step();
}

StoredLyrics storedFrom(const Row& row) {
    auto sourceText = row.optional<std::string_view>("source");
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
}

// The key's row as DeviceReadStore reads it (a key counts only while its device is
// registered), with the song's row beside it when there is one.
constexpr std::string_view kKeyedLyrics =
    "SELECT k.device_id, k.permissions, k.created_at, l.*\n"
    "FROM device_keys k JOIN devices d ON d.id = k.device_id\n"
    "LEFT JOIN song_lyrics l ON l.songId = ?2\n"
    "WHERE k.key_hash = ?1";

} // namespace

std::optional<StoredLyrics> LyricsReadStore::storedLyrics(const std::string& songId) {
    return mReader.readStatement([&](Transaction& tx) -> std::optional<StoredLyrics> {
        if (!mReader.additions().lyrics) {
            return std::nullopt;
        }
        auto statement = tx.cached("SELECT * FROM song_lyrics WHERE songId = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return storedFrom(statement.row());
    });
}

std::optional<KeyedLyrics> LyricsReadStore::keyedLyrics(std::string_view key,
                                                        const std::string& songId) {
    const std::string digest = DeviceKeys::hashKey(key);
    return mReader.readStatement([&](Transaction& tx) -> std::optional<KeyedLyrics> {
        if (!mReader.additions().serverKeys || !mReader.additions().lyrics) {
            return std::nullopt;
        }
        auto statement = tx.cached(kKeyedLyrics);
        statement.bindAll(digest, songId);
        KeyedLyrics read;
        if (!statement.step()) {
            return read;
        }
        Row row = statement.row();
        read.key = DeviceReadStore::keyInfoFrom(row);
        if (!row.isNull("songId")) {
            read.lyrics = storedFrom(row);
        }
        return read;
    });
}

LyricsCandidatePage
LyricsReadStore::lyricsCandidates(int64_t now, int64_t limit, bool devicesFirst, bool lookupEnabled,
                                  const std::optional<LyricsCandidatePlace>& after) {
    return mReader.read([&](ReadTransaction& tx) {
        LyricsCandidatePage page;
        // A negative limit reads every candidate, as SQLite's own LIMIT does.
        auto left = [&] {
            return limit < 0 ? limit : limit - static_cast<int64_t>(page.candidates.size());
        };
        std::string sql(kCandidateColumns);
        std::vector<std::string> needs;
        if (mReader.additions().lyrics) {
            sql += "\nLEFT JOIN song_lyrics l ON l.songId = s.id";
            needs.push_back("(" + LyricsStore::needsLyricsClause(now, lookupEnabled) + ")");
        }
        // A page starts after the last one, so a pass over the library reads each song once
        // however many of them it has already settled.
        auto readInto = [&](std::vector<std::string> where, bool synced,
                            const std::string* afterId) {
            if (afterId != nullptr) {
                where.emplace_back("s.id > ?");
            }
            std::string text = sql;
            for (size_t i = 0; i < where.size(); ++i) {
                text += (i == 0 ? "\nWHERE " : " AND ") + where[i];
            }
            auto statement = tx.cached(text + "\nORDER BY s.id LIMIT ?");
            if (afterId != nullptr) {
                statement.bindAll(*afterId, left());
            } else {
                statement.bindAll(left());
            }
            while (statement.step()) {
                page.candidates.push_back(candidateFrom(statement.row()));
                page.end = LyricsCandidatePlace{synced, page.candidates.back().songId};
            }
        };
        // The page is ordered by whether a device takes the song, then by id. Neither read
        // sorts the library: the songs that go to a device are few and found through the
        // indexes, and the rest are read in the order of the id index, so a page stops early.
        const bool ranked = ranksSynced(tx, mReader.additions(), devicesFirst);
        const bool afterRest = after && !after->synced;
        if (ranked && !afterRest) {
            auto where = needs;
            where.emplace_back(kSynced);
            readInto(std::move(where), true, after ? &after->songId : nullptr);
            if (left() == 0) {
                return page;
            }
        }
        auto where = needs;
        if (ranked) {
            // Should a list or a song hold NULL, IN gives NULL rather than false, and NOT NULL
            // would leave the song out of both reads; the first read counts it as not synced.
            where.push_back("NOT ifnull(" + std::string(kSynced) + ", 0)");
        }
        // A page that ended among the synced songs when no longer ranked starts the rest again;
        // the songs it offers twice are the pass's to pass over.
        readInto(std::move(where), false, afterRest ? &after->songId : nullptr);
        return page;
    });
}

int64_t LyricsReadStore::lyricsCandidateCount(int64_t now, bool lookupEnabled) {
    return mReader.read([&](ReadTransaction& tx) {
        std::string sql = "SELECT COUNT(*) FROM songs";
        if (mReader.additions().lyrics) {
            sql = "SELECT COUNT(*) FROM songs s LEFT JOIN song_lyrics l ON l.songId = s.id\n"
                  "WHERE " +
                  LyricsStore::needsLyricsClause(now, lookupEnabled);
        }
        auto statement = tx.prepare(sql);
        return statement.step() ? statement.row().get<int64_t>(0) : int64_t{0};
    });
}

bool LyricsReadStore::needsLyrics(const std::string& songId, int64_t now, bool lookupEnabled) {
    return mReader.read([&](ReadTransaction& tx) {
        std::string sql = "SELECT 1 FROM songs WHERE id = ?";
        if (mReader.additions().lyrics) {
            sql = "SELECT 1 FROM songs s LEFT JOIN song_lyrics l ON l.songId = s.id\n"
                  "WHERE s.id = ? AND (" +
                  LyricsStore::needsLyricsClause(now, lookupEnabled) + ")";
        }
        auto statement = tx.prepare(sql);
        statement.bindAll(songId);
        return statement.step();
    });
}

std::optional<LyricsCandidate> LyricsReadStore::lyricsCandidate(const std::string& songId) {
    return mReader.read([&](ReadTransaction& tx) -> std::optional<LyricsCandidate> {
        auto statement = tx.prepare(std::string(kCandidateColumns) + " WHERE s.id = ?");
        statement.bindAll(songId);
        if (!statement.step()) {
            return std::nullopt;
        }
        return candidateFrom(statement.row());
    });
}

} // namespace vorrata

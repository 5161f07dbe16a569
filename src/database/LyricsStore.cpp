/*
 * Decides which song_lyrics rows automatic work may overwrite, and writes and deletes those rows.
 * One SQL condition defines a replaceable row, and both the search for songs needing lyrics and
 * the check before a write use it, so the two agree. The write itself checks nothing: automatic
 * callers must ask hasIrreplaceableRow first, in the same transaction.
 */
#include "database/LyricsStore.h"

#include "base/UnicodeText.h"
#include "database/SqlPlaceholders.h"
#include "lib/sqlite/Transaction.h"
#include "lyrics_text/LRC.h"
#include "lyrics_text/LyricsVersion.h"

#include <algorithm>

namespace vorrata::LyricsStore {
namespace {

// Rows that automatic results may overwrite: not the user's, and either nothing was found
// online, or only untimed text came from the file or a side file.
constexpr std::string_view kReplaceableRow =
    "(l.source <> 'user' AND (l.status = 'notFound'\n"
    "    OR (l.status = 'found' AND l.source IN ('file', 'sidecar') AND COALESCE(l.synced, '') = "
    "'')))";

} // namespace

bool hasIrreplaceableRow(Transaction& tx, const std::string& songId) {
    auto any = tx.prepare("SELECT 1 FROM song_lyrics WHERE songId = ?");
    any.bindAll(songId);
    if (!any.step()) {
        return false;
    }
    // The row exists, so failing the condition means it is protected. For example, a "found"
    // sidecar row with synced text does not match, and the result is true.
    auto replaceable =
        tx.prepare(std::string("SELECT 1 FROM song_lyrics l WHERE l.songId = ? AND ") +
                   std::string(kReplaceableRow));
    replaceable.bindAll(songId);
    return !replaceable.step();
}

// The text has a bare OR at its top level, so a caller joining it to other conditions with AND
// must put it in parentheses.
std::string needsLyricsClause(int64_t now, bool retry) {
    if (!retry) {
        return "l.songId IS NULL";
    }
    std::string clause = "l.songId IS NULL OR (";
    clause += kReplaceableRow;
    clause += " AND l.checkedAt < ";
    // With now = 1700000000 the limit is 1697408000; a row checked at exactly that second is not
    // yet due.
    clause += std::to_string(now - kRecheckInterval);
    clause += ")";
    return clause;
}

void upsertLyrics(WriteTransaction& tx, const std::string& songId, std::string_view status,
                  const std::optional<std::string>& synced, const std::optional<std::string>& plain,
                  LyricsSource source, std::optional<int64_t> lrclibId, int64_t checkedAt) {
    // REPLACE removes the old row rather than updating it, so every column is supplied here and
    // nothing of the earlier row survives.
    auto statement =
        tx.prepare("INSERT OR REPLACE INTO song_lyrics\n"
                   "    (songId, status, synced, plain, source, lrclibId, checkedAt, version)\n"
                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
    statement.bindAll(songId, status, synced, plain, lyricsSourceText(source), lrclibId, checkedAt,
                      LyricsVersion::make(synced, plain));
    statement.run();
}

void saveUserLyrics(WriteTransaction& tx, const std::string& songId, const std::string& text,
                    int64_t checkedAt) {
    // Blank text still writes a row: as the user's "none" it keeps automatic lyrics from coming
    // back, which deleting the row would not.
    if (trimWhiteSpace(text).empty()) {
        upsertLyrics(tx, songId, "none", std::nullopt, std::nullopt, LyricsSource::User,
                     std::nullopt, checkedAt);
    } else if (LRC::parse(text)) {
        upsertLyrics(tx, songId, "found", text, std::nullopt, LyricsSource::User, std::nullopt,
                     checkedAt);
    } else {
        upsertLyrics(tx, songId, "found", std::nullopt, text, LyricsSource::User, std::nullopt,
                     checkedAt);
    }
}

namespace {

// `sqlBeforeList` must end inside an open "IN (", because the placeholders and the closing
// parenthesis are appended to it.
void deleteWhere(WriteTransaction& tx, std::string_view sqlBeforeList,
                 const std::vector<std::string>& songIds) {
    if (songIds.empty()) {
        return;
    }
    // One statement per chunk keeps far below SQLite's limit on bound values; inside the
    // caller's transaction the chunks take effect together.
    constexpr size_t kChunk = 500;
    for (size_t first = 0; first < songIds.size(); first += kChunk) {
        // The last chunk takes what is left: 1200 ids run as 500, 500 and 200.
        const size_t count = std::min(kChunk, songIds.size() - first);
        auto statement = tx.prepare(std::string(sqlBeforeList) + sqlPlaceholders(count) + ")");
        for (size_t i = 0; i < count; ++i) {
            // SQLite numbers bound parameters from 1, and the numbering starts again with each
            // chunk's statement.
            statement.bind(static_cast<int>(i) + 1, songIds[first + i]);
        }
        statement.run();
    }
}

} // namespace

void deleteRows(WriteTransaction& tx, const std::vector<std::string>& songIds) {
    deleteWhere(tx, "DELETE FROM song_lyrics WHERE songId IN (", songIds);
}

void deleteNonUserRows(WriteTransaction& tx, const std::vector<std::string>& songIds) {
    deleteWhere(tx, "DELETE FROM song_lyrics WHERE source <> 'user' AND songId IN (", songIds);
}

} // namespace vorrata::LyricsStore

#include "database/LyricsStore.h"

#include "database/SqlPlaceholders.h"
#include "lib/sqlite/Transaction.h"

namespace vorrata::LyricsStore {
namespace {

constexpr const char* kCreateTableSql = R"sql(CREATE TABLE IF NOT EXISTS song_lyrics (
    songId TEXT PRIMARY KEY,
    status TEXT NOT NULL,
    synced TEXT,
    plain TEXT,
    source TEXT NOT NULL,
    lrclibId INTEGER,
    checkedAt INTEGER NOT NULL,
    version TEXT NOT NULL
))sql";

void deleteWhere(WriteTransaction& tx, std::string_view sqlBeforeList,
                 const std::vector<std::string>& songIds) {
    if (songIds.empty()) {
        return;
    }
    createTable(tx);
    prepareOverIds(tx, sqlBeforeList, songIds).run();
}

} // namespace

void createTable(WriteTransaction& tx) {
    tx.exec(kCreateTableSql);
}

void deleteRows(WriteTransaction& tx, const std::vector<std::string>& songIds) {
    deleteWhere(tx, "DELETE FROM song_lyrics WHERE songId IN (", songIds);
}

void deleteNonUserRows(WriteTransaction& tx, const std::vector<std::string>& songIds) {
    deleteWhere(tx, "DELETE FROM song_lyrics WHERE source <> 'user' AND songId IN (", songIds);
}

} // namespace vorrata::LyricsStore

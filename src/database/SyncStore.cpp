// What the account sync keeps in the library database: plays waiting to be sent, its cursors
// and flags in sync_state, last-played times other devices report, and the wishlist mirror.

#include "database/SyncStore.h"

#include "database/LibraryDatabase.h"
#include "database/PlaylistSteps.h"
#include "database/SqlSteps.h"
#include "database/SyncStoreSteps.h"
#include "library/PlaybackContext.h"

namespace vorrata {
namespace {

// Exact, upper-case entity types only; anything else names no table.
std::optional<PlayedTable> tableOfEntity(std::string_view type) {
    using Table = PlayedTable;
    if (type == "SONG") {
        return Table::Songs;
    }
    if (type == "ALBUM") {
        return Table::Albums;
    }
    if (type == "ARTIST") {
        return Table::Artists;
    }
    if (type == "PLAYLIST") {
        return Table::Playlists;
    }
    return std::nullopt;
}

} // namespace

// The song's stamp and those of its context are made in one write. recordRemotePlay ends in the
// same step, so local and reported plays follow the same stamping rules.
void SyncStore::recordPlay(const std::string& songId, const PlaybackContext& context,
                           const std::optional<std::string>& albumId,
                           const std::optional<std::string>& artistId, int64_t playedAt) {
    mDb.write([&](WriteTransaction& tx) {
        PlaylistSteps::stampPlay(tx, songId, context, albumId, artistId, playedAt);
    });
}

// A repeated eventId replaces the whole row, not just the fields that are set: an optional field
// absent from the new record does not keep its old value.
void SyncStore::enqueuePlay(const PlayOutboxRecord& r) {
    mDb.write([&](WriteTransaction& tx) {
        // Values are bound by position, so the column list, the question marks and the arguments
        // must change together.
        SqlSteps::run(tx,
                      "INSERT OR REPLACE INTO play_outbox\n"
                      "(eventId, songId, title, artist, album, playedAt, sourceDeviceId,\n"
                      " contextType, contextId, albumId, artistId)\n"
                      "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                      r.eventId, r.songId, r.title, r.artist, r.album, r.playedAt, r.sourceDeviceId,
                      r.contextType, r.contextId, r.albumId, r.artistId);
    });
}

// The offset counts rows as the table stands at the time of the call. If a caller reads 50 plays
// at offset 0 and removes them all, the next 50 are again at offset 0; offset 50 would skip them.
std::vector<PlayOutboxRecord> SyncStore::playOutboxPage(int64_t limit, int64_t offset) {
    return mDb.read([&](ReadTransaction& tx) {
        auto statement =
            tx.prepare("SELECT eventId, songId, title, artist, album, playedAt, sourceDeviceId,\n"
                       "       contextType, contextId, albumId, artistId\n"
                       "FROM play_outbox ORDER BY playedAt ASC LIMIT ? OFFSET ?");
        statement.bindAll(limit, offset);
        std::vector<PlayOutboxRecord> page;
        while (statement.step()) {
            auto row = statement.row();
            // Designated initializers must follow the order in which PlayOutboxRecord declares its
            // fields. Columns read with optional may be NULL and then leave the field absent;
            // those read with get are expected to hold a value.
            page.push_back({
                .eventId = row.get<std::string>("eventId"),
                .songId = row.get<std::string>("songId"),
                .title = row.optional<std::string>("title"),
                .artist = row.optional<std::string>("artist"),
                .album = row.optional<std::string>("album"),
                .playedAt = row.get<int64_t>("playedAt"),
                .sourceDeviceId = row.get<std::string>("sourceDeviceId"),
                .contextType = row.optional<std::string>("contextType"),
                .contextId = row.optional<std::string>("contextId"),
                .albumId = row.optional<std::string>("albumId"),
                .artistId = row.optional<std::string>("artistId"),
            });
        }
        return page;
    });
}

// Deleting an event id that is not stored matches no row and is no error, so removing the same
// play twice is harmless.
void SyncStore::removePlayOutbox(const std::string& eventId) {
    mDb.write([&](WriteTransaction& tx) {
        SqlSteps::run(tx, "DELETE FROM play_outbox WHERE eventId = ?", eventId);
    });
}

std::optional<std::string> SyncStore::syncStateValue(const std::string& key) {
    return mDb.read([&](ReadTransaction& tx) { return SyncStoreSteps::syncStateValue(tx, key); });
}

// The key decides which row is replaced, so a key holds only its latest value.
void SyncStore::setSyncState(const std::string& key, const std::string& value) {
    mDb.write([&](WriteTransaction& tx) {
        SqlSteps::run(tx, "INSERT OR REPLACE INTO sync_state (key, value) VALUES (?, ?)", key,
                      value);
    });
}

void SyncStore::applyRecency(const std::vector<RecencyStamp>& stamps) {
    if (stamps.empty()) {
        return;
    }
    // All stamps share one write, so a long list costs one transaction rather than one for each
    // stamp.
    mDb.write([&](WriteTransaction& tx) {
        for (const auto& stamp : stamps) {
            // A type that names no table skips just this stamp; the rest of the list is still
            // applied.
            if (auto table = tableOfEntity(stamp.entityType)) {
                PlaylistSteps::stampLastPlayed(tx, *table, stamp.entityId, stamp.lastPlayed);
            }
        }
    });
}

void SyncStore::recordRemotePlay(const std::string& songId, const std::string& contextType,
                                 const std::optional<std::string>& contextId,
                                 const std::optional<std::string>& albumId,
                                 const std::optional<std::string>& artistId, int64_t playedAt) {
    // Unlike a saved queue, a reported play without a context id keeps its kind: an album
    // play still stamps the song's album and artist.
    std::string id = contextId.value_or("");
    // The match is exact, so "album" in lower case, like any other unknown type, falls to songs()
    // and stamps only the song. Only the chosen branch is evaluated, so id is moved from at most
    // once.
    auto context = contextType == "ALBUM"      ? PlaybackContext::album(std::move(id))
                   : contextType == "ARTIST"   ? PlaybackContext::artist(std::move(id))
                   : contextType == "PLAYLIST" ? PlaybackContext::playlist(std::move(id))
                                               : PlaybackContext::songs();
    // The context is complete before the write begins, which leaves only the stamping inside the
    // transaction.
    mDb.write([&](WriteTransaction& tx) {
        PlaylistSteps::stampPlay(tx, songId, context, albumId, artistId, playedAt);
    });
}

// Items are stored in list order within one write, so when two share an id the later one remains.
// Stored items that are not in the list stay as they are.
void SyncStore::saveWishlistItem(const std::vector<WishlistItem>& items) {
    if (items.empty()) {
        return;
    }
    mDb.write([&](WriteTransaction& tx) {
        // Compiled once and reused for every item, which saves parsing the SQL again for each row.
        auto insert = tx.prepare("INSERT OR REPLACE INTO wishlist\n"
                                 "(id, source, title, artist, album, artUrl, addedAt, serverSeq)\n"
                                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        for (const auto& item : items) {
            // SQLite refuses new bindings on a statement that has been stepped and not reset. For
            // the first item this changes nothing.
            insert.reset();
            insert.bindAll(item.id, item.source, item.title, item.artist, item.album, item.artUrl,
                           item.addedAt, item.serverSeq);
            insert.run();
        }
    });
}

// This is a write of its own: when saveWishlistItem follows to refill the table, a read between
// the two finds no items.
void SyncStore::clearWishlist() {
    mDb.write([](WriteTransaction& tx) { tx.exec("DELETE FROM wishlist"); });
}

// Matches the same id on which saveWishlistItem replaces, so at most one row goes.
void SyncStore::deleteWishlistItem(const std::string& id) {
    mDb.write(
        [&](WriteTransaction& tx) { SqlSteps::run(tx, "DELETE FROM wishlist WHERE id = ?", id); });
}

} // namespace vorrata

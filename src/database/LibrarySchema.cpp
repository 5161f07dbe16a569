#include "database/LibrarySchema.h"

#include "base/Clock.h"
#include "base/Log.h"
#include "database/FavoriteSteps.h"
#include "database/KeyPermission.h"
#include "database/SqlSteps.h"
#include "lib/sqlite/Transaction.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <stdexcept>
#include <utility>
#include <vector>

namespace vorrata::LibrarySchema {
namespace {

// The base tables with the columns, kinds and keys that the library's statements rely on.
// No foreign keys: songs, albums and artists are rewritten independently by the scan and
// the edits, and orphan rows are cleaned up explicitly. The two-column song indexes serve
// look-ups by album or artist and also cover the live counts and the album artist map of
// the lists, which then never read the songs table itself; the title index gives the
// song list its order without sorting every row.
constexpr const char* kBaseTablesSql = R"sql(
CREATE TABLE songs (
    id TEXT PRIMARY KEY NOT NULL,
    title TEXT NOT NULL,
    artistName TEXT NOT NULL,
    albumName TEXT NOT NULL,
    albumId TEXT NOT NULL,
    artistId TEXT NOT NULL,
    albumArtist TEXT,
    trackNumber INTEGER,
    discNumber INTEGER,
    durationMs INTEGER NOT NULL,
    filePath TEXT NOT NULL,
    albumArtPath TEXT,
    dateAdded INTEGER,
    lastModified INTEGER,
    isFavorite INTEGER NOT NULL DEFAULT 0,
    mimeType TEXT,
    bitrate INTEGER,
    genre TEXT,
    composer TEXT,
    year INTEGER,
    sampleRate INTEGER,
    fileSize INTEGER,
    lyrics TEXT,
    metadataSource TEXT NOT NULL DEFAULT 'file_tag',
    pendingTagWrite INTEGER NOT NULL DEFAULT 0,
    lastPlayed INTEGER
);
CREATE INDEX songs_albumId_artistId ON songs (albumId, artistId);
CREATE INDEX songs_artistId_albumId ON songs (artistId, albumId);
CREATE INDEX songs_filePath ON songs (filePath);
CREATE INDEX songs_title ON songs (title COLLATE NOCASE);

CREATE TABLE albums (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    artistName TEXT NOT NULL,
    artPath TEXT,
    trackCount INTEGER NOT NULL DEFAULT 0,
    year INTEGER,
    genre TEXT,
    metadataSource TEXT,
    lastPlayed INTEGER
);

CREATE TABLE artists (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    albumCount INTEGER NOT NULL DEFAULT 0,
    trackCount INTEGER NOT NULL DEFAULT 0,
    artUri TEXT,
    artistImageUrl TEXT,
    lastPlayed INTEGER
);

CREATE TABLE playlists (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    isAuto INTEGER,
    artPath TEXT,
    coverBgPath TEXT,
    coverFont TEXT,
    coverFontColor TEXT,
    coverShadow INTEGER,
    lastPlayed INTEGER
);

CREATE TABLE playlist_songs (
    playlistId TEXT NOT NULL,
    songId TEXT NOT NULL,
    position INTEGER NOT NULL
);
CREATE UNIQUE INDEX playlist_songs_playlistId_songId ON playlist_songs (playlistId, songId);
CREATE INDEX playlist_songs_playlistId_position ON playlist_songs (playlistId, position);

CREATE TABLE settings (
    key TEXT PRIMARY KEY NOT NULL,
    value TEXT
);

CREATE TABLE devices (
    id TEXT PRIMARY KEY NOT NULL,
    name TEXT NOT NULL,
    lastIpAddress TEXT,
    lastIpPort INTEGER,
    convertLossless INTEGER NOT NULL DEFAULT 1,
    convertBitrate INTEGER NOT NULL DEFAULT 320,
    registeredAt INTEGER NOT NULL,
    lastSyncAt INTEGER
);

CREATE TABLE device_sync_config (
    deviceId TEXT NOT NULL,
    syncType TEXT NOT NULL,
    targetId TEXT NOT NULL
);
CREATE UNIQUE INDEX device_sync_config_target
    ON device_sync_config (deviceId, syncType, targetId);

CREATE TABLE play_outbox (
    eventId TEXT PRIMARY KEY NOT NULL,
    songId TEXT NOT NULL,
    title TEXT,
    artist TEXT,
    album TEXT,
    playedAt INTEGER NOT NULL,
    sourceDeviceId TEXT NOT NULL,
    contextType TEXT,
    contextId TEXT,
    albumId TEXT,
    artistId TEXT
);
)sql";

// Names are spliced into PRAGMA and sqlite_master statements, which take no parameters.
void requireIdentifier(std::string_view name) {
    auto isStart = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
    };
    auto isPart = [&](char c) { return isStart(c) || (c >= '0' && c <= '9'); };
    if (name.empty() || !isStart(name.front()) ||
        !std::all_of(name.begin() + 1, name.end(), isPart)) {
        throw std::invalid_argument("not a table name: " + std::string(name));
    }
}

bool contains(const std::vector<std::string>& names, std::string_view wanted) {
    return std::find(names.begin(), names.end(), wanted) != names.end();
}

void addEditLog(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS library_edits (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    deviceId TEXT NOT NULL,\n"
            "    at INTEGER NOT NULL,\n"
            "    key TEXT NOT NULL,\n"
            "    body TEXT NOT NULL,\n"
            "    appliedAt INTEGER NOT NULL\n"
            ")");
    tx.exec("CREATE INDEX IF NOT EXISTS library_edits_key_at ON library_edits (key, at)");
}

void addPlaylistArchivedAt(WriteTransaction& tx) {
    if (!hasArchivedAtColumn(tx)) {
        tx.exec("ALTER TABLE playlists ADD COLUMN archivedAt INTEGER");
    }
}

void addSyncState(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS sync_state (key TEXT PRIMARY KEY, value TEXT NOT NULL)");
}

void addEditRelaySeq(WriteTransaction& tx) {
    if (!columnNames(tx, "library_edits", "relaySeq")) {
        // Edits logged before the relay existed were never meant for it.
        tx.exec("ALTER TABLE library_edits ADD COLUMN relaySeq INTEGER");
        tx.exec("UPDATE library_edits SET relaySeq = 0");
    }
}

bool hasIndex(Transaction& tx, std::string_view index) {
    auto statement = tx.cached("SELECT 1 FROM sqlite_master WHERE type='index' AND name=?");
    statement.bindAll(index);
    return statement.step();
}

// Keeping the Favorites playlist in step asks for the favourites, and for those without a
// time, at every change; without these, each asking reads every song of the library. The
// third holds the favourites in the playlist's order, so numbering it reads no song rows.
void addFavoriteIndexes(WriteTransaction& tx) {
    tx.exec("CREATE INDEX IF NOT EXISTS songs_favorites ON songs (id) WHERE isFavorite = 1;"
            "CREATE INDEX IF NOT EXISTS songs_untimed_favorites ON songs (id)\n"
            "    WHERE isFavorite = 1 AND favoritedAt IS NULL;"
            "CREATE INDEX IF NOT EXISTS songs_favorites_by_time ON songs (favoritedAt DESC, id)\n"
            "    WHERE isFavorite = 1");
}

void addSongFavoritedAt(WriteTransaction& tx) {
    if (!columnNames(tx, "songs", "favoritedAt")) {
        tx.exec("ALTER TABLE songs ADD COLUMN favoritedAt INTEGER");
        FavoriteSteps::backfillFavoritedAt(tx, nowMillis());
        if (SqlSteps::countAboveZero(tx, "SELECT COUNT(*) FROM playlists WHERE id = ?",
                                     FavoriteSteps::favoritesPlaylistId())) {
            FavoriteSteps::renumberFavoritesPlaylist(tx);
        }
        addFavoriteIndexes(tx);
    } else if (!hasIndex(tx, "songs_favorites_by_time")) {
        // Libraries given favoritedAt before the indexes came get them once; the others were
        // always made together with this one or before it.
        addFavoriteIndexes(tx);
    }
}

void addSongLoudness(WriteTransaction& tx) {
    for (const auto& column : kLoudnessColumns) {
        if (!columnNames(tx, "songs", column.name)) {
            tx.exec(std::string("ALTER TABLE songs ADD COLUMN ") + column.name + " " + column.type);
        }
    }
}

void addDeviceApproval(WriteTransaction& tx) {
    if (!hasDeviceApprovalColumn(tx)) {
        tx.exec("ALTER TABLE devices ADD COLUMN approval TEXT NOT NULL DEFAULT 'approved'");
    }
}

void addServerKeys(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS server_identity (\n"
            "    id TEXT PRIMARY KEY, created_at INTEGER NOT NULL, keyless_until INTEGER NOT NULL\n"
            ");\n"
            "CREATE TABLE IF NOT EXISTS device_keys (\n"
            "    device_id TEXT PRIMARY KEY, key_hash TEXT NOT NULL UNIQUE, permissions TEXT NOT "
            "NULL,\n"
            "    created_at INTEGER NOT NULL\n"
            ");");
}

void addPlaylistDetails(WriteTransaction& tx) {
    const auto names = columns(tx, "playlists");
    for (const char* column : {"description", "tags", "coverTitleStyle"}) {
        if (!contains(names, column)) {
            tx.exec(std::string("ALTER TABLE playlists ADD COLUMN ") + column + " TEXT");
        }
    }
}

void addRemovedFiles(WriteTransaction& tx) {
    tx.exec(R"sql(CREATE TABLE IF NOT EXISTS removed_files (
    filePath TEXT PRIMARY KEY,
    removedAt INTEGER NOT NULL
))sql");
}

void addAutoPlaylistExclusions(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS auto_playlist_exclusions (\n"
            "    playlistId TEXT NOT NULL,\n"
            "    songId TEXT NOT NULL,\n"
            "    PRIMARY KEY (playlistId, songId)\n"
            ")");
}

void addDeletedDevicePlaylists(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS deleted_device_playlists (\n"
            "    playlistId TEXT PRIMARY KEY,\n"
            "    deletedAt INTEGER NOT NULL\n"
            ")");
}

void addWishlist(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS wishlist (\n"
            "    id TEXT PRIMARY KEY,\n"
            "    source TEXT NOT NULL,\n"
            "    title TEXT NOT NULL,\n"
            "    artist TEXT NOT NULL,\n"
            "    album TEXT,\n"
            "    artUrl TEXT,\n"
            "    addedAt INTEGER NOT NULL,\n"
            "    serverSeq INTEGER NOT NULL DEFAULT 0\n"
            ")");
}

void addSongLyrics(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS song_lyrics (\n"
            "    songId TEXT PRIMARY KEY,\n"
            "    status TEXT NOT NULL,\n"
            "    synced TEXT,\n"
            "    plain TEXT,\n"
            "    source TEXT NOT NULL,\n"
            "    lrclibId INTEGER,\n"
            "    checkedAt INTEGER NOT NULL,\n"
            "    version TEXT NOT NULL\n"
            ")");
}

void addArtLookups(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS art_lookups (\n"
            "    kind TEXT NOT NULL,\n"
            "    itemId TEXT NOT NULL,\n"
            "    checkedAt INTEGER NOT NULL,\n"
            "    PRIMARY KEY (kind, itemId)\n"
            ")");
}

// Keys stored before devices could choose what they are sent gain that permission. A program
// of the layout before kept the same upkeep behind a sync_state row, which says it already ran:
// the keys of such a file are left as they are, so a permission taken away since stays away.
void addChoosePermission(WriteTransaction& tx) {
    if (tx.prepare("SELECT value FROM sync_state WHERE key = 'choose_permission_backfilled'")
            .step()) {
        return;
    }
    // Collected first: rewriting rows while the SELECT still walks the table could visit
    // a row twice.
    std::vector<std::pair<std::string, std::string>> rows;
    auto select = tx.prepare("SELECT device_id, permissions FROM device_keys");
    while (select.step()) {
        auto row = select.row();
        rows.emplace_back(row.get<std::string>("device_id"), row.get<std::string>("permissions"));
    }
    auto update = tx.prepare("UPDATE device_keys SET permissions = ? WHERE device_id = ?");
    for (const auto& [deviceId, text] : rows) {
        auto permissions = parsePermissions(text);
        permissions.insert(KeyPermission::Choose);
        update.reset();
        update.bindAll(permissionsText(permissions), deviceId);
        update.run();
    }
}

// Keys stored before a phone paired by one code are dropped, so those phones pair again. A
// program of the layouts before dropped them at its server's first start and wrote a
// sync_state row saying so: a file with that row keeps its keys. The row is written here too,
// as a program from before numbered layouts, which opens any file, drops every key while the
// row is missing.
void dropKeysFromBeforeOneCodePairing(WriteTransaction& tx) {
    if (tx.prepare("SELECT value FROM sync_state WHERE key = 'one_qr_keys_reset'").step()) {
        return;
    }
    tx.exec("DELETE FROM device_keys");
    if (tx.changes() > 0) {
        log("LibrarySchema",
            "Dropped every device key from before one-QR pairing; phones pair again.");
    }
    tx.exec("INSERT INTO sync_state (key, value) VALUES ('one_qr_keys_reset', '1')");
}

// What the scans remember of the music folders themselves: where they met a disk mounted in a
// music folder (so that its mount point, found empty or bare later, is a disk unplugged and not
// a folder emptied), and where the songs of a folder that is away were found (the disk back
// under another path), for as long as it is away.
void addFolderMemory(WriteTransaction& tx) {
    tx.exec("CREATE TABLE IF NOT EXISTS mount_points (folder TEXT PRIMARY KEY);\n"
            "CREATE TABLE IF NOT EXISTS folder_moves (\n"
            "    folder TEXT NOT NULL,\n"
            "    foundIn TEXT NOT NULL,\n"
            "    songCount INTEGER NOT NULL,\n"
            "    PRIMARY KEY (folder, foundIn)\n"
            ");");
}

// The schema's history after the base tables, oldest first.
constexpr void (*kHistory[])(WriteTransaction&) = {
    addEditLog,
    addPlaylistArchivedAt,
    addSyncState,
    addEditRelaySeq,
    addSongFavoritedAt,
    addSongLoudness,
    addDeviceApproval,
    addServerKeys,
    addPlaylistDetails,
    addRemovedFiles,
    addAutoPlaylistExclusions,
    addDeletedDevicePlaylists,
    addWishlist,
    addSongLyrics,
    addArtLookups,
    addChoosePermission,
    dropKeysFromBeforeOneCodePairing,
    addFolderMemory,
};

void addBaseTables(WriteTransaction& tx) {
    tx.exec(kBaseTablesSql);
}

// Layout 1 is the base tables; layout n + 1 adds the nth addition of the history.
static_assert(std::size(kHistory) + 1 == kLayout, "one layout per addition");

void runSteps(WriteTransaction& tx, int from, int to) {
    for (int step = from + 1; step <= to; ++step) {
        if (step == 1) {
            addBaseTables(tx);
        } else {
            kHistory[step - 2](tx);
        }
    }
}

void number(WriteTransaction& tx, int layout) {
    // PRAGMA takes no parameters; the number is the program's own.
    tx.exec("PRAGMA user_version = " + std::to_string(layout));
}

} // namespace

NewerLayoutError::NewerLayoutError(int layout)
    : std::runtime_error("the library was written by a newer version of Vorrata (layout " +
                         std::to_string(layout) + "; this version knows layouts up to " +
                         std::to_string(kLayout) + "); open it with that version, or a later one"),
      mLayout(layout) {}

int layout(Transaction& tx) {
    auto statement = tx.prepare("PRAGMA user_version");
    return statement.step() ? static_cast<int>(statement.row().get<int64_t>("user_version")) : 0;
}

int migrate(WriteTransaction& tx) {
    const int found = layout(tx);
    if (found > kLayout) {
        throw NewerLayoutError(found);
    }
    if (found == kLayout) {
        return found;
    }
    // A file from before numbering holds the base tables and some additions; the steps
    // after the base tables make what it lacks.
    const int from = found == 0 && !isEmpty(tx) ? 1 : found;
    runSteps(tx, from, kLayout);
    number(tx, kLayout);
    return found;
}

void makeLayout(WriteTransaction& tx, int layout, bool numbered) {
    if (layout < 1 || layout > kLayout) {
        throw std::invalid_argument("no layout " + std::to_string(layout));
    }
    runSteps(tx, 0, layout);
    if (numbered) {
        number(tx, layout);
    }
}

std::vector<std::string> columns(Transaction& tx, std::string_view table) {
    requireIdentifier(table);
    // The table-valued form runs the look-up as the statement runs, so a kept statement
    // answers for the schema as it is now.
    auto statement = tx.cached("SELECT name FROM pragma_table_info(?) ORDER BY cid");
    statement.bindAll(table);
    std::vector<std::string> names;
    while (statement.step()) {
        names.push_back(statement.row().get<std::string>("name"));
    }
    return names;
}

bool columnNames(Transaction& tx, std::string_view table, std::string_view column) {
    return contains(columns(tx, table), column);
}

bool hasArchivedAtColumn(Transaction& tx) {
    return contains(columns(tx, "playlists"), "archivedAt");
}

bool hasLoudnessColumns(Transaction& tx) {
    return hasLoudnessColumns(columns(tx, "songs"));
}

bool hasLoudnessColumns(const std::vector<std::string>& names) {
    return std::all_of(std::begin(kLoudnessColumns), std::end(kLoudnessColumns),
                       [&](const AddedColumn& column) { return contains(names, column.name); });
}

bool hasFavoritedAtColumn(Transaction& tx) {
    return contains(columns(tx, "songs"), "favoritedAt");
}

bool hasDeviceApprovalColumn(Transaction& tx) {
    return columnNames(tx, "devices", "approval");
}

bool hasServerKeyTables(Transaction& tx) {
    return hasTable(tx, "server_identity") && hasTable(tx, "device_keys");
}

bool hasTable(Transaction& tx, std::string_view table) {
    requireIdentifier(table);
    auto statement = tx.cached("SELECT 1 FROM sqlite_master WHERE type='table' AND name=?");
    statement.bindAll(table);
    return statement.step();
}

bool isEmpty(Transaction& tx) {
    return !tx.cached("SELECT 1 FROM sqlite_master LIMIT 1").step();
}

Additions additions(Transaction& tx) {
    Additions found;
    found.layout = layout(tx);
    found.songColumns = columns(tx, "songs");
    if (found.layout == kLayout) {
        // The migration made every one of them.
        found.playlistArchivedAt = found.playlistTitleStyle = found.songFavoritedAt = true;
        found.songLoudness = found.deviceApproval = found.deviceSyncConfig = true;
        found.serverKeys = found.wishlist = found.lyrics = true;
        return found;
    }
    const auto playlistColumns = columns(tx, "playlists");
    found.playlistArchivedAt = contains(playlistColumns, "archivedAt");
    found.playlistTitleStyle = contains(playlistColumns, "coverTitleStyle");
    found.songFavoritedAt = contains(found.songColumns, "favoritedAt");
    found.songLoudness = hasLoudnessColumns(found.songColumns);
    found.deviceApproval = hasDeviceApprovalColumn(tx);
    found.deviceSyncConfig = hasTable(tx, "device_sync_config");
    found.serverKeys = hasServerKeyTables(tx);
    found.wishlist = hasTable(tx, "wishlist");
    found.lyrics = hasTable(tx, "song_lyrics");
    return found;
}

} // namespace vorrata::LibrarySchema

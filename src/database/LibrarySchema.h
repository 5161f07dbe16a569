#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * What a library file holds, found out by probing: there is no schema version. The nine
 * base tables come with the file; later tables and columns are the additions below, each made
 * by the writes that need it, after a probe found it missing. Readers only probe and cope with
 * what is missing.
 *
 * Every function runs inside the caller's open transaction and throws SqliteError unchanged.
 */
namespace LibrarySchema {

/** One column that the loudness store adds to songs, with its declared type. */
struct AddedColumn {
    const char* name;
    const char* type;
};

/** The five loudness columns of songs, in the order they are added. */
inline constexpr AddedColumn kLoudnessColumns[] = {
    {"loudnessLufs", "REAL"},    {"truePeakDb", "REAL"},       {"loudnessVersion", "INTEGER"},
    {"loudnessSize", "INTEGER"}, {"loudnessMtime", "INTEGER"},
};

/**
 * The column names of `table` in table order, from "PRAGMA table_info(<table>)"; empty for a
 * missing table. Throws std::invalid_argument when `table` is not a plain identifier (table
 * names are never taken from outside input), SqliteError on a database error.
 */
[[nodiscard]] std::vector<std::string> columns(Transaction& tx, std::string_view table);

/**
 * True when `table` has a column named exactly `column`. Throws as columns(): the general
 * column probe.
 */
[[nodiscard]] bool columnNames(Transaction& tx, std::string_view table, std::string_view column);

/** True when playlists has the column archivedAt (exact case). Throws SqliteError. */
[[nodiscard]] bool hasArchivedAtColumn(Transaction& tx);

/** True when songs has all five loudness columns; one missing counts as none. */
[[nodiscard]] bool hasLoudnessColumns(Transaction& tx);
/** The same test on the column names of songs that a probe found. */
[[nodiscard]] bool hasLoudnessColumns(const std::vector<std::string>& songColumns);

/** True when songs has the column favoritedAt. Throws SqliteError. */
[[nodiscard]] bool hasFavoritedAtColumn(Transaction& tx);

/** True when devices has the column approval (exact case). Throws SqliteError. */
[[nodiscard]] bool hasDeviceApprovalColumn(Transaction& tx);

/** True only when both server_identity and device_keys exist. Throws SqliteError. */
[[nodiscard]] bool hasServerKeyTables(Transaction& tx);

/**
 * True when a table named `table` exists, from "SELECT 1 FROM sqlite_master WHERE
 * type='table' AND name='<table>'". Throws as columns().
 */
[[nodiscard]] bool hasTable(Transaction& tx, std::string_view table);

/** True when the file holds no table, index or view at all (a file just created). */
[[nodiscard]] bool isEmpty(Transaction& tx);

/**
 * Creates the nine base tables and the indexes the reads need, for a fresh library. Only for
 * an empty file: fails with SqliteError when one of them exists.
 */
void createBaseTables(WriteTransaction& tx);

/**
 * The tables and columns that came after the base tables, in the order they came. Each is
 * made only by the writes that rely on it, so a file shows which features were ever used.
 */
enum class Addition {
    /** library_edits and its index on (key, at). */
    EditLog,
    /** playlists.archivedAt. */
    PlaylistArchivedAt,
    /** sync_state. */
    SyncState,
    /** library_edits.relaySeq; edits logged before the relay get 0 (never relayed). */
    EditRelaySeq,
    /**
     * songs.favoritedAt, given to the existing favourites and the Favorites order, with the
     * partial indexes on the favourites (made for files that have the column without them).
     */
    SongFavoritedAt,
    /** The five loudness columns of songs (kLoudnessColumns), whichever are missing. */
    SongLoudness,
    /** devices.approval; phones registered before it read as approved. */
    DeviceApproval,
    /** server_identity and device_keys. */
    ServerKeys,
    /** playlists.description, tags and coverTitleStyle, whichever are missing. */
    PlaylistDetails,
    /** removed_files: paths no scan may bring back. */
    RemovedFiles,
    /** auto_playlist_exclusions. */
    AutoPlaylistExclusions,
    /** deleted_device_playlists. */
    DeletedDevicePlaylists,
    /** wishlist. */
    Wishlist,
    /** song_lyrics. */
    SongLyrics,
};

/** Makes the addition unless a probe finds it made. Idempotent. */
void ensure(WriteTransaction& tx, Addition addition);

/**
 * The upkeep of every write that touches the edit log: the additions from EditLog through
 * SongLoudness, in order.
 */
void ensureEditLogAdditions(WriteTransaction& tx);

} // namespace LibrarySchema
} // namespace vorrata

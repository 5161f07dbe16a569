#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;

/**
 * What a library file holds. Its layout is numbered (PRAGMA user_version): layout 1 is the nine
 * base tables, and each later layout adds one table or set of columns, or rewrites rows once, in
 * the order they came (the edit log, playlists.archivedAt, sync_state, the edit log's relaySeq,
 * songs.favoritedAt, the loudness columns, devices.approval, the server's keys, the playlist
 * details, removed_files, auto_playlist_exclusions, deleted_device_playlists, wishlist,
 * song_lyrics, art_lookups, the choose permission on every stored key, the keys from before
 * pairing by one code dropped, the scans' memory of the music folders: mount_points and
 * folder_moves). Opening the file for writing brings it to kLayout in one transaction
 * (migrate), one step per layout, so what writes to the file relies on every table, column
 * and rewritten row.
 *
 * Files written before layouts were numbered read as layout 0: they hold the base tables and
 * whichever later tables and columns the writes of their program made as they needed them, so
 * every step also probes and makes only what is missing. A reader that opens the file read-only
 * takes what it holds once (additions), as it may read an older file nothing could migrate yet
 * (a full disk), and copes with what is missing.
 *
 * Every function runs inside the caller's open transaction and throws SqliteError unchanged.
 */
namespace LibrarySchema {

/** The layout this program writes: the base tables and every addition. */
inline constexpr int kLayout = 19;

/** A library file of a layout newer than kLayout: a newer program wrote it. */
class NewerLayoutError : public std::runtime_error {
public:
    explicit NewerLayoutError(int layout);
    /** The file's layout. */
    [[nodiscard]] int layout() const noexcept { return mLayout; }

private:
    int mLayout;
};

/** The file's layout number; 0 for a file from before they were numbered, or a new one. */
[[nodiscard]] int layout(Transaction& tx);

/**
 * Brings the file to kLayout: the base tables for a file that holds nothing, then every later
 * step the file's layout lacks, then the number. Returns the layout the file had. Throws
 * NewerLayoutError (touching nothing) for a file of a newer layout, SqliteError on error.
 */
int migrate(WriteTransaction& tx);

/**
 * Makes the layout `layout` (1 to kLayout) on a file that holds nothing, as the program of
 * that layout left it: numbered, or as a file from before numbering when `numbered` is false.
 * For tests of the migration and tools that make old files.
 */
void makeLayout(WriteTransaction& tx, int layout, bool numbered);

/** One of the loudness columns of songs, with its declared type. */
struct AddedColumn {
    const char* name;
    const char* type;
};

/** The five loudness columns of songs, in the order they came. */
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
 * The later additions a file holds, as a reader takes them once at its opening: every one on a
 * file at kLayout, else what the probes find on an older file nothing could migrate yet (a full
 * disk). Reads shape their statements by it and give the documented empty answer for what is
 * missing, without probing again.
 */
struct Additions {
    /** The file's layout (layout()). */
    int layout = 0;
    /** The column names of songs, in table order. */
    std::vector<std::string> songColumns;
    bool playlistArchivedAt = false;
    bool playlistTitleStyle = false;
    bool songFavoritedAt = false;
    bool songLoudness = false;
    bool deviceApproval = false;
    bool deviceSyncConfig = false;
    bool serverKeys = false;
    bool wishlist = false;
    bool lyrics = false;
};

/** What `tx`'s file holds (see Additions). Throws SqliteError. */
[[nodiscard]] Additions additions(Transaction& tx);

} // namespace LibrarySchema
} // namespace vorrata

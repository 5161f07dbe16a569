#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata {

class Transaction;
class WriteTransaction;
struct ScannedAlbum;
struct ScannedArtist;
struct ScannedSong;

/**
 * Scan apply's steps, inside the caller's transaction. Song rows are matched to files by path,
 * compared as bytes. Each throws SqliteError unchanged.
 */
namespace ScanSteps {

/**
 * Stores a folder scan's songs: new files are inserted, moved ones (same folder and size) keep
 * their row, vanished ones are deleted, changed ones updated without overwriting what the user
 * edited; then the orphans go.
 */
void applyScanRows(WriteTransaction& tx, const std::vector<ScannedSong>& songs,
                   const std::vector<ScannedAlbum>& albums,
                   const std::vector<ScannedArtist>& artists);

/**
 * The songs whose rows hold exactly what their files' tags said when last scanned (neither
 * edited nor waiting for a tag write), by file path.
 */
[[nodiscard]] std::unordered_map<std::string, ScannedSong> scannedSongsOnRecord(Transaction& tx);

/** Inserts one scanned song as a new, unedited, unfavoured row. */
void insertScannedSong(WriteTransaction& tx, const ScannedSong& song);

} // namespace ScanSteps
} // namespace vorrata

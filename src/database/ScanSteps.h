#pragma once

#include <string>
#include <vector>

namespace vorrata {

class Statement;
class Transaction;
class WriteTransaction;
struct ScanRecord;
struct ScanResult;
struct ScannedSong;

/**
 * Scan apply's steps, inside the caller's transaction. Song rows are matched to files by path,
 * compared as bytes. Each throws SqliteError unchanged.
 */
namespace ScanSteps {

/**
 * Stores a folder scan: new files are inserted, moved ones (same folder and size, or anywhere
 * with the same size, length, title, artist and album) keep their row, and so do the songs of a
 * folder that is away found under a folder new to the library (the same path below it, size and
 * length, or the same recording); vanished ones are deleted, those of a folder that is away kept,
 * changed ones updated without overwriting what the user edited; then the orphans go, and what
 * the next scans need of the folders (their mount points, where away songs were found) is kept.
 * False when no row of the library changed.
 */
[[nodiscard]] bool applyScanRows(WriteTransaction& tx, const ScanResult& result);

/**
 * As above, with the scan's staged songs (StagedSongs) attached to the transaction's
 * connection under `stagedSchema`: they count as read songs of the scan, and those that are new
 * are copied into the library in one pass. The staged table loses the songs it does not copy.
 */
[[nodiscard]] bool applyScanRows(WriteTransaction& tx, const ScanResult& result,
                                 const char* stagedSchema);

/** The statements that create the songs table of `schema` and its indexes, the table first. */
[[nodiscard]] std::vector<std::string> songsSchema(Transaction& tx, const std::string& schema);

/** The insert of a scanned song as a new, unedited, unfavoured row, for runInsert. */
[[nodiscard]] Statement prepareInsert(Transaction& tx);

/** Runs the insert of prepareInsert for one song. */
void runInsert(Statement& insert, const ScannedSong& song);

/**
 * The record of the files whose rows hold exactly what their tags said when last scanned
 * (neither edited nor waiting for a tag write).
 */
[[nodiscard]] ScanRecord scanRecord(Transaction& tx);

/** Inserts one scanned song as a new, unedited, unfavoured row. */
void insertScannedSong(WriteTransaction& tx, const ScannedSong& song);

} // namespace ScanSteps
} // namespace vorrata

#pragma once

namespace vorrata {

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
 * Stores a folder scan: new files are inserted, moved ones (same folder and size) keep
 * their row, vanished ones are deleted, changed ones updated without overwriting what the user
 * edited; then the orphans go. False when no row of the library changed.
 */
[[nodiscard]] bool applyScanRows(WriteTransaction& tx, const ScanResult& result);

/**
 * The record of the files whose rows hold exactly what their tags said when last scanned
 * (neither edited nor waiting for a tag write).
 */
[[nodiscard]] ScanRecord scanRecord(Transaction& tx);

/** Inserts one scanned song as a new, unedited, unfavoured row. */
void insertScannedSong(WriteTransaction& tx, const ScannedSong& song);

} // namespace ScanSteps
} // namespace vorrata

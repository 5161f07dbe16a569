/*
 * Prepares rows of the songs table for tests, inside a transaction the caller owns. measure
 * updates a row in place, so the song must have been inserted and the loudness columns must exist
 * before it runs.
 */
#include "support/LibraryFixtures.h"

#include "database/LibrarySchema.h"
#include "lib/sqlite/Transaction.h"

namespace vorrata::test {

void insertSong(WriteTransaction& tx, const SongFixture& song) {
    // Values are bound by position, so their order must match the column list. A song "s1" without
    // a path gets "/music/s1.mp3".
    tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId, artistId,"
               " albumArtist, trackNumber, discNumber, durationMs, filePath, albumArtPath,"
               " dateAdded, lastModified, isFavorite, mimeType, bitrate, year, fileSize,"
               " lastPlayed) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .bindAll(song.id, song.title, song.artistName, song.albumName, song.albumId, song.artistId,
                 song.albumArtist, song.trackNumber, song.discNumber, song.durationMs,
                 song.filePath.value_or("/music/" + song.id + ".mp3"), song.albumArtPath,
                 song.dateAdded, song.lastModified, song.isFavorite, song.mimeType, song.bitrate,
                 song.year, song.fileSize, song.lastPlayed)
        .run();
}

void addLoudnessColumns(WriteTransaction& tx) {
    for (const auto& column : LibrarySchema::kLoudnessColumns) {
        // SQLite adds one column per ALTER TABLE and rejects a duplicate name, so run this once
        // per database.
        tx.exec(std::string("ALTER TABLE songs ADD COLUMN ") + column.name + " " + column.type);
    }
}

void measure(WriteTransaction& tx, const std::string& songId, std::optional<double> lufs,
             std::optional<double> peakDb) {
    // Size and time are copied from the row itself, so insert the song with its final values
    // first.
    tx.prepare("UPDATE songs SET loudnessLufs = ?, truePeakDb = ?, loudnessVersion = 1,"
               " loudnessSize = fileSize, loudnessMtime = lastModified WHERE id = ?")
        .bindAll(lufs, peakDb, songId)
        .run();
}

} // namespace vorrata::test

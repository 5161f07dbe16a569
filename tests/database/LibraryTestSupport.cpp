#include "LibraryTestSupport.h"

#include "database/DesktopLibraryWriter.h"
#include "database/LibrarySchema.h"
#include "lib/sqlite/Transaction.h"
#include "support/TestEnvironment.h"

#include <cstdlib>

namespace vorrata::test {

ScopedHome::ScopedHome() : mPath(makeTemporaryFolder("home")) {
    if (const char* home = std::getenv("HOME")) {
        mOldHome = home;
        mHadHome = true;
    }
    ::setenv("HOME", mPath.c_str(), 1);
}

ScopedHome::~ScopedHome() {
    if (mHadHome) {
        ::setenv("HOME", mOldHome.c_str(), 1);
    } else {
        ::unsetenv("HOME");
    }
}

std::string newLibraryPath() {
    return (makeTemporaryFolder("library") / "vorrata.db").string();
}

} // namespace vorrata::test

namespace vorrata::test {

void insertSong(WriteTransaction& tx, const SongFixture& song) {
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

void insertAlbum(WriteTransaction& tx, const std::string& id, const std::string& name,
                 std::optional<int64_t> year, std::optional<int64_t> lastPlayed) {
    tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, year, lastPlayed)"
               " VALUES (?, ?, 'Stored Artist', 99, ?, ?)")
        .bindAll(id, name, year, lastPlayed)
        .run();
}

void insertArtist(WriteTransaction& tx, const std::string& id, const std::string& name,
                  std::optional<std::string> artUri, std::optional<int64_t> lastPlayed) {
    tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount, artUri, lastPlayed)"
               " VALUES (?, ?, 99, 99, ?, ?)")
        .bindAll(id, name, artUri, lastPlayed)
        .run();
}

void insertPlaylist(WriteTransaction& tx, const std::string& id, const std::string& name,
                    std::optional<int64_t> isAuto) {
    tx.prepare("INSERT INTO playlists (id, name, isAuto) VALUES (?, ?, ?)")
        .bindAll(id, name, isAuto)
        .run();
}

void appendToPlaylist(WriteTransaction& tx, const std::string& playlistId,
                      const std::vector<std::string>& songIds) {
    auto insert = tx.prepare("INSERT INTO playlist_songs (playlistId, songId, position)"
                             " SELECT ?, ?, COALESCE(MAX(position), -1) + 1 FROM playlist_songs"
                             " WHERE playlistId = ?");
    for (const auto& songId : songIds) {
        insert.reset();
        insert.bindAll(playlistId, songId, playlistId).run();
    }
}

void addLoudnessColumns(WriteTransaction& tx) {
    for (const auto& column : LibrarySchema::kLoudnessColumns) {
        tx.exec(std::string("ALTER TABLE songs ADD COLUMN ") + column.name + " " + column.type);
    }
}

void measure(WriteTransaction& tx, const std::string& songId, std::optional<double> lufs,
             std::optional<double> peakDb) {
    tx.prepare("UPDATE songs SET loudnessLufs = ?, truePeakDb = ?, loudnessVersion = 1,"
               " loudnessSize = fileSize, loudnessMtime = lastModified WHERE id = ?")
        .bindAll(lufs, peakDb, songId)
        .run();
}

} // namespace vorrata::test

namespace vorrata::test {

void execute(DesktopLibraryWriter& writer, const std::string& sql) {
    writer.write([&](WriteTransaction& tx) { tx.exec(sql); });
}

std::optional<int64_t> integerAt(DesktopLibraryWriter& writer, const std::string& sql) {
    return writer.read([&](ReadTransaction& tx) -> std::optional<int64_t> {
        auto statement = tx.prepare(sql);
        if (!statement.step() || statement.row().isNull(statement.columnName(0))) {
            return std::nullopt;
        }
        return statement.row().get<int64_t>(0);
    });
}

std::vector<std::string> texts(DesktopLibraryWriter& writer, const std::string& sql) {
    return writer.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(sql);
        std::vector<std::string> values;
        while (statement.step()) {
            auto row = statement.row();
            values.push_back(row.isNull(statement.columnName(0)) ? "NULL"
                                                                 : row.get<std::string>(0));
        }
        return values;
    });
}

} // namespace vorrata::test

namespace vorrata::test {

std::vector<std::optional<int64_t>> integers(DesktopLibraryWriter& writer, const std::string& sql) {
    return writer.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(sql);
        std::vector<std::optional<int64_t>> values;
        while (statement.step()) {
            auto row = statement.row();
            values.push_back(row.isNull(statement.columnName(0))
                                 ? std::nullopt
                                 : std::optional(row.get<int64_t>(0)));
        }
        return values;
    });
}

} // namespace vorrata::test

/*
 * Builds library files and rows for the database tests and reads back what the tested code left. A
 * file either starts as a bare path, to be created by whoever opens it, or is built here at an
 * earlier layout through a plain connection. The insert helpers work inside a transaction that the
 * caller holds, so several of them can share one write. The helpers that take a LibraryDatabase
 * run a transaction of their own for each call, and those that read look only at the first column.
 */
#include "LibraryTestSupport.h"

#include "database/LibraryDatabase.h"
#include "database/LibrarySchema.h"
#include "lib/sqlite/Connection.h"
#include "lib/sqlite/Transaction.h"
#include "support/TestEnvironment.h"

namespace vorrata::test {

std::string newLibraryPath() {
    return (makeTemporaryFolder("library") / "vorrata.db").string();
}

// Wraps the SQL in a callback for the other overload, so both build the file the same way.
// Capturing by reference is enough, since the callback runs before this returns.
std::string earlierLibrary(int layout, const std::string& sql, bool numbered) {
    return earlierLibrary(
        layout, [&](WriteTransaction& tx) { tx.exec(sql); }, numbered);
}

std::string earlierLibrary(int layout, const std::function<void(WriteTransaction&)>& fill,
                           bool numbered) {
    std::string path = newLibraryPath();
    Connection connection(path, OpenMode::ReadWriteCreate);
    WriteTransaction tx(connection);
    // The tables must exist before fill runs, because it alters them or adds rows to them.
    LibrarySchema::makeLayout(tx, layout, numbered);
    fill(tx);
    // Layout and content are committed together; if fill throws, this is not reached and neither
    // is kept.
    tx.commit();
    return path;
}

} // namespace vorrata::test

namespace vorrata::test {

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
    // MAX over no rows is NULL, which COALESCE turns into -1, so an empty playlist starts at 0 and
    // one that ends at 2 goes on with 3. An aggregate without GROUP BY gives one row even then, so
    // the first song is inserted too. The playlist id is bound twice, once as the value and once
    // for the WHERE.
    auto insert = tx.prepare("INSERT INTO playlist_songs (playlistId, songId, position)"
                             " SELECT ?, ?, COALESCE(MAX(position), -1) + 1 FROM playlist_songs"
                             " WHERE playlistId = ?");
    for (const auto& songId : songIds) {
        // SQLite refuses new bindings on a statement that has run and was not reset.
        insert.reset();
        insert.bindAll(playlistId, songId, playlistId).run();
    }
}

} // namespace vorrata::test

namespace vorrata::test {

void execute(LibraryDatabase& database, const std::string& sql) {
    database.write([&](WriteTransaction& tx) { tx.exec(sql); });
}

std::optional<int64_t> integerAt(LibraryDatabase& database, const std::string& sql) {
    // The return type is spelled out because nullopt and an int64_t would not deduce to one type.
    return database.read([&](ReadTransaction& tx) -> std::optional<int64_t> {
        auto statement = tx.prepare(sql);
        // The order of the two tests matters: without a row there is no value to ask about NULL.
        if (!statement.step() || statement.row().isNull(statement.columnName(0))) {
            return std::nullopt;
        }
        return statement.row().get<int64_t>(0);
    });
}

std::vector<std::string> texts(LibraryDatabase& database, const std::string& sql) {
    return database.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(sql);
        std::vector<std::string> values;
        while (statement.step()) {
            auto row = statement.row();
            // A stored text 'NULL' looks the same as a real NULL in the result.
            values.push_back(row.isNull(statement.columnName(0)) ? "NULL"
                                                                 : row.get<std::string>(0));
        }
        return values;
    });
}

} // namespace vorrata::test

namespace vorrata::test {

std::vector<std::optional<int64_t>> integers(LibraryDatabase& database, const std::string& sql) {
    return database.read([&](ReadTransaction& tx) {
        auto statement = tx.prepare(sql);
        std::vector<std::optional<int64_t>> values;
        while (statement.step()) {
            auto row = statement.row();
            // NULL stays in the list as an empty entry, so the result has one entry per row and
            // positions still match the query.
            values.push_back(row.isNull(statement.columnName(0))
                                 ? std::nullopt
                                 : std::optional(row.get<int64_t>(0)));
        }
        return values;
    });
}

} // namespace vorrata::test

#pragma once

#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"
#include "library/LibraryEdit.h"
#include "support/LibraryFixtures.h"
#include "support/ScopedHome.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
class WriteTransaction;
}

namespace vorrata::test {

/** A path for a library file in a new empty folder; nothing is created at the path. */
[[nodiscard]] std::string newLibraryPath();

/**
 * A new library file at layout `layout` as an earlier program left it (LibrarySchema::makeLayout,
 * unnumbered unless `numbered`), then `sql` run on it; opened by no DatabaseOwner, so nothing
 * migrated it. Returns its path.
 */
[[nodiscard]] std::string earlierLibrary(int layout, const std::string& sql = {},
                                         bool numbered = false);

/** The same, with `fill` run on the file instead of SQL: to add rows with the helpers below. */
[[nodiscard]] std::string earlierLibrary(int layout,
                                         const std::function<void(WriteTransaction&)>& fill,
                                         bool numbered = false);

/** An albums row; trackCount is stored deliberately wrong, as the lists must count live. */
void insertAlbum(WriteTransaction& tx, const std::string& id, const std::string& name,
                 std::optional<int64_t> year = std::nullopt,
                 std::optional<int64_t> lastPlayed = std::nullopt);

/** An artists row with stored counts that are deliberately wrong. */
void insertArtist(WriteTransaction& tx, const std::string& id, const std::string& name,
                  std::optional<std::string> artUri = std::nullopt,
                  std::optional<int64_t> lastPlayed = std::nullopt);

/** A playlists row with isAuto as given and nothing else set. */
void insertPlaylist(WriteTransaction& tx, const std::string& id, const std::string& name,
                    std::optional<int64_t> isAuto = 0);

/** Appends songs to a playlist at positions 0, 1, 2 ... */
void appendToPlaylist(WriteTransaction& tx, const std::string& playlistId,
                      const std::vector<std::string>& songIds);

} // namespace vorrata::test

namespace vorrata::test {

/**
 * One store through an owner of its own on the file, as the program hands each part only the
 * store it uses. The owner opens (and creates) the file at the path.
 */
template <class Store> struct OwnStore {
    explicit OwnStore(const std::string& path) : owner(path) {}

    DatabaseOwner owner;
    Store store{owner.database()};
};

// Short reads and writes on a library's own connection, for checking what the operations left.

/** Runs `sql` (one or more statements) in one write. */
void execute(LibraryDatabase& database, const std::string& sql);

/** The first column of the first row as an integer; absent for no row or NULL. */
[[nodiscard]] std::optional<int64_t> integerAt(LibraryDatabase& database, const std::string& sql);

/** The first column of every row as text, "NULL" for NULL. */
[[nodiscard]] std::vector<std::string> texts(LibraryDatabase& database, const std::string& sql);

/** The first column of every row as an integer, absent for NULL. */
[[nodiscard]] std::vector<std::optional<int64_t>> integers(LibraryDatabase& database,
                                                           const std::string& sql);

/** An edit with the given parts and no track details. */
template <class Kind>
[[nodiscard]] LibraryEdit makeEdit(std::string id, std::string deviceId, int64_t at, Kind change) {
    LibraryEdit edit;
    edit.id = std::move(id);
    edit.deviceId = std::move(deviceId);
    edit.at = at;
    edit.change.value = std::move(change);
    return edit;
}

} // namespace vorrata::test

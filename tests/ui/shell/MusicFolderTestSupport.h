#pragma once

// The settings screen's model over a real library in HOME, with real music folders: what the
// tests of music folders that come and go share.

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "database/FavoriteStore.h"
#include "database/LibraryPaths.h"
#include "database/PlaylistStore.h"
#include "lib/sqlite/Transaction.h"
#include "support/AudioFixture.h"
#include "support/EventLoop.h"
#include "ui/library/LibraryRefresh.h"
#include "ui/shell/SettingsModel.h"

#include <gtest/gtest.h>

#include <exception>
#include <filesystem>
#include <memory>
#include <string>

namespace vorrata::test {

/** A settings model over the refresh it asks, as the application makes the two. */
struct LibrarySettings {
    LibraryRefresh refresh;
    SettingsModel model;

    explicit LibrarySettings(const std::shared_ptr<DatabaseOwner>& owner)
        : refresh(LibraryRefreshSteps::forLibrary(owner, LibraryPaths::artDirectory())),
          model(SettingsBackend::forLibrary(owner), refresh) {}
    explicit LibrarySettings(const std::filesystem::path& databaseFile)
        : LibrarySettings(std::make_shared<DatabaseOwner>(databaseFile)) {}
};

/**
 * The program makes the library file before anything else opens it. Without it, a folder's
 * write and the first scan, each on a thread of its own, both make the new file at once, and
 * now and then SQLite answers one of them "database is locked" without waiting.
 */
inline void makeLibraryFile() {
    (void)DatabaseOwner(LibraryPaths::databaseFile()).database();
}

/** The first column of every row of the library in HOME, as text ("NULL" for NULL), joined by
 * commas. */
inline std::string answer(const std::string& sql) {
    DesktopLibraryWriter writer;
    return writer.read([&](ReadTransaction& tx) {
        std::string values;
        auto statement = tx.prepare(sql);
        while (statement.step()) {
            const auto row = statement.row();
            const std::string& column = statement.columnName(0);
            values += values.empty() ? "" : ",";
            std::string value = "NULL";
            if (!row.isNull(column)) {
                try {
                    value = std::to_string(row.get<int64_t>(column));
                } catch (const std::exception&) {
                    value = row.get<std::string>(column);
                }
            }
            values += value;
        }
        return values;
    });
}

/** HOME's Music folder, made with one song, home.flac titled Home. */
inline std::filesystem::path makeHomeMusic(const std::filesystem::path& home) {
    const auto music = home / "Music";
    std::filesystem::create_directories(music);
    makeAudioFile(music, "home", AudioSpec{}.tag("title", "Home"));
    return music;
}

/** u1.flac … u5.flac titled U1 … U5. */
inline void makeFiveSongs(const std::filesystem::path& folder) {
    std::filesystem::create_directories(folder);
    for (int i = 1; i <= 5; ++i) {
        makeAudioFile(folder, "u" + std::to_string(i),
                      AudioSpec{}.tag("title", "U" + std::to_string(i)));
    }
}

/** What a person gave songs U1 … U5: U1 and U2 are favourites, U1 is in the playlist Road. */
inline void markFiveSongs() {
    DesktopLibraryWriter writer;
    const std::string u1 = answer("SELECT id FROM songs WHERE title = 'U1'");
    const std::string u2 = answer("SELECT id FROM songs WHERE title = 'U2'");
    FavoriteStore(writer.database()).setFavorite(u1, true, 1000);
    FavoriteStore(writer.database()).setFavorite(u2, true, 1000);
    PlaylistStore playlists(writer.database());
    playlists.addSongsToPlaylist({u1}, playlists.createPlaylist("Road"));
}

inline void refreshAndWait(SettingsModel& model) {
    model.refreshLibrary({});
    ASSERT_TRUE(runUntil([&] { return !model.isScanning(); }));
}

/** Every song's id, favourite and playlist places, in path order: what must survive a folder
 * that is away. */
inline std::string songsAsStored() {
    return answer("SELECT s.id || ':' || s.isFavorite || ':' || "
                  "(SELECT count(*) FROM playlist_songs p WHERE p.songId = s.id) "
                  "FROM songs s ORDER BY s.filePath");
}

} // namespace vorrata::test

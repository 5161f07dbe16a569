/*
 * Checks the recents screen's model against real library files: which albums, artists and
 * playlists its shelves hold and in what order, when the note for an unplayed library appears, and
 * how its search opens and closes. In the library tests, rows are written straight to the file, a
 * library model loads them, and the recents model attached to it refills its shelves. A write
 * alone is not enough: each test reloads the library model before it looks at the shelves. The
 * search test needs no library and watches only signals.
 */
#include "ui/albums/RecentsModel.h"

#include "../shell/LibraryModelTestSupport.h"
#include "database/DesktopLibraryWriter.h"
#include "ui/library/LibraryValues.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::await;

// `albums` albums and artists and `playlists` playlists; the first `played` of each kind
// played, album i at time 1000 + i, so the last written is the most recent.
void writeLibrary(int albums, int played, int playlists, int playedPlaylists) {
    DesktopLibraryWriter writer;
    writer.write([&](WriteTransaction& tx) {
        auto album = tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, year,"
                                " lastPlayed) VALUES (?, ?, 'Someone', 1, 2001, ?)");
        auto artist = tx.prepare("INSERT INTO artists (id, name, albumCount, trackCount,"
                                 " lastPlayed) VALUES (?, ?, 1, 1, ?)");
        for (int i = 0; i < albums; ++i) {
            const std::string n = std::to_string(i);
            // Zero stands for never played. With 3 albums and 2 played, al0 gets 1000, al1 gets
            // 1001 and al2 gets 0, so al1 leads its shelf and al2 stays off it. The artist of the
            // same number shares the time, so both shelves come out in the same order.
            const int64_t when = i < played ? 1000 + i : 0;
            // One prepared statement serves every row, so it is reset before the next values are
            // bound.
            album.reset();
            album.bindAll("al" + n, "Album " + n, when);
            album.run();
            artist.reset();
            artist.bindAll("ar" + n, "Artist " + n, when);
            artist.run();
        }
        auto playlist =
            tx.prepare("INSERT INTO playlists (id, name, isAuto, lastPlayed) VALUES (?, ?, 0, ?)");
        for (int i = 0; i < playlists; ++i) {
            const std::string n = std::to_string(i);
            playlist.reset();
            // Played playlists count up from 2000: with one played, pl0 gets 2000 and the rest 0.
            playlist.bindAll("pl" + n, "List " + n, i < playedPlaylists ? 2000 + i : 0);
            playlist.run();
        }
    });
}

// Flattens a shelf to its ids in row order, so that tests can compare the order as well as the
// content. A value that is neither an album nor an artist is read as a playlist.
std::vector<std::string> ids(const RecentShelfModel& shelf) {
    std::vector<std::string> found;
    for (const QVariant& value : shelf.values()) {
        if (value.canConvert<AlbumValue>()) {
            found.push_back(value.value<AlbumValue>().value.id);
        } else if (value.canConvert<ArtistValue>()) {
            found.push_back(value.value<ArtistValue>().value.id);
        } else {
            found.push_back(value.value<PlaylistValue>().value.id);
        }
    }
    return found;
}

class Recents : public test::LibraryModelTest {};

TEST_F(Recents, ShelvesAndTheEmptyNoteFollowTheLoadedLibrary) {
    // In these cases the note is expected exactly where all three shelves are empty.
    static const struct {
        const char* name;
        int albums, played, playlists, playedPlaylists;
        bool nothingPlayed;
        size_t albumShelf, artistShelf;
        std::vector<std::string> playlistShelf;
    } cases[] = {
        {"empty library", 0, 0, 0, 0, true, 0, 0, {}},
        {"albums never played", 3, 0, 0, 0, true, 0, 0, {}},
        // Never played playlists still fill their shelf, so there is no note.
        {"playlists only", 2, 0, 2, 0, false, 0, 0, {"pl0", "pl1"}},
        // The played playlist first, then the others.
        {"played last first", 3, 2, 3, 1, false, 2, 2, {"pl0", "pl1", "pl2"}},
        {"twenty at most", 25, 25, 0, 0, false, 20, 20, {}},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        // Ids such as al0 recur from case to case, so each case gets a home of its own. It is
        // declared before the models and therefore outlives them.
        test::ScopedHome caseHome;
        writeLibrary(row.albums, row.played, row.playlists, row.playedPlaylists);
        auto library = makeModel();
        RecentsModel recents;
        recents.setLibrary(library.get());
        // Before the first load: the header alone, no note.
        EXPECT_FALSE(recents.hasLoaded());
        EXPECT_FALSE(recents.nothingPlayed());
        await(library->reload());
        EXPECT_TRUE(recents.hasLoaded());
        EXPECT_EQ(recents.nothingPlayed(), row.nothingPlayed);
        EXPECT_EQ(recents.albums()->count(), static_cast<int>(row.albumShelf));
        EXPECT_EQ(recents.artists()->count(), static_cast<int>(row.artistShelf));
        EXPECT_EQ(ids(*recents.playlists()), row.playlistShelf);
        // An empty shelf has no front to read. With 25 played the newest is al24, at time 1024,
        // and it must lead although the shelf holds only 20.
        if (row.albumShelf > 0) {
            // The most recently played first.
            const std::string last = std::to_string(row.played - 1);
            EXPECT_EQ(ids(*recents.albums()).front(), "al" + last);
            EXPECT_EQ(ids(*recents.artists()).front(), "ar" + last);
        }
    }
}

TEST_F(Recents, AFailedLoadShowsTheEmptyNote) {
    // A library file that is no database: the load fails and counts as loaded.
    std::filesystem::create_directories(LibraryPaths::databaseFile().parent_path());
    { std::ofstream(LibraryPaths::databaseFile()) << "not a database at all, not at all."; }
    auto library = makeModel();
    RecentsModel recents;
    recents.setLibrary(library.get());
    // The failure may surface here as an exception; the test accepts that, because only the state
    // the model ends in matters.
    try {
        await(library->reload());
    } catch (const std::exception&) {
    }
    // Waits for the loaded state first, since the note stays hidden until then.
    ASSERT_TRUE(test::runUntil([&] { return recents.hasLoaded(); }));
    EXPECT_TRUE(recents.nothingPlayed());
}

TEST_F(Recents, APlayMovesItsAlbumToTheFrontOfTheShelf) {
    writeLibrary(3, 3, 0, 0);
    auto library = makeModel();
    RecentsModel recents;
    recents.setLibrary(library.get());
    await(library->reload());
    EXPECT_EQ(ids(*recents.albums()), (std::vector<std::string>{"al2", "al1", "al0"}));
    // Attached after the first load, so the resets of that load are not counted.
    QSignalSpy resets(recents.albums(), &QAbstractItemModel::modelReset);

    // Goes to the file behind the model's back; 5000 beats al2's 1002, and the shelf changes only
    // with the reload below.
    DesktopLibraryWriter().write([](WriteTransaction& tx) {
        tx.prepare("UPDATE albums SET lastPlayed = 5000 WHERE id = 'al0'").run();
    });
    await(library->reloadRecents());
    EXPECT_EQ(ids(*recents.albums()), (std::vector<std::string>{"al0", "al2", "al1"}));
    EXPECT_EQ(resets.count(), 1);
    // The artists did not change: their shelf keeps its rows.
    QSignalSpy artistResets(recents.artists(), &QAbstractItemModel::modelReset);
    // Nothing was written since the previous reload, so this one finds the same artists in the
    // same order and must not reset their shelf.
    await(library->reloadRecents());
    EXPECT_EQ(artistResets.count(), 0);
}

TEST_F(Recents, AChosenResultOpensOnlyAfterTheSearchHasClosed) {
    RecentsModel recents;
    std::vector<std::string> seen;
    // Notes whether the search is still open at the moment the signal arrives, so a page opened
    // too early would read "album:a while searching". The kind is captured by copy because it is a
    // parameter that is gone once this call returns.
    const auto record = [&](const char* kind) {
        return [&, kind](const QString& id) {
            seen.push_back(std::string(kind) + ":" + id.toStdString() +
                           (recents.isSearching() ? " while searching" : ""));
        };
    };
    QObject::connect(&recents, &RecentsModel::albumChosen, record("album"));
    QObject::connect(&recents, &RecentsModel::artistChosen, record("artist"));
    QObject::connect(&recents, &RecentsModel::playlistChosen, record("playlist"));

    // No closeSearch() follows: choosing a result has to close the search by itself, which is why
    // it is opened again before each choice.
    recents.openSearch();
    recents.chooseAlbum(QStringLiteral("a"));
    recents.openSearch();
    recents.chooseArtist(QStringLiteral("b"));
    recents.openSearch();
    recents.choosePlaylist(QStringLiteral("c"));
    // A shelf cell chosen without a search opens its page as well.
    recents.chooseAlbum(QStringLiteral("d"));
    EXPECT_EQ(seen, (std::vector<std::string>{"album:a", "artist:b", "playlist:c", "album:d"}));

    // Starts counting with the search closed, so the two opens below must give a single change.
    QSignalSpy searching(&recents, &RecentsModel::isSearchingChanged);
    recents.openSearch();
    recents.openSearch(); // Find while open changes nothing
    EXPECT_EQ(searching.count(), 1);
    recents.closeSearch();
    EXPECT_FALSE(recents.isSearching());
}

} // namespace
} // namespace vorrata

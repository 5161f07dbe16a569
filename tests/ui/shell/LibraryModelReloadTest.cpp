/*
 * Tests how LibraryModel fills its lists from the library's database file and tells its listeners
 * about it. A test puts rows in that file by scanning songs or through a writer or transaction,
 * starts a reload, awaits it, and then checks the lists, the error text, the reload token and the
 * change signals. The cases cover full reloads, reads ahead, partial reloads and queries, with the
 * file present, missing, damaged or replaced. A reload's result may be checked only after its
 * future has been awaited, and signal spies must be set up before the reload they count.
 */
#include "LibraryModelTestSupport.h"

#include "base/Log.h"
#include "database/DatabaseOwner.h"
#include "library/PlaybackContext.h"
#include "support/LibraryFixtures.h"

#include <QSignalSpy>

#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <unordered_set>

namespace vorrata {
namespace {

using test::await;

// Helpers shared by the tests below; the music folder, home and makeModel() come from the base
// fixture.
class LibraryModelReload : public test::LibraryModelTest {
protected:
    // Ann has four albums: 1995, two of 2001 (Beta and alpha), one undated; Bob has one.
    void makeLibrary() {
        // Beta and alpha share a year and differ in case on purpose: by bytes "Beta" sorts before
        // "alpha", ignoring case it sorts after. The artistSongs test relies on this to tell the
        // two orders apart.
        test::song(music, "a", "One", "Ann", "Zed", "1995");
        test::song(music, "b", "Two", "Ann", "Beta", "2001");
        test::song(music, "c", "Three", "Ann", "alpha", "2001");
        test::song(music, "d", "Four", "Ann", "Undated");
        test::song(music, "e", "Five", "Bob", "Solo", "2010");
        test::scanInto(music);
    }

    // Looks an id up by title, since the tests do not choose the ids of scanned songs. The first
    // match wins. A missing title marks the test as failed but does not stop it, and the caller
    // goes on with an empty id.
    std::string idOfTrack(const LibraryModel& model, const std::string& title) {
        for (const Track& track : model.tracks()) {
            if (track.title == title) {
                return track.id;
            }
        }
        ADD_FAILURE() << "no song " << title;
        return {};
    }

    // Every change signal of the model, counted.
    std::map<std::string, std::unique_ptr<QSignalSpy>> spyOnEverything(LibraryModel& model) {
        // Keyed by the bare signal name without parameters. Each spy counts from its creation, so
        // a test that wants counts for one reload calls this right before it.
        std::map<std::string, std::unique_ptr<QSignalSpy>> spies;
        const QMetaObject& meta = LibraryModel::staticMetaObject;
        // Starting at methodOffset() leaves out what is inherited from QObject, such as destroyed.
        for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
            const QMetaMethod method = meta.method(i);
            if (method.methodType() == QMetaMethod::Signal) {
                spies[method.name().toStdString()] = std::make_unique<QSignalSpy>(&model, method);
            }
        }
        return spies;
    }
};

// The model is made before any library file exists, so the first reload must fail. The same model
// must then succeed once the file is there, without being made anew.
TEST_F(LibraryModelReload, FailsWithThePathThenRecovers) {
    auto model = makeModel();
    EXPECT_FALSE(model->hasLoaded());
    await(model->reload());
    const std::string prefix =
        "Could not open the library at " + LibraryPaths::databaseFile().string() + "\n";
    ASSERT_TRUE(model->loadError().has_value());
    EXPECT_EQ(model->loadError()->substr(0, prefix.size()), prefix);
    EXPECT_GT(model->loadError()->size(), prefix.size()) << "the error's own text follows";
    // hasLoaded means that a reload has ended, not that it succeeded: a failed one sets it and
    // also advances the token.
    EXPECT_TRUE(model->hasLoaded());
    EXPECT_EQ(model->reloadToken(), 1);
    EXPECT_EQ(model->reader(), nullptr);

    makeLibrary();
    await(model->reload());
    EXPECT_EQ(model->loadError(), std::nullopt);
    EXPECT_EQ(model->loadErrorText(), QString());
    EXPECT_EQ(model->reloadToken(), 2);
    EXPECT_NE(model->reader(), nullptr);
    EXPECT_EQ(model->tracks().size(), 5u);
    EXPECT_EQ(model->albums().size(), 5u);
    EXPECT_EQ(model->artists().size(), 2u);
    EXPECT_TRUE(model->favoriteIds().empty());

    // Favourites and the audio-info flag come from the database on every reload.
    DesktopLibraryWriter writer;
    writer.setFavorite(idOfTrack(*model, "Two"), true, 5);
    // A value that many parsers would take as true, to show that the setting is compared as text.
    writer.setSetting("show_audio_info", "1");
    await(model->reload());
    EXPECT_EQ(model->favoriteIds(), std::unordered_set<std::string>{idOfTrack(*model, "Two")});
    EXPECT_FALSE(model->showAudioInfo()) << "only the exact text \"true\" counts";
    writer.setSetting("show_audio_info", "true");
    await(model->reload());
    EXPECT_TRUE(model->showAudioInfo());
}

TEST_F(LibraryModelReload, BadLibraryFilesGiveTheFailedStateWithTheirPath) {
    const auto folder = home.path() / "bad";
    std::filesystem::create_directories(folder);
    {
        // Three ways to fail: missing.db is never created, zeros.db has content but no SQLite
        // header, and tableless.db is a real database without the tables a reload needs. The
        // enclosing block closes the stream and the writer before a model opens the files.
        std::ofstream(folder / "zeros.db", std::ios::binary) << std::string(8192, '\0');
        DesktopLibraryWriter tableless((folder / "tableless.db").string());
        tableless.write([](WriteTransaction& tx) {
            tx.exec("DROP TABLE songs; DROP TABLE albums; DROP TABLE artists;");
        });
    }
    for (const char* name : {"missing.db", "zeros.db", "tableless.db"}) {
        SCOPED_TRACE(name);
        const std::string path = (folder / name).string();
        // Built directly rather than with makeModel(), because each model needs an owner for its
        // own path.
        LibraryModel model(std::make_shared<DatabaseOwner>(path));
        await(model.reload());
        ASSERT_TRUE(model.loadError().has_value());
        const std::string prefix = "Could not open the library at " + path + "\n";
        EXPECT_EQ(model.loadError()->substr(0, prefix.size()), prefix);
        EXPECT_TRUE(model.hasLoaded());
        EXPECT_EQ(model.reader(), nullptr);
        EXPECT_TRUE(model.tracks().empty());
        // The failed state also holds for later queries: the error arrives through the returned
        // future, so it is thrown by await and not by playlistSongs itself.
        EXPECT_THROW(await(model.playlistSongs("p")), QueryError);
    }
}

// Two reloads overlap and the older one finishes last. The hook holds it back until the newer one
// has published.
TEST_F(LibraryModelReload, NewestStartedReloadWins) {
    makeLibrary();
    auto model = makeModel();
    // A shared_future can be copied into the hook, which a plain future could not if the hook is
    // stored in a copyable function object.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    model->beforeSnapshotLoad = [released](int64_t sequence) {
        // Only the first reload waits; the second has to run to its end while the first is held,
        // or the await below would never return.
        if (sequence == 1) {
            released.wait();
        }
    };
    // Must not be awaited yet: it can finish only after release.set_value() further down.
    auto first = model->reload();
    await(model->reload());
    EXPECT_EQ(model->tracks().size(), 5u);
    // Two reloads have started but one has published, so the token stands at 1. It counts
    // published reloads, not started ones.
    EXPECT_EQ(model->reloadToken(), 1);

    // The held reload reads the library as it is after this song was added, yet it started
    // first: what it read must not replace the newer reload's lists.
    test::song(music, "f", "Six", "Cid", "New");
    test::scanInto(music);
    // Created after the newer reload has published, so a count of 0 means that the late one
    // emitted nothing.
    QSignalSpy tokens(model.get(), &LibraryModel::reloadTokenChanged);
    release.set_value();
    await(std::move(first));
    EXPECT_EQ(model->tracks().size(), 5u);
    EXPECT_EQ(model->reloadToken(), 1);
    EXPECT_EQ(tokens.count(), 0);

    // The dropped result leaves nothing behind: the next reload sees all six songs and takes token
    // 2, the number directly after the last published one.
    await(model->reload());
    EXPECT_EQ(model->tracks().size(), 6u);
    EXPECT_EQ(model->reloadToken(), 2);
}

// What was read ahead stands in for a reload's own read only while the file is as it was read.
TEST_F(LibraryModelReload, AReloadAfterAReadAheadShowsTheLibraryAsItIsNow) {
    {
        SCOPED_TRACE("a song added after the read ahead ended");
        makeLibrary();
        auto model = makeModel();
        // Waiting here makes sure that the read ahead saw five songs, so the sixth can only come
        // from a newer read.
        model->readAhead().waitForFinished();
        test::song(music, "f", "Six", "Cid", "New");
        test::scanInto(music);
        await(model->reload());
        EXPECT_EQ(model->tracks().size(), 6u);
        EXPECT_EQ(model->albums().size(), 6u);
        EXPECT_EQ(model->reloadToken(), 1);
    }
    {
        SCOPED_TRACE("a favourite set after the read ahead ended");
        // A second model supplies the id, so that the model under test has done nothing before its
        // read ahead. The library still holds the six songs of the block above.
        auto shown = makeModel();
        await(shown->reload());
        const std::string id = idOfTrack(*shown, "Two");
        auto model = makeModel();
        model->readAhead().waitForFinished();
        DesktopLibraryWriter().setFavorite(id, true, 3);
        await(model->reload());
        EXPECT_EQ(model->favoriteIds(), std::unordered_set<std::string>{id});
    }
    {
        SCOPED_TRACE("a reload started while the read ahead still runs");
        auto model = makeModel();
        // Not waited for, so the reload may meet the read ahead at any stage; the outcome must be
        // the same in each case.
        auto ahead = model->readAhead();
        await(model->reload());
        EXPECT_EQ(model->tracks().size(), 6u);
        EXPECT_EQ(model->loadError(), std::nullopt);
    }
    {
        SCOPED_TRACE("a model gone while its read ahead runs");
        // The model is destroyed at the closing brace, with its future already discarded. There is
        // nothing to compare: the test passes if the destruction neither crashes nor hangs.
        auto model = makeModel();
        (void)model->readAhead();
    }
}

// The read ahead runs before the library exists and so has nothing to open. Its failure must not
// be remembered and handed to the reload that comes after the scan.
TEST_F(LibraryModelReload, AReadAheadThatFailedLeavesTheReloadToOpenTheFileAfresh) {
    auto model = makeModel();
    model->readAhead().waitForFinished();
    // Unlike a failed reload, which sets both hasLoaded and loadError.
    EXPECT_FALSE(model->hasLoaded()) << "a read ahead publishes nothing, not even its failure";
    EXPECT_EQ(model->loadError(), std::nullopt);
    makeLibrary();
    await(model->reload());
    EXPECT_EQ(model->loadError(), std::nullopt);
    EXPECT_EQ(model->tracks().size(), 5u);
}

TEST_F(LibraryModelReload, UnchangedReloadNotifiesOnlyTheTokenAndTheReader) {
    makeLibrary();
    auto model = makeModel();
    await(model->reload());
    // A copy, so the comparison after the next reload is against the old values and not against
    // the model's own list.
    const std::vector<Track> before = model->tracks();
    auto spies = spyOnEverything(*model);
    await(model->reload());
    for (const auto& [name, spy] : spies) {
        SCOPED_TRACE(name);
        // The token and the reader change on each successful reload, even when the file does not.
        // Any other signal here would make listeners refresh for nothing.
        const int expected = name == "reloadTokenChanged" || name == "readerChanged" ? 1 : 0;
        EXPECT_EQ(spy->count(), expected);
    }
    EXPECT_EQ(model->tracks(), before);

    // A change reaches exactly the lists it touches.
    DesktopLibraryWriter().setFavorite(idOfTrack(*model, "One"), true, 7);
    // Assigning a new map drops the old spies, so the counts start again from zero.
    spies = spyOnEverything(*model);
    await(model->reload());
    EXPECT_EQ(spies["favoriteIdsChanged"]->count(), 1);
    // The favourite mark shows in the song list as well as in the set of ids, so both signals are
    // due, while the albums stay as they were.
    EXPECT_EQ(spies["tracksChanged"]->count(), 1);
    EXPECT_EQ(spies["albumsChanged"]->count(), 0);
    EXPECT_EQ(spies["hasLoadedChanged"]->count(), 0);
}

// Everything a model shows, for comparing two models or one model before and after a reload.
struct Shown {
    std::vector<Album> albums;
    std::vector<Artist> artists;
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
    std::vector<Playlist> archivedPlaylists;
    std::vector<Album> recentAlbums;
    std::vector<Artist> recentArtists;
    std::vector<Playlist> playlistsByRecency;
    std::unordered_set<std::string> favoriteIds;
    bool showAudioInfo = false;

    // Copies each list, so a showing taken before a reload keeps its values when the model moves
    // on.
    explicit Shown(const LibraryModel& model)
        : albums(model.albums()), artists(model.artists()), tracks(model.tracks()),
          playlists(model.playlists()), archivedPlaylists(model.archivedPlaylists()),
          recentAlbums(model.recentAlbums()), recentArtists(model.recentArtists()),
          playlistsByRecency(model.playlistsByRecency()), favoriteIds(model.favoriteIds()),
          showAudioInfo(model.showAudioInfo()) {}
};

// Each list with its change signal, and whether two showings differ in it.
const std::vector<std::pair<std::string, std::function<bool(const Shown&, const Shown&)>>>&
shownParts() {
    // The names must match the model's signals exactly. They are used as keys into the map from
    // spyOnEverything, where an unknown name would yield a null spy that is then dereferenced.
    static const std::vector<
        std::pair<std::string, std::function<bool(const Shown&, const Shown&)>>>
        parts{
            {"albumsChanged", [](const Shown& a, const Shown& b) { return a.albums != b.albums; }},
            {"artistsChanged",
             [](const Shown& a, const Shown& b) { return a.artists != b.artists; }},
            {"tracksChanged", [](const Shown& a, const Shown& b) { return a.tracks != b.tracks; }},
            {"playlistsChanged",
             [](const Shown& a, const Shown& b) { return a.playlists != b.playlists; }},
            {"archivedPlaylistsChanged",
             [](const Shown& a, const Shown& b) {
                 return a.archivedPlaylists != b.archivedPlaylists;
             }},
            {"recentAlbumsChanged",
             [](const Shown& a, const Shown& b) { return a.recentAlbums != b.recentAlbums; }},
            {"recentArtistsChanged",
             [](const Shown& a, const Shown& b) { return a.recentArtists != b.recentArtists; }},
            {"playlistsByRecencyChanged",
             [](const Shown& a, const Shown& b) {
                 return a.playlistsByRecency != b.playlistsByRecency;
             }},
            {"favoriteIdsChanged",
             [](const Shown& a, const Shown& b) { return a.favoriteIds != b.favoriteIds; }},
            {"showAudioInfoChanged",
             [](const Shown& a, const Shown& b) { return a.showAudioInfo != b.showAudioInfo; }},
        };
    return parts;
}

// A model that reloads after each change shows what a model opened afresh shows, and tells of
// exactly the lists that changed: nothing a reload keeps from the last one may stand in for
// what the file holds now, whether a commit changed rows, changed nothing, or a new library
// file took the place of a deleted one.
TEST_F(LibraryModelReload, EachReloadShowsWhatAFreshModelShows) {
    const std::string path = LibraryPaths::databaseFile().string();
    // Writes the same ids each time and puts the prefix before album names and song titles. The
    // replacement library made later thus differs from the first in its text but not in its ids,
    // which shows up anything kept by id alone.
    auto fill = [](WriteTransaction& tx, const std::string& prefix) {
        for (int a = 0; a < 3; ++a) {
            tx.exec("INSERT INTO albums (id, name, artistName, trackCount) VALUES ('al" +
                    std::to_string(a) + "', '" + prefix + "album " + std::to_string(a) +
                    "', 'Stored', 0)");
        }
        tx.exec("INSERT INTO artists (id, name, albumCount, trackCount) VALUES"
                " ('ar0', 'Ann', 0, 0), ('ar1', 'Bob', 0, 0)");
        // Six titles for twelve songs, so each occurs twice (s1 and s7 are both "Alpha"), and two
        // of them differ only in case. This exercises the order of equal and nearly equal titles.
        const char* titles[] = {"delta", "Alpha", "alpha", "charlie", "Bravo", "echo"};
        for (int i = 0; i < 12; ++i) {
            const std::string id = "s" + std::to_string(i);
            test::insertSong(tx, {.id = id,
                                  .title = prefix + titles[i % 6],
                                  .albumId = "al" + std::to_string(i % 3),
                                  .artistId = "ar" + std::to_string(i % 2),
                                  .albumArtPath = "/art/" + std::to_string(i % 3) + ".jpg",
                                  .isFavorite = i % 5 == 0 ? 1 : 0});
            // Leaves out s3, s7 and s11. Song i belongs to album i % 3, so each album lacks
            // exactly one measurement: al0 holds s0, s3, s6 and s9 and waits only for s3.
            if (i % 4 != 3) {
                test::measure(tx, id, -8.0 - i, -1.0);
            }
        }
        tx.exec("INSERT INTO playlists (id, name, isAuto) VALUES ('p0', 'Road', 0),"
                " ('p1', 'Auto', 1), ('p2', 'Old', 0);"
                "INSERT INTO playlist_songs (playlistId, songId, position) VALUES"
                " ('p0', 's1', 0), ('p0', 's4', 1), ('p0', 's7', 2), ('p1', 's2', 0),"
                " ('p1', 's5', 1), ('p2', 's3', 0)");
    };
    // Kept open across the changes, so that rows are committed by a connection other than the
    // model's.
    auto owner = std::make_unique<DatabaseOwner>(path);
    owner->database().write([&](WriteTransaction& tx) { fill(tx, ""); });
    auto model = makeModel();
    await(model->reload());

    // The changes add up: each runs on the state the earlier ones left, so their order matters.
    // Measuring s3 completes al0, whose other songs s0, s6 and s9 were measured by fill; the next
    // step then moves the modification time of s0 past the one stored with its measurement.
    // Deleting s4 leaves its row in playlist p0. An empty statement means that nothing is written,
    // apart from the last entry, which the loop handles itself.
    const std::vector<std::pair<std::string, std::string>> changes{
        {"nothing", ""},
        {"a title that moves its song first", "UPDATE songs SET title = 'Aa' WHERE id = 's7'"},
        {"a new favourite", "UPDATE songs SET isFavorite = 1 WHERE id = 's3'"},
        {"a measurement that completes an album's loudness",
         "UPDATE songs SET loudnessLufs = -9, truePeakDb = -2, loudnessVersion = 1,"
         " loudnessSize = fileSize, loudnessMtime = lastModified WHERE id = 's3'"},
        {"a file changed after its measurement",
         "UPDATE songs SET lastModified = lastModified + 1 WHERE id = 's0'"},
        {"a write that changes no value", "UPDATE songs SET title = title"},
        {"a song removed, still listed in a playlist", "DELETE FROM songs WHERE id = 's4'"},
        {"a song added on a new album",
         "INSERT INTO albums (id, name, artistName, trackCount) VALUES ('al3', 'New', 'x', 0);"
         "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, durationMs,"
         " filePath, albumArtPath, dateAdded, lastModified, isFavorite)"
         " VALUES ('s20', 'zulu', 'Cid', 'New', 'al3', 'ar2', 1000, '/m/20.mp3', '/art/n.jpg',"
         " 1, 1, 0)"},
        {"an album renamed and an artist's art", "UPDATE albums SET name = 'Zed' WHERE id = 'al0';"
                                                 "UPDATE artists SET artUri = '/a.jpg'"},
        {"plays of an album, an artist and a playlist",
         "UPDATE albums SET lastPlayed = 5 WHERE id = 'al1';"
         "UPDATE artists SET lastPlayed = 6 WHERE id = 'ar1';"
         "UPDATE playlists SET lastPlayed = 7 WHERE id = 'p1'"},
        {"a playlist archived and a member added",
         "UPDATE playlists SET archivedAt = 9 WHERE id = 'p2';"
         "INSERT INTO playlist_songs (playlistId, songId, position) VALUES ('p0', 's9', 3)"},
        {"audio info shown",
         "INSERT INTO settings (key, value) VALUES ('show_audio_info', 'true')"},
        {"the library deleted and another made in its place", ""},
    };
    for (const auto& [what, sql] : changes) {
        SCOPED_TRACE(what);
        // Recognised by its text, which must stay the same here and in the list above.
        if (what == "the library deleted and another made in its place") {
            // The test's own connection has to be closed before its files are removed.
            owner.reset();
            // The empty suffix is the database itself. SQLite's write-ahead log and shared-memory
            // file have to go too, or leftovers of the old library could be taken for part of the
            // new one.
            for (const char* suffix : {"", "-wal", "-shm"}) {
                std::filesystem::remove(path + suffix);
            }
            // A reload while the file is missing, so the model passes through the failed state.
            // The showing taken below as "before" is therefore what this failure left, not the old
            // library.
            await(model->reload());
            EXPECT_TRUE(model->loadError().has_value());
            owner = std::make_unique<DatabaseOwner>(path);
            owner->database().write([&](WriteTransaction& tx) { fill(tx, "x "); });
        } else if (!sql.empty()) {
            owner->database().write([&](WriteTransaction& tx) { tx.exec(sql); });
        }
        // Taken after the change is committed but before the reload; the spies come next, so they
        // count this one reload only.
        const Shown before(*model);
        auto spies = spyOnEverything(*model);
        await(model->reload());
        const Shown after(*model);

        // Has its own owner and no earlier reload, so its lists can come only from the file as it
        // is now.
        LibraryModel fresh(std::make_shared<DatabaseOwner>(path));
        await(fresh.reload());
        const Shown expected(fresh);
        for (const auto& [signal, differ] : shownParts()) {
            SCOPED_TRACE(signal);
            EXPECT_FALSE(differ(after, expected)) << "the reloaded model shows other lists";
            // Checks both directions: a list that differs must be announced once, and one that is
            // equal must not be announced at all.
            EXPECT_EQ(spies[signal]->count(), differ(before, after) ? 1 : 0);
        }
        // Holds for each step, including those where no list changed.
        EXPECT_EQ(spies["reloadTokenChanged"]->count(), 1);
    }
    // Stops the test here if the list is empty, since front() on an empty vector is undefined.
    ASSERT_FALSE(model->tracks().empty());
    EXPECT_EQ(model->tracks().front().title, "x Alpha") << "the new library is shown";
}

// Reloads read into the memory of song lists nobody holds any longer; one a screen still holds
// must keep its songs however many reloads follow.
TEST_F(LibraryModelReload, AHeldSongListKeepsItsSongsThroughLaterReloads) {
    makeLibrary();
    auto model = makeModel();
    await(model->reload());
    // Shares ownership of the model's list, as a screen would, while the next line makes an
    // independent copy to compare it with.
    const auto held = model->sharedTracks();
    const std::vector<Track> songs = *held;
    DatabaseOwner owner(LibraryPaths::databaseFile());
    LibraryDatabase& database = owner.database();
    for (int round = 0; round < 3; ++round) {
        database.write([&](WriteTransaction& tx) {
            // Lengthens two strings of each song in each round, so a reused list would show it:
            // "One" becomes "One 0", then "One 0 1", then "One 0 1 2".
            tx.exec("UPDATE songs SET title = title || ' " + std::to_string(round) +
                    "', filePath = filePath || '." + std::to_string(round) + "'");
        });
        await(model->reload());
        // Proves that the reload did read new values; without that, the final comparison would say
        // nothing.
        ASSERT_NE(model->tracks(), songs);
    }
    EXPECT_EQ(*held, songs);
}

TEST_F(LibraryModelReload, RecentsAndWishlistReloadOnTheOpenReader) {
    makeLibrary();
    auto model = makeModel();
    // No full reload has run yet, so there is no reader. Both calls must still finish, or await
    // would hang.
    await(model->reloadRecents());
    await(model->reloadWishlist());
    EXPECT_TRUE(model->recentAlbums().empty()) << "nothing happens before a reader is open";

    DesktopLibraryWriter writer;
    const std::string first = writer.createPlaylist("First");
    const std::string second = writer.createPlaylist("Second");
    const std::string third = writer.createPlaylist("Third");
    await(model->reload());
    // The order before any play is recorded, used below to place the playlists that were never
    // played.
    const std::vector<Playlist> playlists = model->playlists();

    const Track one = model->tracks().front();
    // Played at 100 and 200, so "First" must come before "Third" although it was created earlier.
    // The play at 300 is of an album and must not move a playlist. All three calls name the same
    // album, so one recent album is expected.
    writer.recordPlay(one.id, PlaybackContext::playlist(third), one.albumId, one.artistId, 100);
    writer.recordPlay(one.id, PlaybackContext::playlist(first), one.albumId, one.artistId, 200);
    writer.recordPlay(one.id, PlaybackContext::album(one.albumId), one.albumId, one.artistId, 300);
    writer.saveWishlistItem(
        {WishlistItem{"w1", "catalog", "Wish", "Someone", std::nullopt, std::nullopt, 5, 0}});
    QSignalSpy tokens(model.get(), &LibraryModel::reloadTokenChanged);
    await(model->reloadRecents());
    await(model->reloadWishlist());
    EXPECT_EQ(tokens.count(), 0) << "partial reloads are no reloads";
    ASSERT_EQ(model->recentAlbums().size(), 1u);
    EXPECT_EQ(model->recentAlbums()[0].id, one.albumId);
    std::vector<std::string> byRecency;
    for (const Playlist& playlist : model->playlistsByRecency()) {
        byRecency.push_back(playlist.id);
    }
    // Played ones first, newest first; then the rest in the order of the playlist list.
    std::vector<std::string> expected{first, third};
    // "Second" and any other unplayed playlist follow in the order of the list.
    for (const Playlist& playlist : playlists) {
        if (playlist.id != first && playlist.id != third) {
            expected.push_back(playlist.id);
        }
    }
    EXPECT_EQ(byRecency, expected);
    ASSERT_EQ(model->wishlist().size(), 1u);
    EXPECT_EQ(model->wishlist()[0].id, "w1");

    // A wishlist that cannot be read is published as empty.
    writer.write([](WriteTransaction& tx) { tx.exec("ALTER TABLE wishlist RENAME TO gone"); });
    // The reader is still open but its query now fails, and the item shown before must not linger.
    await(model->reloadWishlist());
    EXPECT_TRUE(model->wishlist().empty());
}

TEST_F(LibraryModelReload, QueriesNeedAnOpenLibrary) {
    auto model = makeModel();
    // Captured by reference by the work below, which is sound because the future is awaited within
    // this test.
    int calls = 0;
    try {
        await(model->query([&calls](DesktopLibraryReader&) { return ++calls; }));
        // Reached only when await returns normally, so a missing exception fails the test instead
        // of passing unseen.
        ADD_FAILURE() << "no QueryError";
    } catch (const QueryError& error) {
        EXPECT_EQ(error.kind(), QueryError::Kind::LibraryUnavailable);
        EXPECT_STREQ(error.what(), "The library is not open.");
    }
    EXPECT_EQ(calls, 0) << "no work may start without a reader";
    LogCapture capture;
    // Asking for loudness without a reader is an ordinary case: it gives no value, throws nothing
    // and logs nothing.
    EXPECT_EQ(model->currentLoudness("any"), std::nullopt);
    EXPECT_TRUE(capture.lines().empty());
}

TEST_F(LibraryModelReload, ArtistSongsListsAlbumsOldestFirstUndatedLast) {
    makeLibrary();
    auto model = makeModel();
    await(model->reload());
    std::string ann;
    for (const Artist& artist : model->artists()) {
        if (artist.name == "Ann") {
            ann = artist.id;
        }
    }
    const auto groups = await(model->query(
        [ann](DesktopLibraryReader& reader) { return LibraryModel::artistSongs(reader, ann); }));
    // Joins album and first song, as in "Zed:One", so one comparison checks the order and that
    // each song sits under its own album. A group without songs gives "Zed:" rather than an access
    // past the end.
    std::vector<std::string> order;
    for (const AlbumSongs& group : groups) {
        order.push_back(group.album.name + ":" +
                        (group.tracks.empty() ? std::string() : group.tracks[0].title));
    }
    // Zed of 1995 comes first, then the two of 2001 by name ignoring case, then the album without
    // a year. Bob's album must not appear.
    EXPECT_EQ(order,
              (std::vector<std::string>{"Zed:One", "alpha:Three", "Beta:Two", "Undated:Four"}));
    // An unknown artist or playlist is an empty result, not an error; a QueryError is expected
    // only when the library is not open.
    const auto unknown = await(model->query(
        [](DesktopLibraryReader& reader) { return LibraryModel::artistSongs(reader, "nobody"); }));
    EXPECT_TRUE(unknown.empty());
    EXPECT_TRUE(await(model->playlistSongs("no such playlist")).empty());
}

} // namespace
} // namespace vorrata

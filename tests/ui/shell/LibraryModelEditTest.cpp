/*
 * Runs edits, metadata saves, lyrics and wishlist changes against a real library database and
 * checks what reaches the tables, the published lists and the change counters. The fixture scans
 * three short songs, builds the library with its helpers and reloads the model before each test.
 * The operations are mostly awaited coroutines; afterwards SQL on the edit log and the playlists
 * is compared with what the model publishes. Stamps come from the clock value now, which tests set
 * by hand. One test works on a library that cannot open, to show which counters rise even then.
 */
#include "LibraryModelTestSupport.h"

#include "base/Log.h"
#include "database/DesktopLibraryReader.h"
#include "lib/sqlite/Transaction.h"
#include "support/Process.h"

#include <QBuffer>
#include <QImage>
#include <QSignalSpy>

#include <algorithm>
#include <fstream>
#include <set>

namespace vorrata {
namespace {

using test::await;

// Row::get throws when the column does not hold the requested type; here that simply means "not an
// integer" and the caller goes on to text.
std::optional<int64_t> tryInteger(const Row& row, std::string_view column) {
    try {
        return row.get<int64_t>(column);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The first column of every row as text (numbers in decimal, "NULL" for NULL).
std::vector<std::string> texts(const std::string& sql) {
    DesktopLibraryWriter writer;
    return writer.read([&](ReadTransaction& tx) {
        std::vector<std::string> values;
        auto statement = tx.prepare(sql);
        while (statement.step()) {
            const auto row = statement.row();
            const auto column = statement.columnName(0);
            // The order of the attempts matters: NULL is sorted out first, then integers, and what
            // is left is read as text. A count of 3 thus arrives as "3", which is why the tests
            // compare numbers as strings.
            if (row.isNull(column)) {
                values.push_back("NULL");
            } else if (auto number = tryInteger(row, column)) {
                values.push_back(std::to_string(*number));
            } else {
                values.push_back(row.get<std::string>(column));
            }
        }
        return values;
    });
}

// Builds a real, decodable 4 by 4 picture, as the cover code has to accept it as an image. The
// buffer must be open for writing before save(), which fills bytes through it.
std::string pngBytes() {
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

class LibraryModelEdits : public test::LibraryModelTest {
protected:
    // One and Two share an album by Ann, Three stands alone under Bob. The files have to be
    // written and scanned before the reload, or the model would publish no tracks and the lookups
    // by title would have nothing to find.
    void SetUp() override {
        test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::song(music, "b", "Two", "Ann", "Alb", "2001");
        test::song(music, "c", "Three", "Bob", "Other", "2002");
        test::scanInto(music);
        modelRoads = makeLibrary();
        model = &modelRoads->library;
        // Counts the reports of finished edits. It is set before any edit runs, so the totals in
        // the tests start from zero.
        modelRoads->edits.onEditsApplied = [this] { ++editsApplied; };
        await(model->reload());
        ASSERT_EQ(model->tracks().size(), 3u);
    }

    // The title must be in the list, because the search result is dereferenced as it is. The
    // reference points into the model's current list, so the tests copy an id before an edit and
    // look the song up again after it.
    const Track& track(const std::string& title) {
        const auto& tracks = model->tracks();
        return *std::find_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return t.title == title; });
    }
    // Gives nullptr for an unknown id, which the tests use to show that a playlist is gone. The
    // pointer is into the list passed in and is good only as long as that list.
    const Playlist* playlist(const std::vector<Playlist>& list, const std::string& id) {
        const auto found =
            std::find_if(list.begin(), list.end(), [&](const Playlist& p) { return p.id == id; });
        return found == list.end() ? nullptr : &*found;
    }

    std::unique_ptr<test::LibraryRoads> modelRoads;
    // Points into modelRoads, which owns the library; it is set in SetUp and must not outlive it.
    LibraryModel* model = nullptr;
    int editsApplied = 0;
};

TEST_F(LibraryModelEdits, StampsEditsAsThisComputersInCallOrder) {
    const auto created = await(modelRoads->edits.createPlaylist("Mix"));
    ASSERT_TRUE(created.has_value());
    EXPECT_NE(playlist(model->playlists(), *created), nullptr);
    const std::string id = *created;

    // The clock stands still during the batch. The three edits still need different stamps, so the
    // model counts on by itself: ...000, ...001 and ...002.
    now = 1800000000000;
    await(modelRoads->edits.applyEdits({{LibraryEdit::Favorite{track("One").id, true}},
                             {LibraryEdit::AddToPlaylist{id, track("One").id}},
                             {LibraryEdit::RenamePlaylist{id, "Renamed"}}}));
    // The lower bound leaves out the edit that created the playlist, and rowid gives the order in
    // which the rows were written.
    EXPECT_EQ(
        texts("SELECT at || ' ' || deviceId FROM library_edits WHERE at >= 1800000000000 "
              "ORDER BY rowid"),
        (std::vector<std::string>{"1800000000000 mac", "1800000000001 mac", "1800000000002 mac"}));
    // Gathers the ids of all logged edits and of the playlist. Python's uuid module reads each one
    // and prints it in its standard form; only text that is already lower case, hyphenated and 36
    // characters long comes back unchanged.
    auto ids = texts("SELECT id FROM library_edits ORDER BY rowid");
    ids.push_back(id);
    std::vector<std::string> check{"python3", "-c",
                                   "import sys, uuid\n"
                                   "for text in sys.argv[1:]:\n"
                                   "    assert len(text) == 36 and text == text.lower(), text\n"
                                   "    assert str(uuid.UUID(text)) == text, text\n"};
    check.insert(check.end(), ids.begin(), ids.end());
    const auto result = test::runProcess(check);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    // A set drops duplicates, so equal sizes mean that no id was given twice.
    EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());

    // An empty batch writes nothing, yet its callers hear that the chain moved on.
    const int before = editsApplied;
    // Taken before the empty batch; the comparison after it shows that no row was added.
    const auto rows = texts("SELECT COUNT(*) FROM library_edits");
    await(modelRoads->edits.applyEdits({}));
    EXPECT_EQ(editsApplied, before + 1);
    EXPECT_EQ(texts("SELECT COUNT(*) FROM library_edits"), rows);
}

TEST_F(LibraryModelEdits, QuickCallsLandInCallOrder) {
    const std::string id = *await(modelRoads->edits.createPlaylist("Mix"));
    // A QCoro task starts running when it is called, so all twenty edits are under way before the
    // first is awaited. Keeping the tasks here is what lets them overlap.
    std::vector<QCoro::Task<>> calls;
    for (int i = 0; i < 20; ++i) {
        now = 1900000000000 - i * 100; // the stamps even run backwards: order comes from calls
        calls.push_back(
            modelRoads->edits.applyEdits({{LibraryEdit::RenamePlaylist{id, "name " + std::to_string(i)}}}));
    }
    for (auto& call : calls) {
        await(std::move(call));
    }
    // The key selects the renames of this playlist alone and leaves out the edit that created it.
    const auto bodies =
        texts("SELECT body FROM library_edits WHERE key = 'name:" + id + "' ORDER BY rowid");
    ASSERT_EQ(bodies.size(), 20u);
    for (int i = 0; i < 20; ++i) {
        // The closing quote is part of the search text; without it "name 1" would also be found in
        // "name 10".
        EXPECT_NE(bodies[i].find("\"name " + std::to_string(i) + "\""), std::string::npos)
            << bodies[i];
    }
    await(model->reload());
    EXPECT_EQ(playlist(model->playlists(), id)->name, "name 19");
    // One report for creating the playlist and twenty for the renames.
    EXPECT_EQ(editsApplied, 21);
}

TEST_F(LibraryModelEdits, FavouriteFlipsAtOnceAndTwiceEndsOff) {
    const std::string song = track("Two").id;
    // setFavorite takes no target state: it turns over what the model publishes at that moment.
    // The task is kept and not awaited, so the next line sees the set before the write has
    // finished.
    auto first = modelRoads->edits.setFavorite(song);
    EXPECT_TRUE(model->favoriteIds().contains(song)) << "published before any write";
    // Starts from the set that the first call has just published, not from the database. If it
    // read the table, both calls could find the song unmarked and both would switch it on.
    auto second = modelRoads->edits.setFavorite(song);
    EXPECT_FALSE(model->favoriteIds().contains(song));
    await(std::move(first));
    await(std::move(second));
    EXPECT_FALSE(model->favoriteIds().contains(song));
    EXPECT_FALSE(track("Two").isFavorite);
    // instr() is above zero only where the body switches the favourite on, so the log must hold
    // first an "on" and then an "off".
    EXPECT_EQ(texts("SELECT instr(body, '\"on\":true') > 0 FROM library_edits WHERE key = 'fav:" +
                    song + "' ORDER BY rowid"),
              (std::vector<std::string>{"1", "0"}));
}

TEST_F(LibraryModelEdits, RemovalAndDeletionTakeTheRouteOfThePlaylistKind) {
    const std::string one = track("One").id;
    const std::string user = *await(modelRoads->edits.createPlaylist("Mine"));
    // The album holds One and Two, hence the two songs expected below.
    await(modelRoads->edits.addAlbumToPlaylist(track("One").albumId, user));
    // Puts the song into the automatic favourites, so that there is something to remove from that
    // playlist.
    await(modelRoads->edits.setFavorite(one));
    ASSERT_NE(playlist(model->playlists(), "auto_favorites"), nullptr);
    ASSERT_NE(playlist(model->playlists(), "auto_recently_added"), nullptr);
    ASSERT_EQ(await(model->playlistSongs(user)).size(), 2u);

    // One row for each kind of playlist, since the kind decides how a removal is recorded:
    // favourites turn it into a favourite edit, a user's playlist into a removal edit, and for the
    // recently added one the model stamps nothing itself.
    const struct {
        const char* playlistId;
        const char* editOfTheModel; // the body's change type the model stamps, if any
        bool hooked;
    } rows[] = {
        {"auto_favorites", "favorite", true},
        {"auto_recently_added", nullptr, true},
        {"user", "removeFromPlaylist", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.playlistId);
        // The id of the user's playlist is made at run time, so the table holds the word "user"
        // and it is replaced here.
        const std::string playlistId =
            row.playlistId == std::string("user") ? user : row.playlistId;
        const auto macEdits = texts("SELECT COUNT(*) FROM library_edits WHERE deviceId = 'mac'");
        const int hooks = editsApplied;
        const int64_t token = model->reloadToken();
        await(modelRoads->edits.removeFromPlaylist(one, playlistId));
        EXPECT_EQ(editsApplied, hooks + (row.hooked ? 1 : 0));
        // One reload for each removal, whichever route it took.
        EXPECT_EQ(model->reloadToken(), token + 1);
        const auto songs = await(model->playlistSongs(playlistId));
        EXPECT_TRUE(
            std::none_of(songs.begin(), songs.end(), [&](const Track& t) { return t.id == one; }));
        const auto last = texts("SELECT body FROM library_edits WHERE deviceId = 'mac' ORDER BY "
                                "rowid DESC LIMIT 1");
        // Where the model stamps an edit, exactly one row more must carry this computer's id, and
        // the newest body must name the expected change.
        if (row.editOfTheModel) {
            EXPECT_EQ(std::stoi(texts("SELECT COUNT(*) FROM library_edits WHERE deviceId = "
                                      "'mac'")[0]),
                      std::stoi(macEdits[0]) + 1);
            ASSERT_FALSE(last.empty());
            EXPECT_NE(last[0].find(row.editOfTheModel), std::string::npos) << last[0];
        } else {
            // Only the writer's own record of the refilled playlist.
            ASSERT_FALSE(last.empty());
            EXPECT_NE(last[0].find("replaceAutoPlaylist"), std::string::npos) << last[0];
        }
    }
    EXPECT_FALSE(model->favoriteIds().contains(one));

    // Deleting: a user's playlist is archived through an edit; an automatic one goes at once,
    // unlogged and without the hook.
    await(modelRoads->edits.deletePlaylist(user));
    EXPECT_EQ(playlist(model->playlists(), user), nullptr);
    // The deleted playlist moves to the archived list and is not lost.
    EXPECT_NE(playlist(model->archivedPlaylists(), user), nullptr);
    const auto edits = texts("SELECT COUNT(*) FROM library_edits");
    const int hooks = editsApplied;
    await(modelRoads->edits.deletePlaylist("auto_recently_added"));
    EXPECT_EQ(playlist(model->playlists(), "auto_recently_added"), nullptr);
    EXPECT_EQ(texts("SELECT COUNT(*) FROM library_edits"), edits);
    EXPECT_EQ(editsApplied, hooks);

    // An album without songs neither writes nor reloads.
    const int64_t token = model->reloadToken();
    // This token serves both checks below, so neither of the two calls may raise it.
    await(modelRoads->edits.addAlbumToPlaylist("no such album", user));
    EXPECT_EQ(model->reloadToken(), token);
    await(modelRoads->edits.reorderPlaylist(user, {one}));
    EXPECT_EQ(model->reloadToken(), token) << "a reorder does not reload";
}

TEST_F(LibraryModelEdits, PlaylistDetailsRenameOnlyForANewName) {
    const std::string id = *await(modelRoads->edits.createPlaylist("Mix"));
    // Counts only rows under the name key. The edit that created the playlist is not among them,
    // which is why the first row below expects "0".
    const auto renames = [&] {
        return texts("SELECT COUNT(*) FROM library_edits WHERE key = 'name:" + id + "'")[0];
    };
    // The rows build on one another, so their order counts: "New name" is new in the third and
    // already stored in the fourth. A name of nothing but blanks keeps the old one, other names
    // and descriptions are trimmed, and an empty description is stored as NULL. Only a name that
    // differs after trimming writes a rename, hence the single step from 0 to 1.
    const struct {
        const char* name;
        const char* description;
        const char* storedName;
        const char* storedDescription;
        const char* renamesSoFar;
    } rows[] = {
        {"   \n ", "", "Mix", "NULL", "0"},
        {"Mix", "  spaced  ", "Mix", "spaced", "0"},
        {"  New name \n", "   ", "New name", "NULL", "1"},
        {"New name", "Notes", "New name", "Notes", "1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlaylistDetails details;
        details.id = id;
        details.name = row.name;
        details.description = row.description;
        details.tags = {"Rock", "rock", "Jazz"};
        details.coverFont = "Inter-Regular";
        await(modelRoads->edits.savePlaylistDetails(details));
        EXPECT_EQ(playlist(model->playlists(), id)->name, row.storedName);
        EXPECT_EQ(texts("SELECT description FROM playlists WHERE id = '" + id + "'")[0],
                  row.storedDescription);
        EXPECT_EQ(renames(), row.renamesSoFar);
    }
    EXPECT_EQ(texts("SELECT coverFont FROM playlists WHERE id = '" + id + "'")[0], "Inter-Regular");
}

TEST_F(LibraryModelEdits, AlbumCoverLandsOnTheRenamedAlbum) {
    const std::string oldAlbum = track("One").albumId;
    const auto fields = await(modelRoads->runner.albumEditFields(oldAlbum));
    ASSERT_TRUE(fields.has_value());
    // Starts from the stored fields and changes one of them, so the save is a pure rename.
    AlbumMetadataEdit edit = *fields;
    edit.albumName = "Renamed";
    QSignalSpy artwork(model, &LibraryModel::artworkTokenChanged);
    await(modelRoads->runner.saveAlbumEdit(oldAlbum, edit, pngBytes()));
    EXPECT_EQ(model->artworkToken(), 1);
    // Renaming gives the album another id. The cover therefore has to be stored under the id that
    // holds after the rename; under the old one it would belong to no album.
    const std::string newAlbum = track("One").albumId;
    ASSERT_NE(newAlbum, oldAlbum);
    const auto& albums = model->albums();
    const auto renamed = std::find_if(albums.begin(), albums.end(),
                                      [&](const Album& a) { return a.id == newAlbum; });
    ASSERT_NE(renamed, albums.end());
    EXPECT_EQ(renamed->name, "Renamed");
    ASSERT_TRUE(renamed->artPath.has_value());
    // The file name carries the new id, and the file itself must be there.
    EXPECT_NE(renamed->artPath->find(newAlbum), std::string::npos) << *renamed->artPath;
    EXPECT_TRUE(std::filesystem::exists(*renamed->artPath));

    // Without a cover the token stays; an unknown album gets no cover, yet the token rises.
    edit.albumName = "Again";
    await(modelRoads->runner.saveAlbumEdit(newAlbum, edit, std::nullopt));
    EXPECT_EQ(model->artworkToken(), 1);
    // An empty string still counts as a given cover, unlike nullopt in the save before, so the
    // token goes up although nothing can be stored.
    await(modelRoads->runner.saveAlbumEdit("no such album", edit, std::string()));
    EXPECT_EQ(model->artworkToken(), 2);
    // One signal for each of the two saves that passed a cover.
    EXPECT_EQ(artwork.count(), 2);
}

TEST_F(LibraryModelEdits, FoundAlbumArtIsStoredOnlyWhenItIsAPicture) {
    const std::string album = track("One").albumId;
    const int64_t token = model->reloadToken();
    await(modelRoads->runner.findAlbumArt(album, "Ann", "Alb")); // no lookup wired yet: nothing happens

    std::vector<std::string> asked;
    std::optional<std::string> answer;
    // Stands in for the lookup on the network. It notes what it was asked for and returns whatever
    // answer holds at the time, so the test can change the result between calls.
    modelRoads->runner.albumArtFetch = [&](std::string artist,
                               std::string name) -> QCoro::Task<std::optional<std::string>> {
        asked.push_back(artist + "/" + name);
        co_return answer;
    };
    // First no result at all, then an SVG, which is markup and not one of the pictures that are
    // stored.
    for (const auto& nothing : {std::optional<std::string>(),
                                std::optional<std::string>("<svg xmlns=\"http://www.w3.org/2000/"
                                                           "svg\" width=\"4\" height=\"4\"/>")}) {
        answer = nothing;
        await(modelRoads->runner.findAlbumArt(album, "Ann", "Alb"));
    }
    // Both lookups really ran, so the unchanged tokens mean that the answers were turned down, not
    // that nobody asked.
    EXPECT_EQ(asked.size(), 2u);
    EXPECT_EQ(model->reloadToken(), token) << "nothing found, nothing written or reloaded";
    EXPECT_EQ(model->artworkToken(), 0);

    QImage image(6, 6, QImage::Format_RGB32);
    image.fill(Qt::blue);
    QByteArray webp;
    QBuffer buffer(&webp);
    buffer.open(QIODevice::WriteOnly);
    // Asserted because WebP support depends on a Qt image plugin; without it the test would hand
    // over empty bytes.
    ASSERT_TRUE(image.save(&buffer, "WEBP"));
    answer = webp.toStdString();
    await(modelRoads->runner.findAlbumArt(album, "Ann", "Alb"));
    EXPECT_EQ(model->artworkToken(), 1);
    EXPECT_EQ(model->reloadToken(), token + 1);
    const auto art = track("One").albumArtPath;
    ASSERT_TRUE(art.has_value());
    EXPECT_EQ(std::filesystem::path(*art).extension(), ".png") << "WebP is stored as PNG";
}

TEST_F(LibraryModelEdits, LyricsOperationsStoreSecondsAndRaiseTheChange) {
    const std::string song = track("One").id;
    // Ends in 999 milliseconds on purpose: cutting to seconds gives 1700000123, rounding would
    // give ...124.
    now = 1700000123999;
    await(modelRoads->runner.chooseLyrics(
        song, LRCLIBRecord{9, "One", "Ann", "Alb", 0.3, false, "plain", "[00:00.10]timed"}));
    auto stored = await(modelRoads->runner.storedLyrics(song));
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->checkedAt, 1700000123) << "whole seconds, not milliseconds";
    EXPECT_EQ(stored->source, LyricsSource::User);
    EXPECT_EQ(stored->lrclibId, 9);
    // The change holds the song and a running count, so a second change to the same song still
    // differs from the first.
    EXPECT_EQ(model->lyricsChange(), (LyricsChange{song, 1}));
    EXPECT_EQ(model->lyricsChangeForView().value("count").toLongLong(), 1);

    // Possible as long as the file's tag lacks the chosen text; once it has been saved the same
    // question is answered with no.
    EXPECT_TRUE(await(modelRoads->runner.canSaveLyricsToFile(song)));
    await(modelRoads->runner.saveLyricsToFile(song));
    EXPECT_EQ(model->lyricsChange(), (LyricsChange{song, 2}));
    // The runner wrote the pending tags: the song's file was handed to the tag writer.
    const auto writes = tagWriter.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].path, track("One").filePath);
    EXPECT_FALSE(await(modelRoads->runner.canSaveLyricsToFile(song))) << "the tag now holds the text";

    now = 1700000200500;
    await(modelRoads->runner.removeLyrics(song));
    stored = await(modelRoads->runner.storedLyrics(song));
    ASSERT_TRUE(stored.has_value());
    // Removal leaves a record with the status "none" and its own time of checking, so there is
    // still something to read back.
    EXPECT_EQ(stored->status, "none");
    EXPECT_EQ(stored->checkedAt, 1700000200);
    EXPECT_EQ(model->lyricsChange(), (LyricsChange{song, 3}));
}

TEST_F(LibraryModelEdits, CountersRiseAndReadsAnswerEmptyWhenTheLibraryCannotOpen) {
    // A library path below a plain file: no writer or reader can ever open it.
    const auto blocker = home.path() / "blocker";
    // A path below a plain file cannot be opened by anyone, whereas missing permissions would not
    // stop a test that runs as root.
    std::ofstream(blocker) << "x";
    test::LibraryRoads brokenRoads((blocker / "vorrata.db").string(), tagWriter, trash,
                        [] { return int64_t{1700000000000}; });
    LibraryModel& broken = brokenRoads.library;
    LogCapture capture;
    await(brokenRoads.runner.saveAlbumEdit("a", AlbumMetadataEdit{}, pngBytes()));
    // The returned optional carries the failure, so a value here means that the save did not work.
    EXPECT_TRUE(await(brokenRoads.runner.saveTrackEdit("s", MetadataEdit{}, pngBytes())).has_value());
    EXPECT_TRUE(await(brokenRoads.runner.saveTrackEdit("s", MetadataEdit{}, std::nullopt)).has_value())
        << "a failed save says so";
    // The album save and the first track save passed a cover; the last one passed none and does
    // not count.
    EXPECT_EQ(broken.artworkToken(), 2);
    await(brokenRoads.runner.chooseLyrics("s", LRCLIBRecord{}));
    await(brokenRoads.runner.removeLyrics("s"));
    EXPECT_EQ(broken.lyricsChange(), (LyricsChange{"s", 2}));
    // Three saves and two lyrics operations make five.
    EXPECT_EQ(broken.reloadToken(), 5) << "every runner reloads, whatever happened";
    EXPECT_TRUE(broken.loadError().has_value());
    EXPECT_TRUE(capture.contains("[LibraryModel] metadata edit failed: "));

    // The number of log lines so far; the two reads that follow must add none, while the two
    // edit-field reads after them each log the reason.
    const auto lines = capture.lines().size();
    EXPECT_EQ(await(brokenRoads.runner.storedLyrics("s")), std::nullopt);
    EXPECT_FALSE(await(brokenRoads.runner.canSaveLyricsToFile("s")));
    EXPECT_EQ(capture.lines().size(), lines) << "these two reads fail silently";
    EXPECT_EQ(await(brokenRoads.runner.editFields("s")), std::nullopt);
    EXPECT_TRUE(
        capture.contains("[LibraryModel] reading edit fields failed: The library is not open."));
    EXPECT_EQ(await(brokenRoads.runner.albumEditFields("a")), std::nullopt);
    EXPECT_TRUE(capture.contains(
        "[LibraryModel] reading album edit fields failed: The library is not open."));
}

TEST_F(LibraryModelEdits, WishlistChangesLocallyFirst) {
    const SongSearchResult wish{"Wish", "Someone", std::nullopt, std::nullopt, "u", std::nullopt};
    // No hook for adding is set yet, so the request fails and nothing is listed.
    EXPECT_EQ(await(modelRoads->wishlist.addToWishlist(wish)).kind, WishlistAddOutcome::Kind::Failed);

    const WishlistItem item{"w1", "catalog", "Wish", "Someone", std::nullopt, std::nullopt, 5, 0};
    // The item is captured by value and lives in the stored hook, where the coroutine can still
    // reach it. It returns the same item each time, which is how the test produces a duplicate.
    modelRoads->wishlist.onAddWishlist = [item](SongSearchResult) -> QCoro::Task<WishlistAddOutcome> {
        co_return WishlistAddOutcome{WishlistAddOutcome::Kind::Added, item};
    };
    EXPECT_EQ(await(modelRoads->wishlist.addToWishlist(wish)).kind, WishlistAddOutcome::Kind::Added);
    EXPECT_EQ(await(modelRoads->wishlist.addToWishlist(wish)).kind, WishlistAddOutcome::Kind::Added);
    EXPECT_EQ(model->wishlist(), std::vector<WishlistItem>{item}) << "listed once";

    std::vector<std::string> removed;
    modelRoads->wishlist.onRemoveWishlist = [&removed](std::string id) -> QCoro::Task<> {
        removed.push_back(id);
        co_return;
    };
    // This call is not awaited. The list is empty as soon as it returns, while the hook may run
    // later, so the test then turns the event loop until the id has arrived.
    modelRoads->wishlist.removeFromWishlist("w1");
    EXPECT_TRUE(model->wishlist().empty());
    EXPECT_TRUE(test::runUntil([&] { return !removed.empty(); }));
    EXPECT_EQ(removed, std::vector<std::string>{"w1"});
}

} // namespace
} // namespace vorrata

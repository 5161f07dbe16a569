// The library and its edit chain on a disk that fills up. These cases run only under
// tests/support/small-disk, which puts the test's home on a 6 MB file system of its own; the disk
// is filled with a plain file, as any other program would fill it, and freed by removing that
// file.

#include "LibraryModelTestSupport.h"

#include "database/DatabaseOwner.h"
#include "database/EditLogStore.h"
#include "database/LocalEdits.h"
#include "database/SettingsStore.h"
#include "database/UnsavedEditJournal.h"
#include "lib/sqlite/Transaction.h"
#include "support/SmallDisk.h"
#include "ui/browse/SongListModel.h"
#include "ui/playlists/PlaylistPageModel.h"
#include "ui/shell/SettingsModel.h"

#include <QSignalSpy>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::await;
using test::runUntil;

// The first column of every row, as text.
std::vector<std::string> column(const std::string& sql) {
    DesktopLibraryWriter writer;
    return writer.read([&](ReadTransaction& tx) {
        std::vector<std::string> values;
        auto statement = tx.prepare(sql);
        while (statement.step()) {
            values.push_back(statement.row().get<std::string>(statement.columnName(0)));
        }
        return values;
    });
}

class SmallDiskEdits : public test::LibraryModelTest {
protected:
    void SetUp() override {
        if (!test::SmallDisk::available()) {
            GTEST_SKIP() << "needs the small disk of tests/support/small-disk";
        }
        test::song(music, "a", "One", "Ann", "Alb", "2001");
        test::song(music, "b", "Two", "Ann", "Alb", "2001");
        test::scanInto(music);
        roads = makeLibrary();
        await(roads->library.reload());
        ASSERT_EQ(roads->library.tracks().size(), 2u);
        for (const Track& track : roads->library.tracks()) {
            (track.title == "One" ? one : two) = track.id;
        }
    }
    void TearDown() override { freeSpace(); }

    void fillDisk() { ASSERT_TRUE(test::SmallDisk::fill(filler())); }
    void freeSpace() { test::SmallDisk::free(filler()); }
    std::filesystem::path filler() const { return home.path() / "filler"; }

    bool shownAsFavorite(const std::string& id) const {
        return roads->library.favoriteIds().contains(id);
    }
    bool playlistShown(const std::string& id, const std::string& name) const {
        const auto& lists = roads->library.playlists();
        return std::any_of(lists.begin(), lists.end(),
                           [&](const Playlist& p) { return p.id == id && p.name == name; });
    }

    std::unique_ptr<test::LibraryRoads> roads;
    std::string one;
    std::string two;
};

TEST_F(SmallDiskEdits, AFavouriteAndAPlaylistMadeOnAFullDiskAreStoredOnceThereIsSpace) {
    LibraryEditChain& edits = roads->edits;
    // Tried again at once on every turn of the event loop: the test waits for what it needs.
    edits.setRetryInterval(0);
    QSignalSpy notices(&edits, &LibraryEditChain::noSpaceNoticeChanged);
    fillDisk();

    await(edits.setFavorite(one));
    const auto created = await(edits.createPlaylist("Made on a full disk"));
    ASSERT_TRUE(created.has_value()) << "the new playlist is shown as made";
    EXPECT_EQ(edits.unsavedCount(), 2u) << "nothing could be stored";
    EXPECT_TRUE(edits.showsNoSpaceNotice());
    EXPECT_EQ(notices.count(), 1);

    // The window goes on showing both, through any reading of the library.
    await(roads->library.reload());
    EXPECT_TRUE(shownAsFavorite(one));
    EXPECT_TRUE(playlistShown(*created, "Made on a full disk"));

    // Read once, the notice stays away for the rest of this full disk.
    edits.dismissNoSpaceNotice();
    await(edits.setFavorite(two));
    EXPECT_FALSE(edits.showsNoSpaceNotice());
    EXPECT_EQ(notices.count(), 2);
    EXPECT_EQ(edits.unsavedCount(), 3u);
    EXPECT_TRUE(shownAsFavorite(one) && shownAsFavorite(two));

    freeSpace();
    ASSERT_TRUE(runUntil([&] { return edits.unsavedCount() == 0; }))
        << "the timer stores the waiting edits";
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1 ORDER BY title"),
              (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(column("SELECT name FROM playlists WHERE id = '" + *created + "'"),
              (std::vector<std::string>{"Made on a full disk"}));
    // In the order they were made.
    EXPECT_EQ(column("SELECT key FROM library_edits WHERE deviceId = 'mac' AND key NOT LIKE "
                     "'auto:%' ORDER BY rowid"),
              (std::vector<std::string>{"fav:" + one, "state:" + *created, "fav:" + two}));
    ASSERT_TRUE(runUntil([&] { return playlistShown(*created, "Made on a full disk"); }));
    EXPECT_TRUE(shownAsFavorite(one) && shownAsFavorite(two));
}

TEST_F(SmallDiskEdits, WaitingEditsAreJudgedInTheirOrderByTheUsualRules) {
    fillDisk();
    // On, off and on again while the disk is full.
    for (const bool on : {true, false, true}) {
        now += 10;
        await(roads->edits.applyEdits({{LibraryEdit::Favorite{one, on}}}));
    }
    ASSERT_EQ(roads->edits.unsavedCount(), 3u);
    freeSpace();
    // Meanwhile a phone's unfavourite, stamped after all three, reaches the file first.
    LibraryEdit phone = stampLocalEdits({{LibraryEdit::Favorite{one, false}}}, now + 5000)[0];
    phone.deviceId = "phone-1";
    {
        DatabaseOwner owner(LibraryPaths::databaseFile());
        ASSERT_EQ(owner.store<EditLogStore>().applyEdits({phone}, now).size(), 1u);
    }
    await(roads->edits.saveUnsaved());
    EXPECT_EQ(roads->edits.unsavedCount(), 0u);
    // Each of this computer's edits is judged as the merge judges it when it comes in time: the
    // person's latest word at this computer goes after what the file holds of the song, in the
    // order the edits were made.
    EXPECT_EQ(column("SELECT deviceId || ' ' || (instr(body, '\"on\":true') > 0) FROM "
                     "library_edits WHERE key = 'fav:" + one + "' ORDER BY rowid"),
              (std::vector<std::string>{"phone-1 0", "mac 1", "mac 0", "mac 1"}));
    EXPECT_EQ(column("SELECT CAST(isFavorite AS TEXT) FROM songs WHERE id = '" + one + "'"),
              (std::vector<std::string>{"1"}));
    EXPECT_TRUE(shownAsFavorite(one));
}

TEST_F(SmallDiskEdits, ALibraryOpenedOnAFullDiskShowsWithItsSettingsAndOnlyWritesWait) {
    {
        DatabaseOwner owner(LibraryPaths::databaseFile());
        auto settings = owner.store<SettingsStore>();
        settings.setSetting("accent_color", "aqua");
        settings.setSetting("neon_glow", "0");
    }
    // The program ends, the disk fills up, the program starts again.
    roads.reset();
    fillDisk();
    roads = makeLibrary();
    roads->edits.setRetryInterval(0);
    await(roads->library.reload());
    EXPECT_EQ(roads->library.loadError(), std::nullopt);
    EXPECT_EQ(roads->library.tracks().size(), 2u);
    LibraryRefresh refresh({});
    SettingsModel settings(
        SettingsBackend::forLibrary(std::make_shared<DatabaseOwner>(LibraryPaths::databaseFile())),
        refresh);
    await(settings.load());
    EXPECT_EQ(settings.accent(), QStringLiteral("aqua"));
    EXPECT_FALSE(settings.neonGlow());
    const auto songs = await(roads->library.playlistSongs("auto_recently_added"));
    EXPECT_EQ(songs.size(), 2u) << "queries read the library too";

    await(roads->edits.setFavorite(one));
    EXPECT_EQ(roads->edits.unsavedCount(), 1u);
    EXPECT_TRUE(roads->edits.showsNoSpaceNotice());
    EXPECT_TRUE(shownAsFavorite(one));

    freeSpace();
    ASSERT_TRUE(runUntil([&] { return roads->edits.unsavedCount() == 0; }));
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1"),
              (std::vector<std::string>{"One"}));
    // The library reads as usual again: a change stored now shows at the next reload.
    {
        DatabaseOwner owner(LibraryPaths::databaseFile());
        ASSERT_EQ(owner.store<EditLogStore>()
                      .applyEdits(stampLocalEdits({{LibraryEdit::Favorite{two, true}}}, now), now)
                      .size(),
                  1u);
    }
    await(roads->library.reload());
    EXPECT_TRUE(shownAsFavorite(one) && shownAsFavorite(two));
}

TEST_F(SmallDiskEdits, EditsStillWaitingAtAQuitOnAFullDiskAreStoredAtTheNextStart) {
    fillDisk();
    // On, off and on again while the disk is full, and a new playlist.
    for (const bool on : {true, false, true}) {
        now += 10;
        await(roads->edits.applyEdits({{LibraryEdit::Favorite{one, on}}}));
    }
    const auto created = await(roads->edits.createPlaylist("Made on a full disk"));
    ASSERT_TRUE(created.has_value());
    ASSERT_EQ(roads->edits.unsavedCount(), 4u);
    EXPECT_EQ(roads->edits.unkeptCount(), 0u) << "the journal holds them";
    const UnsavedEditJournal journal(LibraryPaths::databaseFile());
    ASSERT_TRUE(std::filesystem::exists(journal.path()));

    // The program quits with the disk still full; the journal is all that holds the edits.
    roads.reset();
    EXPECT_TRUE(column("SELECT title FROM songs WHERE isFavorite = 1").empty());
    freeSpace();
    // Meanwhile a phone's unfavourite, stamped after all of them, reaches the file first.
    LibraryEdit phone = stampLocalEdits({{LibraryEdit::Favorite{one, false}}}, now + 5000)[0];
    phone.deviceId = "phone-1";
    {
        DatabaseOwner owner(LibraryPaths::databaseFile());
        ASSERT_EQ(owner.store<EditLogStore>().applyEdits({phone}, now).size(), 1u);
    }

    // The next start stores them before anything of its own, judged as they would have been.
    roads = makeLibrary();
    await(roads->library.reload());
    ASSERT_TRUE(runUntil([&] { return !std::filesystem::exists(journal.path()); }))
        << "the journal goes once the library holds its edits";
    await(roads->edits.setFavorite(two));
    EXPECT_EQ(column("SELECT deviceId || ' ' || (instr(body, '\"on\":true') > 0) FROM "
                     "library_edits WHERE key = 'fav:" + one + "' ORDER BY rowid"),
              (std::vector<std::string>{"phone-1 0", "mac 1", "mac 0", "mac 1"}));
    EXPECT_EQ(column("SELECT key FROM library_edits WHERE deviceId = 'mac' AND key NOT LIKE "
                     "'auto:%' AND key NOT LIKE 'fav:" + one + "' ORDER BY rowid"),
              (std::vector<std::string>{"state:" + *created, "fav:" + two}));
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1 ORDER BY title"),
              (std::vector<std::string>{"One", "Two"}));
    EXPECT_EQ(column("SELECT name FROM playlists WHERE id = '" + *created + "'"),
              (std::vector<std::string>{"Made on a full disk"}));
    ASSERT_TRUE(runUntil([&] { return playlistShown(*created, "Made on a full disk"); }));
    EXPECT_TRUE(shownAsFavorite(one) && shownAsFavorite(two));

    // A second start finds nothing left to store: nothing is stored twice.
    roads.reset();
    roads = makeLibrary();
    await(roads->edits.saveUnsaved());
    EXPECT_EQ(column("SELECT CAST(COUNT(*) AS TEXT) FROM library_edits WHERE deviceId = 'mac' "
                     "AND key NOT LIKE 'auto:%'"),
              (std::vector<std::string>{"5"}));
}

TEST_F(SmallDiskEdits, AStartOnAStillFullDiskShowsTheKeptEditsUntilThereIsRoom) {
    fillDisk();
    await(roads->edits.setFavorite(one));
    roads.reset();
    roads = makeLibrary();
    roads->edits.setRetryInterval(0);
    await(roads->library.reload());
    ASSERT_TRUE(runUntil([&] { return roads->edits.unsavedCount() == 1; }));
    EXPECT_TRUE(roads->edits.showsNoSpaceNotice());
    await(roads->library.reload());
    EXPECT_TRUE(shownAsFavorite(one)) << "shown as made, as before the quit";

    freeSpace();
    ASSERT_TRUE(runUntil([&] { return roads->edits.unsavedCount() == 0; }));
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1"),
              (std::vector<std::string>{"One"}));
    EXPECT_FALSE(std::filesystem::exists(UnsavedEditJournal(LibraryPaths::databaseFile()).path()));
}

TEST_F(SmallDiskEdits, WithoutRoomEvenForTheJournalTheEditsCountAsUnkeptUntilThereIsRoom) {
    // The reserve was taken by something else before the disk filled up.
    const UnsavedEditJournal journal(LibraryPaths::databaseFile());
    ASSERT_TRUE(runUntil([&] { return std::filesystem::exists(journal.reservePath()); }))
        << "the chain holds room for its journal from its start";
    std::filesystem::remove(journal.reservePath());
    fillDisk();
    await(roads->edits.setFavorite(one));
    await(roads->edits.setFavorite(two));
    EXPECT_EQ(roads->edits.unsavedCount(), 2u);
    EXPECT_EQ(roads->edits.unkeptCount(), 2u);
    EXPECT_EQ(await(roads->edits.keepForQuit()), 2u);
    EXPECT_FALSE(std::filesystem::exists(journal.path()));

    freeSpace();
    EXPECT_EQ(await(roads->edits.keepForQuit()), 0u);
    EXPECT_EQ(roads->edits.unkeptCount(), 0u);
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1 ORDER BY title"),
              (std::vector<std::string>{"One", "Two"}));
    EXPECT_TRUE(std::filesystem::exists(journal.reservePath())) << "the reserve is made again";
}

TEST_F(SmallDiskEdits, EditsStillWaitingAtQuitAreStoredThen) {
    fillDisk();
    await(roads->edits.setFavorite(one));
    ASSERT_EQ(roads->edits.unsavedCount(), 1u);
    freeSpace();
    roads.reset();
    EXPECT_EQ(column("SELECT title FROM songs WHERE isFavorite = 1"),
              (std::vector<std::string>{"One"}));
}

// A playlist's edits made while the disk is full show as the person made them, on its page and
// in its song count, until the file takes them, in that order: two songs added in their places
// and marked as not saved yet (the second added twice, which adds nothing), a removal, a reorder
// and a rename; a reading of the library meanwhile keeps them.
TEST_F(SmallDiskEdits, APlaylistsEditsOnAFullDiskShowAsMadeUntilTheyAreStored) {
    test::song(music, "c", "Three", "Ann", "Alb", "2001");
    test::song(music, "d", "Four", "Ann", "Alb", "2001");
    test::scanInto(music);
    LibraryModel& library = roads->library;
    LibraryEditChain& edits = roads->edits;
    await(library.reload());
    std::map<std::string, std::string> ids;
    for (const Track& track : library.tracks()) {
        ids[track.title] = track.id;
    }
    const std::optional<std::string> created = await(edits.createPlaylist("Road"));
    ASSERT_TRUE(created.has_value());
    const std::string road = *created;
    await(edits.addToPlaylist(ids["One"], road));
    await(edits.addToPlaylist(ids["Two"], road));
    PlaylistPageModel page;
    page.setLibrary(&library);
    page.setEdits(&edits);
    page.setPlaylistId(QString::fromStdString(road));
    // The page's titles, each with " *" where its row is marked as not saved yet.
    const auto shown = [&] {
        std::vector<std::string> rows;
        SongListModel& list = *page.songs();
        for (int row = 0; row < list.rowCount(); ++row) {
            const QModelIndex at = list.index(row);
            rows.push_back(list.data(at, SongListModel::TitleRole).toString().toStdString() +
                           (list.data(at, SongListModel::UnsavedRole).toBool() ? " *" : ""));
        }
        return rows;
    };
    const auto count = [&] {
        for (const Playlist& playlist : library.playlists()) {
            if (playlist.id == road) {
                return playlist.trackCount;
            }
        }
        return int64_t{-1};
    };
    using Rows = std::vector<std::string>;
    ASSERT_TRUE(runUntil([&] { return shown() == Rows{"One", "Two"}; }));
    fillDisk();

    await(edits.addToPlaylist(ids["Three"], road));
    await(edits.addToPlaylist(ids["Four"], road));
    EXPECT_EQ(edits.unsavedCount(), 2u);
    await(edits.addToPlaylist(ids["Four"], road));
    EXPECT_EQ(edits.unsavedCount(), 2u) << "a song added again while it waits adds nothing";
    EXPECT_TRUE(runUntil([&] {
        return shown() == Rows{"One", "Two", "Three *", "Four *"};
    })) << testing::PrintToString(shown());
    EXPECT_EQ(count(), 4);
    EXPECT_TRUE(page.subtitle().startsWith(u"4 tracks")) << page.subtitle().toStdString();

    await(edits.removeFromPlaylist(ids["One"], road));
    EXPECT_TRUE(runUntil([&] {
        return shown() == Rows{"Two", "Three *", "Four *"};
    })) << testing::PrintToString(shown());
    EXPECT_EQ(count(), 3);
    page.applyReorder({ids["Four"], ids["Two"], ids["Three"]});
    await(edits.renamePlaylist(road, "Road Trip"));
    await(library.reload());
    EXPECT_TRUE(runUntil([&] {
        return shown() == Rows{"Four *", "Two", "Three *"};
    })) << testing::PrintToString(shown());
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(playlistShown(road, "Road Trip"));
    EXPECT_EQ(edits.unsavedCount(), 5u);

    freeSpace();
    await(edits.saveUnsaved());
    EXPECT_EQ(edits.unsavedCount(), 0u);
    EXPECT_EQ(column("SELECT s.title FROM playlist_songs ps JOIN songs s ON s.id = ps.songId "
                     "WHERE ps.playlistId = '" +
                     road + "' ORDER BY ps.position"),
              (Rows{"Four", "Two", "Three"}));
    EXPECT_TRUE(runUntil([&] {
        return shown() == Rows{"Four", "Two", "Three"};
    })) << "stored, nothing is marked: "
        << testing::PrintToString(shown());
    EXPECT_EQ(count(), 3);
    EXPECT_TRUE(playlistShown(road, "Road Trip"));
}

} // namespace
} // namespace vorrata

/*
 * Checks the model behind an album's page in three ways: AlbumPage functions on hand-built
 * records, the page fed by reads that a test holds back and releases in a chosen order, and the
 * page on a scanned library. A page gets its collaborators first, then an album by value or by id;
 * setting the album starts a read, whose result or failure decides the state, subtitle and list.
 * The gated tests release reads through finish and fail, which also run the event loop, so
 * expectations can follow at once. Library tests wait with runUntil instead.
 */
#include "ui/albums/AlbumDetailModel.h"

#include "../shell/LibraryModelTestSupport.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/shell/RemovalModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/WindowContext.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <map>

namespace vorrata {
namespace {

using test::await;
using test::runUntil;

std::vector<std::string> idsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

Track song(std::string id) {
    Track track{};
    track.id = std::move(id);
    track.title = "T" + track.id;
    return track;
}

// Reads that end when the test opens their gate, by read number; each records its album id.
class Reads {
public:
    // The coroutine comes back to this object's members after its gate opens, so a Reads object
    // must outlive the reads it handed out.
    AlbumDetailModel::Read read() {
        return [this](std::string albumId) -> QCoro::Task<std::vector<Track>> {
            auto gate = std::make_shared<QFutureInterface<void>>();
            gate->reportStarted();
            // Taken before the push, so it is this read's index in mGates and mAlbums alike, and
            // it stays the same however many reads start later. The first read is 0, the next 1.
            const size_t number = mGates.size();
            mGates.push_back(gate);
            mAlbums.push_back(albumId);
            auto opened = gate->future();
            // Suspends until finish or fail marks the gate finished and the event loop delivers
            // that. The lines before it ran during the call itself, which lets started and album
            // answer at once.
            co_await opened;
            // Counted before the throw, so a failed read counts as ended too.
            ++mEnded;
            if (mFailures.count(number) > 0) {
                throw std::runtime_error(mFailures[number]);
            }
            co_return mResults[number];
        };
    }
    // Stores the result before the gate opens, since the resumed coroutine looks it up at once.
    // Running the events here lets the read continue inside this call, so a test can check the
    // page on its next line. A number that was never started makes at throw.
    void finish(size_t number, std::vector<Track> result) {
        mResults[number] = std::move(result);
        mGates.at(number)->reportFinished();
        QCoreApplication::processEvents();
    }
    void fail(size_t number, std::string message) {
        mFailures[number] = std::move(message);
        mGates.at(number)->reportFinished();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] size_t started() const { return mGates.size(); }
    /** How many reads went on past their gate to hand back a result or a failure. */
    [[nodiscard]] size_t ended() const { return mEnded; }
    [[nodiscard]] const std::string& album(size_t number) const { return mAlbums.at(number); }

private:
    std::vector<std::shared_ptr<QFutureInterface<void>>> mGates;
    std::vector<std::string> mAlbums;
    std::map<size_t, std::vector<Track>> mResults;
    std::map<size_t, std::string> mFailures;
    size_t mEnded = 0;
};

// The trackCount is the count stored with the album, kept apart from the songs a read delivers, so
// that tests can make the two differ.
Album record(std::string id, std::optional<int64_t> year, int64_t trackCount,
             std::string artist = "Ann") {
    return Album{std::move(id), "Alb", std::move(artist), "ar", year, trackCount, std::nullopt};
}

// While loading or failed, the subtitle uses the stored count; once ready, it uses the number of
// loaded songs, even zero. So a record with 5 stored tracks and one loaded song reads "2019, 1
// track". A year of 0 is still a year and is printed, unlike an absent one.
TEST(AlbumPageTest, SubtitlesCountTheLoadedSongsOnceReady) {
    const auto loading = QueryState<std::vector<Track>>::loading();
    const auto failed = QueryState<std::vector<Track>>::failed("x");
    const auto one = QueryState<std::vector<Track>>::ready({song("a")});
    const auto none = QueryState<std::vector<Track>>::ready({});
    static const struct {
        std::optional<int64_t> year;
        int64_t stored;
        const QueryState<std::vector<Track>>* state;
        const char* text;
    } rows[] = {
        {std::nullopt, 12, &loading, "12 tracks"}, {std::nullopt, 12, &failed, "12 tracks"},
        {2019, 5, &one, "2019, 1 track"},          {std::nullopt, 3, &none, "0 tracks"},
        {2019, 1, &loading, "2019, 1 track"},      {0, 2, &loading, "0, 2 tracks"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(AlbumPage::subtitle(record("x", row.year, row.stored), *row.state), row.text)
            << row.text;
    }
}

TEST(AlbumPageTest, OnlyTheNewestAlbumsReadIsStoredAndOldRowsStayUntilItLands) {
    Reads reads;
    AlbumDetailModel page;
    page.useRead(reads.read());
    page.setAlbumValue(record("a1", std::nullopt, 12));
    ASSERT_EQ(reads.started(), 1u);
    EXPECT_EQ(page.stateName(), "loading");
    EXPECT_EQ(page.subtitle(), QStringLiteral("12 tracks"));
    EXPECT_FALSE(page.canPlay());

    // Another album while a1's read runs: a1's late result never shows on a2's page.
    page.setAlbumValue(record("a2", 2019, 4));
    ASSERT_EQ(reads.started(), 2u);
    EXPECT_EQ(reads.album(1), "a2");
    // The newer read ends first, then the older one with two songs. The page still holds b1 alone,
    // so what counts is which album was set last, not which read ended last.
    reads.finish(1, {song("b1")});
    reads.finish(0, {song("a1x"), song("a1y")});
    EXPECT_EQ(idsOf(page.tracks().value), std::vector<std::string>{"b1"});
    EXPECT_EQ(page.subtitle(), QStringLiteral("2019, 1 track"));
    EXPECT_EQ(page.list()->count(), 1);
    EXPECT_TRUE(page.canPlay());

    // A failure shows its text after the page's prefix; the header keeps the record.
    page.setAlbumValue(record("a3", std::nullopt, 7));
    reads.fail(2, "disk on fire");
    EXPECT_EQ(page.stateName(), "failed");
    EXPECT_EQ(page.failureText(),
              QStringLiteral("Could not read this album's tracks. disk on fire"));
    EXPECT_EQ(page.subtitle(), QStringLiteral("7 tracks"));
    EXPECT_FALSE(page.canPlay());
}

TEST(AlbumPageTest, APageClosedDuringItsReadReceivesNothing) {
    Reads reads;
    auto page = std::make_unique<AlbumDetailModel>();
    page->useRead(reads.read());
    page->setAlbumValue(record("a1", std::nullopt, 1));
    ASSERT_EQ(reads.started(), 1u) << "the page closes while its read runs";
    EXPECT_EQ(reads.album(0), "a1");
    page.reset();
    reads.finish(0, {song("late")});
    // The read's late end reached no page (the address sanitizer would report it).
    EXPECT_EQ(reads.ended(), 1u) << "the read went on to hand back its result";
}

// movedTo looks for the songs the page was showing in the library's present tracks and answers
// with the album that holds them now. It gives nothing when the old album is still listed, when
// none of the shown songs is left, or when their new album id isn't among the albums.
TEST(AlbumPageTest, AnAlbumThatLeftTheLibraryIsFoundWhereItsSongsWent) {
    const Album old = record("old", 2019, 2);
    const Album renamed = record("new", 2019, 2);
    const Album other = record("other", 2001, 1);
    const auto on = [](std::string id, std::string albumId) {
        Track track = song(std::move(id));
        track.albumId = std::move(albumId);
        return track;
    };
    const std::vector<Track> shown{on("a", "old"), on("b", "old")};
    // In the second row song a is gone and b alone leads to the new album, so a missing first song
    // must not end the search. In the third row a has moved but the old album still exists, and
    // that settles it: there is nothing to follow.
    static const struct {
        const char* name;
        std::vector<Album> albums;
        std::vector<Track> library;
        std::optional<std::string> found;
    } rows[] = {
        {"renamed", {renamed, other}, {on("x", "other"), on("a", "new"), on("b", "new")}, "new"},
        {"first song gone, second moved", {renamed}, {on("b", "new")}, "new"},
        {"still there", {old, renamed}, {on("a", "new"), on("b", "old")}, std::nullopt},
        {"removed", {other}, {on("x", "other")}, std::nullopt},
        {"moved to no album known", {other}, {on("a", "lost")}, std::nullopt},
    };
    for (const auto& row : rows) {
        const auto moved = AlbumPage::movedTo("old", shown, row.albums, row.library);
        EXPECT_EQ(moved ? std::optional(moved->id) : std::nullopt, row.found) << row.name;
    }
    EXPECT_EQ(AlbumPage::movedTo("old", {}, {renamed}, {on("a", "new")}), std::nullopt)
        << "nothing shown, nothing to follow";
}

// A library with two scanned albums, three songs in Alb and one in Mix. From here on AlbumPage
// names this fixture in this namespace and hides the one whose subtitle and movedTo the tests
// above call, so those tests have to stay above it.
class AlbumPage : public test::LibraryModelTest {
protected:
    void SetUp() override {
        test::song(music, "c", "Gamma", "Ann", "Alb", "2019");
        test::song(music, "a", "Alpha", "Ann", "Alb", "2019");
        test::song(music, "b", "Beta", "Ann", "Alb", "2019");
        test::song(music, "v", "Vee", "Someone", "Mix");
        test::scanInto(music);
        modelRoads = makeLibrary();
        model = &modelRoads->library;
        await(model->reload());
        // With two albums in the library, the one not called Alb is Mix. The assertion below keeps
        // the test body from running if the scan grouped the songs otherwise.
        for (const Album& album : model->albums()) {
            (album.name == "Alb" ? alb : mix) = album;
        }
        ASSERT_EQ(alb.trackCount, 3);
    }
    // Hands the page pointers to fixture members, which outlive a page declared in a test body.
    // Tests set the album after this, since setting it starts a read.
    void attach(AlbumDetailModel& page) {
        page.setLibrary(model);
        page.setPlayer(&player);
        page.setRemoval(&removal);
        page.setShareLink(&shareLink);
    }

    std::unique_ptr<test::LibraryRoads> modelRoads;
    LibraryModel* model = nullptr;
    Album alb{};
    Album mix{};
    // Declared before player, whose constructor takes it, so it is built first and destroyed last
    // of the two.
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    RemovalModel removal;
    ShareLinkModel shareLink{ShareLookups{}};
};

TEST_F(AlbumPage, PlayAndShuffleQueueTheLoadedSongsWithTheAlbumContext) {
    AlbumDetailModel page;
    attach(page);
    page.setAlbumId(QString::fromStdString(alb.id));
    EXPECT_EQ(page.album().name(), QStringLiteral("Alb"));
    ASSERT_TRUE(runUntil([&] { return page.canPlay(); }));
    EXPECT_EQ(page.subtitle(), QStringLiteral("2019, 3 tracks"));

    // Shuffle is on beforehand so that the check after playAll proves it was switched off.
    player.setShuffleEnabled(true);
    page.playAll();
    EXPECT_FALSE(player.shuffleEnabled());
    EXPECT_EQ(idsOf(player.naturalQueue()), idsOf(page.tracks().value));
    const std::string first = page.tracks().value.front().id;
    ASSERT_TRUE(
        runUntil([&] { return player.currentTrack() && player.currentTrack()->id == first; }));
    EXPECT_EQ(player.activeContext(), PlaybackContext::album(alb.id));

    page.shuffleAll();
    EXPECT_TRUE(player.shuffleEnabled());
    EXPECT_EQ(player.naturalQueue().size(), 3u);
    EXPECT_EQ(player.activeContext(), PlaybackContext::album(alb.id));
}

TEST_F(AlbumPage, RemovalAsksAboutTheRecordsCountAndPlaceholderArtistsAreNotShared) {
    AlbumDetailModel page;
    attach(page);
    Album record = alb;
    record.trackCount = 40; // the record, not the loaded list, is what the dialog counts
    page.setAlbumValue(record);
    ASSERT_TRUE(runUntil([&] { return page.canPlay(); }));
    page.requestRemoval();
    ASSERT_TRUE(removal.pending().has_value());
    EXPECT_EQ(*removal.pending(), (RemoveTarget{RemoveTarget::Kind::Album, alb.id, "Alb", 40}));
    EXPECT_TRUE(page.canShare());
    EXPECT_EQ(page.headerMenuTitles(),
              (QStringList{"Share\u2026", "-", "Remove Album from Library"}));
    page.shareAlbum();
    ASSERT_TRUE(shareLink.pending().has_value());
    EXPECT_EQ(shareLink.pending()->id(), "album:" + alb.id);

    // A lower-case name with spaces around it is still recognised as a placeholder, and an empty
    // artist counts as one too. The menu then loses its divider along with Share.
    for (const char* artist : {"Various Artists", "  unknown artist ", ""}) {
        // Clears the link left by an earlier share, otherwise the last check in the loop would see
        // the old one.
        shareLink.setPending(std::nullopt);
        record.artistName = artist;
        page.setAlbumValue(record);
        EXPECT_FALSE(page.canShare()) << artist;
        EXPECT_EQ(page.headerMenuTitles(), QStringList{"Remove Album from Library"});
        page.shareAlbum();
        EXPECT_FALSE(shareLink.pending().has_value());
    }
}

TEST_F(AlbumPage, UnknownIdsAndAClosedLibraryGiveTheirTexts) {
    AlbumDetailModel stale;
    attach(stale);
    // An id the library doesn't have ends in a ready page with no songs, not in a failure, and
    // playAll on it leaves the queue empty.
    stale.setAlbumId(QStringLiteral("no-such-album"));
    ASSERT_TRUE(runUntil([&] { return stale.stateName() == "ready"; }));
    EXPECT_TRUE(stale.showsEmptyText());
    EXPECT_EQ(stale.emptyText(),
              QStringLiteral("No tracks. The library knows this album but none of its songs."));
    EXPECT_EQ(stale.subtitle(), QStringLiteral("0 tracks"));
    EXPECT_FALSE(stale.canPlay());
    stale.playAll();
    EXPECT_TRUE(player.naturalQueue().empty());

    // This library is built but not reloaded, and the track read from it fails as not open. The
    // album is handed over by value, so the page has a record without looking one up there.
    auto unreadRoads = makeLibrary();

    LibraryModel* unread = &unreadRoads->library;
    AlbumDetailModel closed;
    closed.setLibrary(unread);
    closed.setAlbumValue(alb);
    ASSERT_TRUE(runUntil([&] { return closed.stateName() == "failed"; }));
    EXPECT_EQ(closed.failureText(),
              QStringLiteral("Could not read this album's tracks. The library is not open."));
}

TEST_F(AlbumPage, ARenamedAlbumsOpenPageFollowsItsSongsToTheNewId) {
    WindowLibrary lookups;
    lookups.albumTitle = [this](const std::string& id) -> std::optional<std::string> {
        for (const Album& album : model->albums()) {
            if (album.id == id) {
                return album.name;
            }
        }
        return std::nullopt;
    };
    WindowContext window(lookups);
    window.openAlbum(QString::fromStdString(alb.id));
    ASSERT_EQ(window.path().size(), 1u);
    // Created after openAlbum, so that a signal from opening the album isn't counted.
    QSignalSpy rebuilt(&window, &WindowContext::pathChanged);

    AlbumDetailModel page;
    attach(page);
    page.setNavigator(&window);
    page.setAlbumId(QString::fromStdString(alb.id));
    ASSERT_TRUE(runUntil([&] { return page.canPlay(); }));
    page.list()->handleRowClick(RowClick::Kind::Single, 1);

    const auto stored = await(modelRoads->runner.albumEditFields(alb.id));
    ASSERT_TRUE(stored.has_value());
    AlbumMetadataEdit edit = *stored;
    edit.albumName = "Alb, renamed";
    await(modelRoads->runner.saveAlbumEdit(alb.id, edit, std::nullopt));
    ASSERT_NE(page.album().id(), QString::fromStdString(alb.id)) << "the page followed";
    EXPECT_EQ(page.album().name(), QStringLiteral("Alb, renamed"));
    // The old rows already meet the first two conditions, being ready and three in number; the
    // album id of the first song tells that the new read has landed.
    ASSERT_TRUE(runUntil([&] {
        return page.stateName() == "ready" && page.tracks().value.size() == 3 &&
               page.tracks().value.front().albumId == page.album().id().toStdString();
    }));
    EXPECT_FALSE(page.showsEmptyText());
    EXPECT_EQ(page.subtitle(), QStringLiteral("2019, 3 tracks"));
    EXPECT_EQ(page.list()->selectedCount(), 1) << "the same songs keep their selection";
    page.playAll();
    EXPECT_EQ(player.activeContext(), PlaybackContext::album(page.album().id().toStdString()));
    // The window opens the new id if it builds its pages again, without rebuilding them now.
    EXPECT_EQ(window.path().front().id, page.album().id().toStdString());
    EXPECT_EQ(window.path().front().title, "Alb, renamed");
    EXPECT_EQ(rebuilt.count(), 0);

    // A removed album has nowhere to go: the page stays on its id.
    const std::string renamed = page.album().id().toStdString();
    await(modelRoads->runner.removeFromLibrary([renamed](RemovalStore& removals) {
        return MetadataRunner::removeAlbumStep(removals, renamed, false);
    }));
    ASSERT_TRUE(runUntil([&] { return page.showsEmptyText(); }));
    EXPECT_EQ(page.album().id().toStdString(), renamed);
}

TEST_F(AlbumPage, AReloadReadsAgainAndKeepsTheOldRowsMeanwhile) {
    Reads reads;
    AlbumDetailModel page;
    page.useRead(reads.read());
    // The gated read stays in use although a library is attached after it, as the started count
    // shows. The library is needed here for its reload.
    attach(page);
    page.setAlbumValue(alb);
    ASSERT_EQ(reads.started(), 1u);
    reads.finish(0, {song("x"), song("y")});
    // Rows count from 0, so this selects y, which the second read leaves out. The selection count
    // is still 1 after it.
    page.list()->handleRowClick(RowClick::Kind::Single, 1);

    await(model->reload());
    ASSERT_EQ(reads.started(), 2u);
    EXPECT_EQ(page.stateName(), "ready");
    EXPECT_EQ(page.list()->count(), 2);
    reads.finish(1, {song("x")});
    EXPECT_EQ(page.list()->count(), 1);
    // A reload keeps the selection; another album clears it.
    EXPECT_EQ(page.list()->selectedCount(), 1);
    // The read for this album stays behind its gate, so the selection and its anchor are cleared
    // by the switch itself, not by new rows.
    page.setAlbumValue(mix);
    EXPECT_EQ(page.list()->selectedCount(), 0);
    EXPECT_FALSE(page.list()->selectionAnchor().has_value());
}

// An album whose discs are tagged on one song only: the others, without a disc number, are on
// disc 1 as that song is, so the page lists and plays the album by its track numbers and draws
// no divider, and a song of disc 2 still comes after all of them under its divider.
class AlbumDiscs : public test::LibraryModelTest {};

TEST_F(AlbumDiscs, SongsWithoutADiscNumberShareDiscOneWithTheTaggedSong) {
    const std::filesystem::path folder = makeFolder(music / "Discs");
    const struct {
        const char* title;
        const char* track;
        const char* disc; // empty: no disc number in the file
    } songs[] = {{"Alpha", "1", ""},  {"Beta", "2", "1/1"}, {"Gamma", "3", ""},
                 {"Delta", "4", ""},  {"Epsilon", "5", ""}};
    for (const auto& song : songs) {
        test::AudioSpec audio;
        audio.format("mp3").seconds(0.3).tag("title", song.title).tag("artist", "Ann")
            .tag("album", "Discs").tag("track", song.track);
        if (*song.disc != '\0') {
            audio.tag("disc", song.disc);
        }
        test::makeAudioFile(folder, song.title, audio);
    }
    test::scanInto(music);
    auto roads = makeLibrary();
    LibraryModel& library = roads->library;
    await(library.reload());
    ASSERT_EQ(library.albums().size(), 1u);
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    RemovalModel removal;
    ShareLinkModel shareLink{ShareLookups{}};
    const auto titles = [](const std::vector<Track>& tracks) {
        std::vector<std::string> shown;
        for (const Track& track : tracks) {
            shown.push_back(track.title);
        }
        return shown;
    };
    // This is track order. Title order would put Delta before Gamma, so a list sorted by title
    // would fail here.
    const std::vector<std::string> inOrder{"Alpha", "Beta", "Gamma", "Delta", "Epsilon"};

    // The order of the two passes matters: the second adds Zeta to the folder of the first, and
    // the scan and reload bring the sixth song into the album before its page opens.
    for (const bool secondDisc : {false, true}) {
        SCOPED_TRACE(secondDisc ? "with a song of disc 2" : "one disc");
        if (secondDisc) {
            test::AudioSpec audio;
            audio.format("mp3").seconds(0.3).tag("title", "Zeta").tag("artist", "Ann")
                .tag("album", "Discs").tag("track", "1").tag("disc", "2/2");
            test::makeAudioFile(folder, "Zeta", audio);
            test::scanInto(music);
            await(library.reload());
        }
        AlbumDetailModel page;
        page.setLibrary(&library);
        page.setPlayer(&player);
        page.setRemoval(&removal);
        page.setShareLink(&shareLink);
        page.setAlbumValue(library.albums().front());
        ASSERT_TRUE(runUntil([&] { return page.canPlay(); }));
        std::vector<std::string> expected = inOrder;
        std::vector<int> dividers(inOrder.size(), 0);
        if (secondDisc) {
            expected.push_back("Zeta");
            // The first row of each disc carries the disc's number and the others 0, so Alpha gets
            // 1 and Zeta 2. With one disc there is nothing to divide and the values stay 0. Zeta
            // is track 1, so sorting by track number alone would have moved it up beside Alpha.
            dividers = {1, 0, 0, 0, 0, 2};
        }
        EXPECT_EQ(titles(page.tracks().value), expected);
        const TrackListModel& rows = *page.list()->rows();
        std::vector<int> drawn;
        for (int row = 0; row < rows.rowCount(); ++row) {
            drawn.push_back(rows.data(rows.index(row), TrackListModel::DiscRole).toInt());
        }
        EXPECT_EQ(drawn, dividers);
        // The player is shared by both passes, so the comparison below also shows that playAll
        // replaces the old queue: 6 titles the second time, not 11.
        page.playAll();
        EXPECT_EQ(titles(player.naturalQueue()), expected);
    }
}

} // namespace
} // namespace vorrata

/*
 * Checks the model behind an artist's page: first the ArtistPage functions that sort, count and
 * flatten albums and songs, then the model fed by gated reads, then the model on a scanned
 * library. The page runs two reads per artist, one for albums and one for songs grouped by album,
 * and the two end and fail separately. One flat list of rows lies under the groups, in shown
 * order, and each group carries the row it starts at; shuffling uses a list without repeats.
 */
#include "ui/albums/ArtistDetailModel.h"

#include "../shell/LibraryModelTestSupport.h"
#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/TestEnvironment.h"

#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <gtest/gtest.h>

#include <map>

namespace vorrata {
namespace {

using test::await;
using test::runUntil;

Album album(std::string id, std::optional<int64_t> year) {
    return Album{id, "Name " + id, "Ann", "ar", year, 1, std::nullopt};
}

Track song(std::string id, std::string albumId = "al") {
    Track track{};
    track.id = std::move(id);
    track.title = "T" + track.id;
    track.albumId = std::move(albumId);
    // Made on the first call and shared by the songs built here, because one test plays them and
    // the player needs a file that exists.
    static const std::string file = test::makeAudioFile(test::makeTemporaryFolder("artist-page"),
                                                        "song", test::AudioSpec().seconds(0.5))
                                        .string();
    track.filePath = file;
    track.durationMs = 1000;
    return track;
}

// The album inside says one track whatever the length of ids, so a subtitle of 3 songs can only
// have come from counting the tracks.
AlbumSongs group(std::string id, std::optional<int64_t> year, std::vector<std::string> ids) {
    AlbumSongs songs{album(id, year), {}};
    for (std::string& songId : ids) {
        songs.tracks.push_back(song(std::move(songId), id));
    }
    return songs;
}

std::vector<std::string> albumIds(const std::vector<Album>& albums) {
    std::vector<std::string> ids;
    for (const Album& a : albums) {
        ids.push_back(a.id);
    }
    return ids;
}

std::vector<std::string> trackIds(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// Both directions keep albums of the same year in load order, so newest first isn't oldest first
// turned round: b2000 stands before c2000 in both. Albums without a year go to the end either way,
// n1 before n2.
TEST(ArtistPageTest, YearOrderKeepsLoadOrderAndPutsUndatedLastBothWays) {
    // Load order: newest first, as the library delivers them.
    const std::vector<Album> loaded{album("n1", std::nullopt), album("b2000", 2000),
                                    album("a2010", 2010),      album("c2000", 2000),
                                    album("n2", std::nullopt), album("d1990", 1990)};
    EXPECT_EQ(albumIds(ArtistPage::sortedAlbums(loaded, true)),
              (std::vector<std::string>{"d1990", "b2000", "c2000", "a2010", "n1", "n2"}));
    EXPECT_EQ(albumIds(ArtistPage::sortedAlbums(loaded, false)),
              (std::vector<std::string>{"a2010", "b2000", "c2000", "d1990", "n1", "n2"}));
}

// Until the albums are loaded the line uses the artist's stored count, here 5; afterwards it
// counts the loaded albums, here 2. The song count comes from the artist record in both cases.
TEST(ArtistPageTest, CountsSubtitlesAndTrackOrders) {
    Artist artist{"ar", "Ann", 5, 1, std::nullopt};
    const auto loading = QueryState<std::vector<Album>>::loading();
    const auto two = QueryState<std::vector<Album>>::ready({album("a", 1), album("b", 2)});
    const auto one = QueryState<std::vector<Album>>::ready({album("a", 1)});
    EXPECT_EQ(ArtistPage::countsLine(artist, loading), "5 albums, 1 song");
    EXPECT_EQ(ArtistPage::countsLine(artist, two), "2 albums, 1 song");
    artist.trackCount = 0;
    EXPECT_EQ(ArtistPage::countsLine(artist, one), "1 album, 0 songs");

    EXPECT_EQ(ArtistPage::groupSubtitle(group("g", 2019, {"a", "b", "c"})), "2019 \u00B7 3 songs");
    EXPECT_EQ(ArtistPage::groupSubtitle(group("g", std::nullopt, {"a"})), "1 song");

    // A song on two albums (a compilation) stands twice in the page list, once in allTracks.
    const std::vector<AlbumSongs> groups{group("g1", 2001, {"x", "y", "z", "w"}),
                                         group("g2", 1999, {"p", "x", "q", "r", "s", "t"})};
    // The groups hold 4 and 6 songs. The second x is dropped at its later place, leaving 9, while
    // flatSongs keeps all 10; the second group starts at row 4, after the first group's songs.
    EXPECT_EQ(trackIds(ArtistPage::allTracks(groups)),
              (std::vector<std::string>{"x", "y", "z", "w", "p", "q", "r", "s", "t"}));
    EXPECT_EQ(ArtistPage::flatSongs(groups).size(), 10u);
    EXPECT_EQ(ArtistPage::groupStarts(groups), (std::vector<size_t>{0, 4}));
}

// Reads that end when the test opens their gate.
template <typename T> class Gates {
public:
    std::function<QCoro::Task<T>(std::string)> read() {
        // Ignores the id it is asked for; tests tell reads apart by the order they started in,
        // counted from 0.
        return [this](std::string) -> QCoro::Task<T> {
            auto gate = std::make_shared<QFutureInterface<void>>();
            gate->reportStarted();
            const size_t number = mGates.size();
            mGates.push_back(gate);
            auto opened = gate->future();
            co_await opened;
            if (mFailures.count(number) > 0) {
                throw std::runtime_error(mFailures[number]);
            }
            co_return mResults[number];
        };
    }
    // The result goes in before the gate opens, because the coroutine picks it up on resuming, and
    // the event run lets that happen before this returns.
    void finish(size_t number, T result) {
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

private:
    std::vector<std::shared_ptr<QFutureInterface<void>>> mGates;
    std::map<size_t, T> mResults;
    std::map<size_t, std::string> mFailures;
};

// The gates and the player are declared before the page, so the page is destroyed first and
// doesn't outlive what it was given.
class ArtistDetail : public ::testing::Test {
protected:
    ArtistDetail() {
        page.useReads(albums.read(), songs.read());
        page.setPlayer(&player);
    }
    Gates<std::vector<Album>> albums;
    Gates<std::vector<AlbumSongs>> songs;
    SystemLoopClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};
    ArtistDetailModel page;
};

TEST_F(ArtistDetail, AnotherArtistsLateReadsNeverShowAndOneFailedReadLeavesTheOther) {
    page.setArtistValue(Artist{"ar1", "Ann", 3, 7, std::nullopt});
    EXPECT_EQ(page.countsLine(), QStringLiteral("3 albums, 7 songs"));
    page.setArtistValue(Artist{"ar2", "Bo", 1, 2, std::nullopt});
    ASSERT_EQ(albums.started(), 2u);
    ASSERT_EQ(songs.started(), 2u);
    albums.finish(1, {album("b", 2001)});
    albums.finish(0, {album("a1", 1), album("a2", 2)}); // the first artist's, late
    EXPECT_EQ(albumIds(page.albums().value), std::vector<std::string>{"b"});
    EXPECT_EQ(page.countsLine(), QStringLiteral("1 album, 2 songs"));

    // The second artist's songs fail, then the first artist's arrive late. That success must not
    // replace the failure, and the albums, read separately, stay ready.
    songs.fail(1, "The library is not open.");
    songs.finish(0, {group("a1", 1, {"s"})});
    EXPECT_EQ(page.songsState(), QStringLiteral("failed"));
    EXPECT_EQ(page.songsText(),
              QStringLiteral("Could not read this artist's songs. The library is not open."));
    EXPECT_EQ(page.albumsState(), QStringLiteral("ready"));
    EXPECT_EQ(page.albumsForView().size(), 1);
    EXPECT_FALSE(page.canShuffle());
    EXPECT_EQ(page.list()->count(), 0);
}

TEST_F(ArtistDetail, TheToggleReordersGroupsAndShuffleFollowsLoadOrder) {
    page.setArtistValue(Artist{"ar", "Ann", 2, 10, std::nullopt});
    // Loaded newest first; shown oldest first.
    songs.finish(0, {group("g1", 2001, {"x", "y", "z", "w"}),
                     group("g2", 1999, {"p", "x", "q", "r", "s", "t"})});
    // Year order puts g2 (1999) before g1 (2001), the reverse of loading. g2 has 6 songs, so g1
    // starts at row 6, and its rows 6, 7 and 8 are x, y and z.
    albums.finish(0, {album("g1", 2001), album("g2", 1999)});
    EXPECT_EQ(page.groupsForView().at(0).toMap().value("id"), QStringLiteral("g2"));
    EXPECT_EQ(page.groupsForView().at(1).toMap().value("start"), 6);
    EXPECT_EQ(page.albumsForView().at(0).value<AlbumValue>().id(), QStringLiteral("g2"));
    // A double click on the third row of the second shown group plays the page list from 6 + 2.
    page.list()->handleRowClick(RowClick::Kind::Double, 8);
    ASSERT_TRUE(
        runUntil([&] { return player.currentTrack() && player.currentTrack()->id == "z"; }));
    EXPECT_EQ(player.activeContext(), PlaybackContext::artist("ar"));

    // The new order shows at once, from what is already loaded, with no gate opened.
    page.setOldestFirst(false);
    EXPECT_EQ(page.groupsForView().at(0).toMap().value("id"), QStringLiteral("g1"));
    EXPECT_EQ(page.albumsForView().at(0).value<AlbumValue>().id(), QStringLiteral("g1"));
    EXPECT_EQ(page.list()->tracks().front().id, "x");

    // The queue lists the songs in load order with x once, although the page's rows repeat it;
    // having shuffle on doesn't reorder naturalQueue.
    page.shuffle();
    EXPECT_TRUE(player.shuffleEnabled());
    EXPECT_EQ(trackIds(player.naturalQueue()),
              (std::vector<std::string>{"x", "y", "z", "w", "p", "q", "r", "s", "t"}));
    EXPECT_EQ(player.activeContext(), PlaybackContext::artist("ar"));
}

class ArtistOnALibrary : public test::LibraryModelTest {};

TEST_F(ArtistOnALibrary, AScannedArtistsGroupsFoldAccentsInTheirTitles) {
    test::song(music, "a", "One", "Ann", "Café Noir", "2003");
    test::song(music, "b", "Two", "Ann", "Café Noir", "2003");
    test::song(music, "c", "Three", "Bo", "Other", "1999");
    test::scanInto(music);
    auto model = makeModel();
    await(model->reload());
    // The id comes from the scan, so the test finds it by name. Bo is there to show that another
    // artist's album stays out of the page.
    std::string annId;
    for (const Artist& artist : model->artists()) {
        if (artist.name == "Ann") {
            annId = artist.id;
        }
    }
    ASSERT_FALSE(annId.empty());
    ArtistDetailModel real;
    real.setLibrary(model.get());
    real.setArtistId(QString::fromStdString(annId));
    ASSERT_TRUE(
        runUntil([&] { return real.albumsState() == "ready" && real.songsState() == "ready"; }));
    EXPECT_EQ(real.liveArtist().name, "Ann");
    ASSERT_EQ(real.groupsForView().size(), 1);
    const QVariantMap first = real.groupsForView().at(0).toMap();
    // The group title is in capitals without the accent: Café Noir becomes CAFE NOIR, and its two
    // songs form one group.
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("CAFE NOIR"));
    EXPECT_EQ(first.value("subtitle").toString(), QStringLiteral("2003 \u00B7 2 songs"));
    EXPECT_TRUE(real.canShuffle());
    EXPECT_EQ(real.headerMenuTitles(),
              (QStringList{"Share\u2026", "-", "Remove Artist from Library"}));
}

} // namespace
} // namespace vorrata

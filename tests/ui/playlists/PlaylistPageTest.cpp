/*
 * Checks the playlist page at two levels: first the plain rules for subtitles, dropped orders and
 * system playlists, then the page model itself. The model is given two hooks, one that reads
 * tracks and one that records reorders. Each read waits at a gate until the test finishes or fails
 * it by number, so reads can end in any order. Expectations can follow at once, because finishing
 * or failing a read also runs the event loop.
 */
#include "ui/browse/SongListModel.h"
#include "ui/playlists/PlaylistPageModel.h"
#include "ui/playlists/PlaylistPageRules.h"

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QFutureInterface>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorrata {
namespace {

Track song(std::string id, int64_t durationMs = 1000) {
    Track track{};
    track.id = std::move(id);
    track.title = "T" + track.id;
    track.durationMs = durationMs;
    return track;
}

std::vector<std::string> idsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const Track& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

TEST(PlaylistPageTest, SubtitlesCountTracksAndWholeSeconds) {
    const std::vector<Track> none;
    const std::vector<Track> short1{song("a", 1999)};
    // Each length is cut to whole seconds before adding. Summing first would give 60,998 ms, a
    // full minute, instead of <1m.
    const std::vector<Track> under{song("a", 30'999), song("b", 29'999)}; // 30 + 29 s
    const std::vector<Track> four{song("a", 4'000)};
    const std::vector<Track> fortyThree{song("a", 43'500)};
    const std::vector<Track> blink{song("a", 400)};
    const std::vector<Track> minute{song("a", 30'999), song("b", 30'000)};
    // A negative length counts as nothing and reads 0m, whereas the 400 ms song above still reads
    // <1m although it holds no whole second.
    const std::vector<Track> damaged{song("a", -5'000)};
    const std::vector<Track> hour{song("a", 3'600'000)};
    const std::vector<Track> longer{song("a", 3'000'000), song("b", 725'000)};
    const std::vector<Track> twelve(12, song("x", 235'000));
    // A null list means nothing was read, so the stored count stands alone without a length. Once
    // a list is there its own size wins: the last row stores 3 but shows 12, and 12 x 235 s = 2820
    // s = 47m.
    static const struct {
        const char* label;
        int64_t stored;
        const std::vector<Track>* loaded;
        const char* text;
    } rows[] = {
        {"not read yet", 12, nullptr, "12 tracks"},
        {"one stored", 1, nullptr, "1 track"},
        {"empty read", 12, &none, "0 tracks - 0m"},
        {"1999 ms is 1 s, under a minute", 0, &short1, "1 track - <1m"},
        {"a 4 s song", 0, &four, "1 track - <1m"},
        {"a 43 s song", 0, &fortyThree, "1 track - <1m"},
        {"a song under a second", 0, &blink, "1 track - <1m"},
        {"59 s", 0, &under, "2 tracks - <1m"},
        {"60 s", 0, &minute, "2 tracks - 1m"},
        {"only a damaged length", 0, &damaged, "1 track - 0m"},
        {"exactly an hour", 0, &hour, "1 track - 1h 0m"},
        {"3725 s", 0, &longer, "2 tracks - 1h 2m"},
        {"twelve songs", 3, &twelve, "12 tracks - 47m"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PlaylistPage::subtitle(row.stored, row.loaded), row.text) << row.label;
    }
}

TEST(PlaylistPageTest, DroppedOrdersSkipUnknownIdsAndKeepTheFirstOfRepeats) {
    // The two copies of b differ in length, so the 5 ms checked below shows that the first one was
    // taken.
    const std::vector<Track> loaded{song("a"), song("b", 5), song("c"), song("b", 9)};
    const std::vector<Track> order = PlaylistPage::reordered(loaded, {"c", "zz", "b", "a"});
    EXPECT_EQ(idsOf(order), (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(order[1].durationMs, 5);
    // Loaded tracks that the order leaves out are dropped, not appended.
    EXPECT_EQ(idsOf(PlaylistPage::reordered(loaded, {"a"})), std::vector<std::string>{"a"});
}

TEST(PlaylistPageTest, SystemPlaylistsAndTheirEmptyTexts) {
    EXPECT_TRUE(PlaylistPage::isSystem("auto_favorites"));
    EXPECT_TRUE(PlaylistPage::isSystem("auto_recently_added"));
    EXPECT_FALSE(PlaylistPage::isSystem("p1"));
    EXPECT_FALSE(PlaylistPage::isSystem("auto"));
    EXPECT_EQ(PlaylistPage::emptyText("auto_favorites"),
              "No favorites yet. Heart a song in Now Playing, or right-click it and choose "
              "Favorite.");
    EXPECT_EQ(PlaylistPage::emptyText("auto_recently_added"),
              "This playlist is empty. Right-click any song and choose Add to Playlist.");
}

// Reads that finish when the test opens their gate, by playlist id and read number.
class Reads {
public:
    // The returned lambda is a coroutine that starts running when called, so its gate is
    // registered before the caller has the task. It uses this again after the wait, so the Reads
    // must outlive any read that may still resume.
    PlaylistPageModel::Read read() {
        return [this](std::string) -> QCoro::Task<std::vector<Track>> {
            auto gate = std::make_shared<QFutureInterface<void>>();
            gate->reportStarted();
            // Taken before the push, so the number is the gate's index and the first read is 0.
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
    void finish(size_t number, std::vector<Track> result) {
        // The result goes in before the gate opens, since the resumed read looks it up by number.
        // A number whose read has not started makes at() throw.
        mResults[number] = std::move(result);
        mGates.at(number)->reportFinished();
        // The future's end reaches the waiting read through the event loop; without this it would
        // still be suspended on return.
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
    std::map<size_t, std::vector<Track>> mResults;
    std::map<size_t, std::string> mFailures;
};

TEST(PlaylistPageTest, AnOlderReadNeverReplacesANewerList) {
    Reads reads;
    std::vector<std::pair<std::string, std::vector<std::string>>> writes;
    PlaylistPageModel page;
    page.useHooks(reads.read(), [&](std::string id, std::vector<std::string> ids) {
        writes.emplace_back(std::move(id), std::move(ids));
    });
    Playlist playlist{};
    playlist.id = "p7";
    playlist.trackCount = 12;
    page.setPlaylistValue(playlist);
    ASSERT_EQ(reads.started(), 1u);
    EXPECT_EQ(page.stateName(), "loading");
    EXPECT_EQ(page.subtitle(), "12 tracks");
    EXPECT_FALSE(page.canPlay());

    // Two reloads while the first read runs: the newest read's list is the one kept.
    page.setReloadToken(1);
    page.setReloadToken(2);
    ASSERT_EQ(reads.started(), 3u);
    // The newest read ends first, so both older lists arrive after it and have to be discarded.
    reads.finish(2, {song("new")});
    reads.finish(0, {song("old0")});
    reads.finish(1, {song("old1")});
    EXPECT_EQ(page.stateName(), "ready");
    EXPECT_EQ(idsOf(page.tracks().value), std::vector<std::string>{"new"});
    EXPECT_EQ(page.songs()->count(), 1);

    // A failing reload shows its text; the same token reads nothing again.
    page.setReloadToken(2);
    EXPECT_EQ(reads.started(), 3u);
    page.setReloadToken(3);
    reads.fail(3, "The library is not open.");
    EXPECT_EQ(page.failureText(), "Could not read this playlist. The library is not open.");
    // After a failure the subtitle goes back to the stored 12, not to the one track loaded before.
    EXPECT_EQ(page.subtitle(), "12 tracks");

    page.setReloadToken(4);
    reads.finish(4, {song("a", 60'000), song("b", 60'000), song("c", 1000)});
    EXPECT_EQ(page.subtitle(), "3 tracks - 2m");
    // The new order shows without another read finishing, and the write hook gets the playlist's
    // id and the full order once.
    page.applyReorder({"c", "a", "b"});
    EXPECT_EQ(idsOf(page.tracks().value), (std::vector<std::string>{"c", "a", "b"}));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].first, "p7");
    EXPECT_EQ(writes[0].second, (std::vector<std::string>{"c", "a", "b"}));
}

TEST(PlaylistPageTest, SystemPlaylistsWriteNoReorder) {
    Reads reads;
    int writes = 0;
    PlaylistPageModel page;
    page.useHooks(reads.read(), [&](std::string, std::vector<std::string>) { ++writes; });
    Playlist favorites{};
    favorites.id = "auto_favorites";
    page.setPlaylistValue(favorites);
    reads.finish(0, {song("a"), song("b")});
    EXPECT_FALSE(page.reorderable());
    EXPECT_FALSE(page.songs()->reorderable());
    // Called directly, past the list's own refusal: the page must neither write nor move anything.
    page.applyReorder({"b", "a"});
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(idsOf(page.tracks().value), (std::vector<std::string>{"a", "b"}));
}

} // namespace
} // namespace vorrata

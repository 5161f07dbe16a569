/*
 * Tests three models that each hold at most one pending request: what a request puts into the
 * model, what empties it again and, for removal and album info, which calls emit the change
 * signal. The removal and album models are driven alone, through a signal spy or a callback, while
 * the share model is reached through a window context whose library is a set of lambdas looking up
 * ids. One removal test goes further: it scans song files, reloads the library to learn their ids,
 * then runs the step the model hands over against a copy of the database.
 */
#include "LibraryModelTestSupport.h"

#include "ui/shell/AlbumInfoModel.h"
#include "ui/shell/RemovalModel.h"
#include "ui/sharing/ShareLinkModel.h"
#include "ui/shell/WindowContext.h"

#include "support/QtPrinters.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using test::await;
using Kind = RemoveTarget::Kind;

TEST(RemovalModel, NotifiesOnlyWhenTheRequestChanges) {
    RemovalModel model;
    QSignalSpy changed(&model, &RemovalModel::pendingChanged);
    const RemoveTarget album{Kind::Album, "al1", "Blue Train", 5};
    struct Step {
        std::optional<RemoveTarget> write;
        // A running total since the spy was made, not the count for this step alone.
        int notifications; // after the write
    };
    // The rows share one model, so each is judged against what the row before left pending: 5
    // songs becoming 6 is the second change, Album becoming Artist the third.
    const std::vector<Step> steps{
        {std::nullopt, 0}, // nothing over nothing
        {album, 1},
        {album, 1},                                              // the same again
        {RemoveTarget{Kind::Album, "al1", "Blue Train", 6}, 2},  // only the count differs
        {RemoveTarget{Kind::Artist, "al1", "Blue Train", 6}, 3}, // only the kind differs
        {std::nullopt, 4},
    };
    for (const auto& step : steps) {
        model.setPending(step.write);
        EXPECT_EQ(changed.count(), step.notifications);
        EXPECT_EQ(model.pending(), step.write);
    }
}

// The key joins kind and id with a hyphen, so "song" and "s9" give "song-s9". Each request
// replaces the one before it with no cancel between them.
TEST(RemovalModel, TheViewsRequestsAndKeys) {
    RemovalModel model;
    model.requestSong("s9", "So What");
    EXPECT_EQ(model.pendingKey(), "song-s9");
    EXPECT_EQ(model.pendingKind(), "song");
    EXPECT_EQ(model.pendingName(), "So What");
    model.requestAlbum("al1", "Blue Train", 5);
    EXPECT_EQ(model.pendingKey(), "album-al1");
    EXPECT_EQ(model.pendingSongCount(), 5);
    model.requestArtist("ar1", "Coltrane", 12);
    EXPECT_EQ(model.pendingKey(), "artist-ar1");
    model.cancel();
    EXPECT_FALSE(model.hasPending());
    EXPECT_EQ(model.pendingKey(), "");
}

TEST(RemovalModel, CancelRunsNothingAndAnAnswerWithoutARequestRunsNothing) {
    RemovalModel model;
    int runs = 0;
    model.onRemove = [&](const MetadataRunner::RemovalStep&) { ++runs; };
    // Nothing has been requested yet; the later call covers a request that was cancelled, and the
    // one check at the end covers both.
    model.remove(true);
    model.requestAlbum("al1", "Blue Train", 5);
    model.cancel();
    model.remove(true);
    EXPECT_EQ(runs, 0);
}

// GoogleTest does not allow TEST and TEST_F under one suite name, so the test that needs a library
// has a fixture named apart from RemovalModel.
class RemovalAnswer : public test::LibraryModelTest {};

// The answer empties the request before its step runs, and each kind's step removes exactly
// that song, album or artist from a real library.
TEST_F(RemovalAnswer, TheStepFollowsTheTargetsKind) {
    // Ann has two songs on one album and a third on another, so song, album and artist select one,
    // two and three files; Bob's song belongs to none of them.
    const auto one = test::song(music, "one", "One", "Ann", "Alb");
    const auto two = test::song(music, "two", "Two", "Ann", "Alb");
    const auto solo = test::song(music, "solo", "Solo", "Ann", "Single");
    const auto other = test::song(music, "other", "Other", "Bob", "Elsewhere");
    test::scanInto(music);
    auto library = makeModel();
    await(library->reload());
    // The title must be one of those scanned above, since the search result is dereferenced
    // directly. The track is returned as a copy.
    const auto trackNamed = [&](const std::string& title) {
        const auto& tracks = library->tracks();
        return *std::find_if(tracks.begin(), tracks.end(),
                             [&](const Track& t) { return t.title == title; });
    };
    const Track first = trackNamed("One");
    struct Case {
        const char* what;
        RemoveTarget target;
        std::vector<std::filesystem::path> files;
    };
    const std::vector<Case> cases{
        {"song", {Kind::Song, first.id, "One", 0}, {one}},
        {"album", {Kind::Album, first.albumId, "Alb", 2}, {one, two}},
        {"artist", {Kind::Artist, first.artistId, "Ann", 3}, {one, solo, two}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RemovalModel model;
        std::vector<std::string> returned;
        bool emptiedFirst = false;
        model.onRemove = [&](const MetadataRunner::RemovalStep& step) {
            // Read inside the callback, because once remove() has returned an empty model would no
            // longer show which came first.
            emptiedFirst = !model.hasPending();
            // A writer over a copy, so each case starts from the whole library.
            const auto copy = home.path() / (std::string("copy-") + c.what + ".db");
            std::filesystem::copy_file(LibraryPaths::databaseFile(), copy);
            DesktopLibraryWriter writer(copy.string());
            returned = step(writer);
        };
        model.setPending(c.target);
        model.remove(true);
        EXPECT_TRUE(emptiedFirst);
        // Both lists are sorted, so only the set of paths is compared, not the order the step
        // returns them in.
        std::sort(returned.begin(), returned.end());
        std::vector<std::string> expected;
        for (const auto& file : c.files) {
            expected.push_back(file.string());
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(returned, expected);
    }
    EXPECT_TRUE(std::filesystem::exists(other));
}

TEST(AlbumInfoModel, RequestsTheLibrarysAlbumAndNotifiesOnChangeOnly) {
    Album blue{"al1", "Blue Train", "Coltrane", "ar1", 1957, 5, std::nullopt};
    // Captures the album by reference, so the later change of year is what the next request finds.
    AlbumInfoModel model([&](const std::string& id) -> std::optional<Album> {
        return id == blue.id ? std::optional<Album>(blue) : std::nullopt;
    });
    QSignalSpy changed(&model, &AlbumInfoModel::pendingChanged);
    model.request("nope");
    EXPECT_FALSE(model.hasPending());
    model.request("al1");
    model.request("al1");
    // One signal for three requests: the unknown id left the model empty, and the repeat brought
    // an equal album.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(model.pendingName(), "Blue Train");
    blue.year = 1958; // the library changed the album: a new value
    model.request("al1");
    EXPECT_EQ(changed.count(), 2);
    model.clear();
    model.clear();
    // The third signal is the first clear; the second finds nothing pending.
    EXPECT_EQ(changed.count(), 3);
}

TEST(ShareLinkModel, TargetsByIdAndTheCardBlocksTheWindowSides) {
    Track track{};
    track.id = "t1";
    track.title = "Naima";
    const Album album{"al1", "Giant Steps", "Coltrane", "ar1", 1960, 7, std::nullopt};
    const Artist artist{"ar1", "Coltrane", 2, 12, std::nullopt};
    WindowLibrary library;
    library.loadError = [] { return std::optional<std::string>(); };
    library.track = [&](const std::string& id) {
        return id == track.id ? std::optional<Track>(track) : std::nullopt;
    };
    library.album = [&](const std::string& id) {
        return id == album.id ? std::optional<Album>(album) : std::nullopt;
    };
    library.artist = [&](const std::string& id) {
        return id == artist.id ? std::optional<Artist>(artist) : std::nullopt;
    };
    WindowContext window(library);
    // Taken from the window, not built here, so that a pending share shows in isCardShown().
    ShareLinkModel& share = *window.shareLink();
    struct Case {
        // A member pointer lets one loop drive all three share calls.
        void (ShareLinkModel::*share)(const QString&);
        QString id;
        QString targetId; // empty: nothing pending
        QString name;
    };
    const std::vector<Case> cases{
        {&ShareLinkModel::shareTrack, "t1", "track:t1", "Naima"},
        {&ShareLinkModel::shareAlbum, "al1", "album:al1", "Giant Steps"},
        {&ShareLinkModel::shareArtist, "ar1", "artist:ar1", "Coltrane"},
        {&ShareLinkModel::shareTrack, "gone", "", ""},
        {&ShareLinkModel::shareAlbum, "ar1", "", ""}, // an artist's id is no album's
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id.toStdString());
        // Drops the previous row's request, so the card starts hidden for each row.
        share.clear();
        EXPECT_FALSE(window.isCardShown());
        (share.*c.share)(c.id);
        EXPECT_EQ(share.pendingId(), c.targetId);
        EXPECT_EQ(share.pendingName(), c.name);
        EXPECT_EQ(window.isCardShown(), !c.targetId.isEmpty());
    }
}

} // namespace
} // namespace vorrata

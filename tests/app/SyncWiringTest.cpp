#include "app/SyncWiring.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

Track track(const std::string& id, std::string filePath = {}, std::string title = {}) {
    Track t{};
    t.id = id;
    t.title = title.empty() ? "Title " + id : std::move(title);
    t.artistName = "Artist";
    t.albumName = "Album";
    t.albumId = "album";
    t.artistId = "artist";
    t.durationMs = 4000;
    t.filePath = filePath.empty() ? "/music/" + id + ".flac" : std::move(filePath);
    return t;
}

std::vector<Track> tracks(const std::vector<std::string>& ids) {
    std::vector<Track> out;
    for (const auto& id : ids) {
        out.push_back(track(id));
    }
    return out;
}

Playlist playlist(const std::string& id, const std::string& name) {
    Playlist p{};
    p.id = id;
    p.name = name;
    return p;
}

// The player on the offline output; its loops never run (time does not move), so what a test
// reads is what the calls under test left.
struct PlayerRig {
    test::ManualClock clock;
    Player player{std::make_unique<OfflineOutput>(), clock};

    bool settle() {
        return QTest::qWaitFor([this] { return !player.isOpening(); }, 30000);
    }
};

TEST(SyncWiring, SnapshotHasNothingWithoutACurrentSong) {
    PlayerRig rig;
    EXPECT_EQ(sessionSnapshot(rig.player, {}), std::nullopt);
}

TEST(SyncWiring, SnapshotReadsThePlayer) {
    const std::vector<Playlist> playlists{playlist("p1", "Road"), playlist("p2", "Mix"),
                                          playlist("p2", "Shadowed")};
    struct Case {
        const char* name;
        std::optional<PlaybackContext> context;
        RepeatMode repeat;
        bool shuffle;
        double positionSec;
        std::string wantRepeat;
        int64_t wantPositionMs;
        std::string wantContextType;
        std::optional<std::string> wantContextId;
        std::optional<std::string> wantContextName;
    };
    const std::vector<Case> cases{
        {"playlist named by its first entry", PlaybackContext::playlist("p2"), RepeatMode::All,
         true, 30.9999, "ALL", 30999, "PLAYLIST", "p2", "Mix"},
        {"playlist the library lacks", PlaybackContext::playlist("gone"), RepeatMode::One, false,
         0.0015, "ONE", 1, "PLAYLIST", "gone", std::nullopt},
        {"album reports no context", PlaybackContext::album("album"), RepeatMode::Off, false, 2.0,
         "OFF", 2000, "NONE", std::nullopt, std::nullopt},
        {"songs report no context", PlaybackContext::songs(), RepeatMode::Off, false, 0.0, "OFF",
         0, "NONE", std::nullopt, std::nullopt},
        {"no context at all", std::nullopt, RepeatMode::Off, false, 0.9, "OFF", 900, "NONE",
         std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        // A repeated id stays in the queue as often as it is queued.
        rig.player.restore(tracks({"a", "b", "a"}), 1, c.shuffle, c.repeat, c.context,
                           c.positionSec);
        const auto snapshot = sessionSnapshot(rig.player, playlists);
        ASSERT_TRUE(snapshot.has_value());
        EXPECT_EQ(snapshot->queueIds, (std::vector<std::string>{"a", "b", "a"}));
        EXPECT_EQ(snapshot->index, 1);
        EXPECT_FALSE(snapshot->isPlaying);
        EXPECT_EQ(snapshot->shuffle, c.shuffle);
        EXPECT_EQ(snapshot->repeatMode, c.wantRepeat);
        EXPECT_EQ(snapshot->positionMs, c.wantPositionMs);
        EXPECT_EQ(snapshot->contextType, c.wantContextType);
        EXPECT_EQ(snapshot->contextId, c.wantContextId);
        EXPECT_EQ(snapshot->contextName, c.wantContextName);
    }
}

TEST(SyncWiring, SongsByIdKeepsTheFirstSongPerIdAndLeavesUnknownIdsOut) {
    const std::vector<Track> library{track("a", {}, "First a"), track("b"),
                                     track("a", {}, "Second a"), track("c")};
    struct Case {
        const char* name;
        std::vector<std::string> ids;
        std::vector<std::string> wantIds;
    };
    const std::vector<Case> cases{
        {"duplicate in the library", {"a"}, {"a"}},
        {"repeated and unknown ids", {"b", "zz", "b", "c"}, {"b", "c"}},
        {"nothing asked", {}, {}},
        {"nothing known", {"x", "y"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const SongsById found = songsById(library, c.ids);
        EXPECT_EQ(found.size(), c.wantIds.size());
        for (const auto& id : c.wantIds) {
            ASSERT_EQ(found.count(id), 1u) << id;
            EXPECT_EQ(found.at(id).id, id);
        }
    }
    EXPECT_EQ(songsById(library, {"a"}).at("a").title, "First a");
}

TEST(SyncWiring, ResumeStartsThePlanWithTheSessionsModes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    std::vector<Track> plan;
    for (const std::string id : {"t1", "t2", "t3"}) {
        const auto file = test::makeAudioFile(dir.path().toStdString(), id,
                                              test::AudioSpec().seconds(4).tone(330));
        plan.push_back(track(id, file.string()));
    }
    struct Case {
        const char* name;
        std::string contextType;
        std::optional<std::string> contextId;
        std::string repeat;
        bool shuffle;
        PlaybackContext wantContext;
        RepeatMode wantRepeat;
    };
    const std::vector<Case> cases{
        {"playlist, repeat all, shuffled", "PLAYLIST", "p9", "ALL", true,
         PlaybackContext::playlist("p9"), RepeatMode::All},
        {"playlist without an id plays songs", "PLAYLIST", std::nullopt, "ONE", false,
         PlaybackContext::songs(), RepeatMode::One},
        {"album context plays songs", "ALBUM", "album", "OFF", false, PlaybackContext::songs(),
         RepeatMode::Off},
        {"unknown repeat is off", "NONE", std::nullopt, "SOMETIMES", false,
         PlaybackContext::songs(), RepeatMode::Off},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlayerRig rig;
        PlaybackSessionDto session;
        session.sessionId = "S";
        session.contextType = c.contextType;
        session.contextId = c.contextId;
        session.repeatMode = c.repeat;
        session.shuffle = c.shuffle;
        resumeSession(rig.player, ResumePlan{plan, 1, 1500, 0}, session);
        ASSERT_TRUE(rig.settle());
        EXPECT_TRUE(rig.player.isPlaying());
        EXPECT_EQ(rig.player.currentIndex(), 1);
        ASSERT_EQ(rig.player.queue().size(), 3u);
        EXPECT_EQ(rig.player.queue()[1].id, "t2");
        EXPECT_NEAR(rig.player.currentPosition(), 1.5, 0.05);
        EXPECT_EQ(rig.player.shuffleEnabled(), c.shuffle);
        EXPECT_EQ(rig.player.repeatMode(), c.wantRepeat);
        ASSERT_TRUE(rig.player.activeContext().has_value());
        EXPECT_EQ(*rig.player.activeContext(), c.wantContext);
    }
}

TEST(SyncWiring, AnEmptyPlanLeavesThePlayerAlone) {
    PlayerRig rig;
    rig.player.restore(tracks({"a", "b"}), 1, false, RepeatMode::Off, std::nullopt, 3.0);
    resumeSession(rig.player, ResumePlan{}, PlaybackSessionDto{});
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.currentIndex(), 1);
    EXPECT_DOUBLE_EQ(rig.player.positionSec(), 3.0);
}

} // namespace
} // namespace vorrata

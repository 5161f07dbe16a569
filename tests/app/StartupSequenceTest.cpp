#include "app/StartupSequence.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "support/FileBytes.h"
#include "support/TestEnvironment.h"
#include "support/EventLoop.h"

#include <gtest/gtest.h>
#include <qcoro/qcorotimer.h>

#include <chrono>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

// Every step records its name; the reload and the settings load suspend on a timer first,
// so a step run before they finish shows up out of order.
struct Recorder {
    std::vector<std::string> calls;

    std::function<void()> step(std::string name) {
        return [this, name] { calls.push_back(name); };
    }
    std::function<QCoro::Task<>()> suspending(std::string name) {
        return [this, name]() -> QCoro::Task<> {
            calls.push_back(name + " begins");
            co_await QCoro::sleepFor(5ms);
            calls.push_back(name + " ends");
        };
    }
    StartupSteps steps() {
        StartupSteps s;
        s.installSpaceMonitor = step("space");
        s.installNowPlaying = step("now playing");
        s.wireModels = step("wire");
        s.reloadLibrary = suspending("reload");
        s.restorePlayback = step("restore");
        s.registerSaveOnQuit = step("save on quit");
        s.loadSettings = suspending("load");
        s.restoreSession = suspending("session");
        s.startFirstScan = step("scan");
        s.bringUpSync = suspending("sync");
        return s;
    }
};

using Calls = std::vector<std::string>;

TEST(StartupSequence, RunsInOrderAndOncePerProcessStepsOnlyOnce) {
    Recorder r;
    StartupSequence sequence(r.steps());
    test::await(sequence.run());
    EXPECT_EQ(r.calls,
              (Calls{"space", "now playing", "wire", "reload begins", "reload ends", "restore",
                     "save on quit", "load begins", "load ends", "session begins", "session ends",
                     "scan", "sync begins", "sync ends"}));
    EXPECT_TRUE(sequence.didStartupScan());

    // A second window: no second monitor, registration, scan or coordinator.
    r.calls.clear();
    test::await(sequence.run());
    EXPECT_EQ(r.calls, (Calls{"wire", "reload begins", "reload ends", "restore", "save on quit",
                              "load begins", "load ends", "session begins", "session ends"}));
}

TEST(StartupSequence, AFailingStepIsLoggedAndTheRestStillRuns) {
    Recorder r;
    StartupSteps steps = r.steps();
    steps.restorePlayback = [] { throw std::runtime_error("bad file"); };
    steps.reloadLibrary = []() -> QCoro::Task<> {
        co_await QCoro::sleepFor(1ms);
        throw std::runtime_error("no library");
    };
    steps.restoreSession = nullptr; // a hook nobody filled yet
    StartupSequence sequence(std::move(steps));
    test::await(sequence.run());
    EXPECT_EQ(r.calls, (Calls{"space", "now playing", "wire", "save on quit", "load begins",
                              "load ends", "scan", "sync begins", "sync ends"}));
}

Track track(const std::string& id) {
    Track t{};
    t.id = id;
    t.title = "Title " + id;
    return t;
}

struct SavedState {
    std::filesystem::path folder = test::makeTemporaryFolder();
    PlaybackStateStore store{folder / "library.sqlite"};
};

TEST(StartupSequence, RestoreResolvesTheSavedQueueAgainstTheLibrary) {
    const std::vector<Track> library{track("A"), track("C"), track("D")}; // B is gone
    struct Case {
        const char* name;
        StoredPlayback saved;
        std::vector<std::string> ids; // empty: nothing restored
        int64_t position;
        RepeatMode repeat;
    };
    const std::vector<Case> cases{
        {"current song gone: first left",
         {{"A", "B", "C"}, 1, 42.5, false, "OFF", "SONG", {}},
         {"A", "C"},
         0,
         RepeatMode::Off},
        {"current song kept",
         {{"A", "B", "C"}, 2, 3.0, true, "ALL", "SONG", {}},
         {"A", "C"},
         1,
         RepeatMode::All},
        {"index out of range",
         {{"C", "D"}, 7, 0.0, false, "ONE", "SONG", {}},
         {"C", "D"},
         0,
         RepeatMode::One},
        {"repeat text is case-sensitive",
         {{"D"}, 0, 0.0, false, "one", "SONG", {}},
         {"D"},
         0,
         RepeatMode::Off},
        {"no saved song left",
         {{"B", "X"}, 0, 0.0, false, "OFF", "SONG", {}},
         {},
         0,
         RepeatMode::Off},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SavedState s;
        s.store.save(c.saved);
        std::optional<RestoredPlayback> applied;
        restoreSavedPlayback(s.store, library, [&](const RestoredPlayback& r) { applied = r; });
        if (c.ids.empty()) {
            EXPECT_FALSE(applied.has_value());
        } else {
            ASSERT_TRUE(applied.has_value());
            std::vector<std::string> ids;
            for (const auto& t : applied->tracks) {
                ids.push_back(t.id);
            }
            EXPECT_EQ(ids, c.ids);
            EXPECT_EQ(applied->position, c.position);
            EXPECT_EQ(applied->repeat, c.repeat);
            EXPECT_DOUBLE_EQ(applied->positionSec, c.saved.positionSec);
            EXPECT_EQ(applied->shuffle, c.saved.shuffle);
        }
        EXPECT_TRUE(std::filesystem::exists(s.store.path())) << "restore never touches the file";
    }
}

TEST(StartupSequence, UnusableSavedStateRestoresNothingAndLeavesTheFile) {
    for (const char* text : {R"({"songIds":[],"index":0,"positionSec":0,"shuffle":false,)"
                             R"("repeatMode":"OFF","contextType":"SONG"})",
                             "{not json", ""}) {
        SCOPED_TRACE(text);
        SavedState s;
        std::ofstream(s.store.path()) << text;
        bool applied = false;
        restoreSavedPlayback(s.store, {track("A")},
                             [&](const RestoredPlayback&) { applied = true; });
        EXPECT_FALSE(applied);
        EXPECT_EQ(test::readBytes(s.store.path()), text);
    }
}

TEST(StartupSequence, QuittingSavesTheRestoredQueueAndAnEmptyQueueDeletesTheFile) {
    SystemLoopClock clock;
    SavedState s;
    s.store.save({{"A", "B", "C"}, 1, 42.5, false, "ALL", "SONG", {}});
    {
        Player player(std::make_unique<OfflineOutput>(), clock);
        restoreSavedPlayback(s.store, {track("A"), track("C")}, [&](const RestoredPlayback& r) {
            player.restore(r.tracks, r.position, r.shuffle, r.repeat, r.context, r.positionSec);
        });
        EXPECT_FALSE(player.isPlaying());
        savePlaybackState(s.store, player.snapshot());
        const auto saved = s.store.load();
        ASSERT_TRUE(saved.has_value());
        EXPECT_EQ(saved->songIds, (std::vector<std::string>{"A", "C"}));
        EXPECT_EQ(saved->repeatMode, "ALL");
        EXPECT_DOUBLE_EQ(saved->positionSec, 42.5) << "a queue never played keeps its place";
    }
    Player empty(std::make_unique<OfflineOutput>(), clock);
    savePlaybackState(s.store, empty.snapshot());
    EXPECT_FALSE(std::filesystem::exists(s.store.path()));
}

} // namespace
} // namespace vorrata

#include "playback/Player.h"

#include "PlayableTrack.h"
#include "support/PlayerSettle.h"
#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/OfflineOutput.h"
#include "audio/NormalizationStage.h"
#include "audio/PlayerDecks.h"
#include "audio/PlayerNode.h"
#include "audio/PulseOutput.h"
#include "audio/SyncedMeter.h"
#include "support/ManualClock.h"
#include "support/ReferenceDecode.h"
#include "base/Log.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/PlaybackStateStore.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/Services.h"
#include "support/TestEnvironment.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::AudioSpec;

Track makeTrack(const std::string& id, const std::filesystem::path& file,
                const std::string& albumId = "album", std::optional<int64_t> number = {}) {
    Track track = test::playableTrack(id, file);
    track.albumId = albumId;
    track.trackNumber = number;
    return track;
}

std::vector<std::string> idsOf(const std::vector<Track>& tracks) {
    std::vector<std::string> ids;
    for (const auto& track : tracks) {
        ids.push_back(track.id);
    }
    return ids;
}

// The player on the offline output. Time is virtual: `run` renders half a second of audio,
// lets queued completions and opened files through, then moves the loop clock on by half a
// second. Transport calls that start a track are followed by `settle` (the open runs on the
// player's worker).
struct Rig {
    Rig() : Rig(new OfflineOutput) {}
    explicit Rig(OfflineOutput* out)
        : output(out), player(std::unique_ptr<AudioOutput>(out), clock, makeSeededRandom(11)) {}

    test::ManualClock clock;
    OfflineOutput* output;
    Player player;
    std::vector<float> heard; // interleaved stereo, everything rendered so far

    void settle() { ASSERT_TRUE(test::settle(player)) << "an open never came back"; }

    void run(double seconds) {
        for (double t = 0; t < seconds - 1e-9; t += 0.5) {
            settle();
            if (output->isStarted()) {
                auto chunk = output->render(output->sampleRate() / 2);
                heard.insert(heard.end(), chunk.begin(), chunk.end());
            }
            QCoreApplication::processEvents();
            clock.advance(500ms);
            settle();
        }
    }

    // Plays on for `passes` passes of the meter loop while playing, 33 ms of audio each.
    void meterPasses(int passes) {
        for (int i = 0; i < passes; ++i) {
            output->render(1470); // 33 ms at 44.1 kHz
            clock.advance(33ms);
        }
    }

    // Waits for what the engine's event thread hands to the main thread.
    template <typename Predicate> bool waitFor(Predicate predicate) {
        return QTest::qWaitFor(predicate, 30000);
    }
};

// The offline output as the engine meets a device's: what the player changes on the decks is
// taken up by the next chunk rendered, as a render thread of its own would take it, not at once.
// Between the chunks the test asks for, nothing renders: as a paused device may not, for as
// long as the pause lasts.
class HandOffOutput final : public OfflineOutput {
public:
    [[nodiscard]] bool rendersOnCallerThread() const noexcept override { return false; }
};

// Stereo frames of `file` as the engine plays it at unity gain.
std::vector<float> stereoOf(const std::filesystem::path& path) {
    auto file = AudioFile::open(path);
    auto samples = test::decodeAll(*file);
    if (file->processingFormat().channels == 2) {
        return samples;
    }
    std::vector<float> stereo;
    for (float s : samples) {
        stereo.push_back(s);
        stereo.push_back(s);
    }
    return stereo;
}

// The first frame at which `got` and `want` differ by more than `tolerance`, or -1.
int64_t firstMismatch(const std::vector<float>& got, const std::vector<float>& want,
                      size_t offset = 0, float tolerance = 1e-5f) {
    for (size_t i = 0; i < want.size(); ++i) {
        if (offset + i >= got.size() || std::abs(got[offset + i] - want[i]) > tolerance) {
            return static_cast<int64_t>(i / 2);
        }
    }
    return -1;
}

// The real opener with a latch: the next open of a chosen file waits until `release`.
// Declare it before the player (whose worker runs the opens) and release it before the
// player goes, or the player's destructor waits for the held open.
class HeldOpener {
public:
    void hold(const std::filesystem::path& path) {
        std::lock_guard lock(mMutex);
        mHeld = path;
        mWaiting = false;
    }
    void release() {
        std::lock_guard lock(mMutex);
        mHeld.reset();
        mWake.notify_all();
    }
    /** True once the held file's open has begun and waits. */
    bool waitUntilHeld() {
        std::unique_lock lock(mMutex);
        return mWake.wait_for(lock, 10s, [this] { return mWaiting; });
    }
    int opens(const std::filesystem::path& path) {
        std::lock_guard lock(mMutex);
        return mOpens[path];
    }
    Player::FileOpener opener() {
        return [this](const std::filesystem::path& path) {
            {
                std::unique_lock lock(mMutex);
                ++mOpens[path];
                if (mHeld && *mHeld == path) {
                    mWaiting = true;
                    mWake.notify_all();
                    mWake.wait(lock, [this] { return !mHeld; });
                }
            }
            return AudioFile::open(path);
        };
    }

private:
    std::mutex mMutex;
    std::condition_variable mWake;
    std::optional<std::filesystem::path> mHeld;
    bool mWaiting = false;
    std::map<std::filesystem::path, int> mOpens;
};

// Releases a held open when a test ends early, before the player it holds up is destroyed.
struct ReleaseAtExit {
    HeldOpener& opener;
    ~ReleaseAtExit() { opener.release(); }
};

// Every observed change and hook call of `player`, by name, in the order they happened.
std::shared_ptr<std::vector<std::string>> recordEvents(Player& player) {
    auto events = std::make_shared<std::vector<std::string>>();
    const std::pair<void (Player::*)(), const char*> changes[] = {
        {&Player::currentTrackChanged, "currentTrack"}, {&Player::isPlayingChanged, "isPlaying"},
        {&Player::isStoppedChanged, "isStopped"},       {&Player::positionSecChanged, "position"},
        {&Player::durationSecChanged, "duration"},      {&Player::queueChanged, "queue"},
        {&Player::currentIndexChanged, "currentIndex"}, {&Player::activeContextChanged, "context"},
    };
    for (const auto& [signal, name] : changes) {
        QObject::connect(&player, signal, &player,
                         [events, name = std::string(name)] { events->push_back(name); });
    }
    player.setOnPlay([events](const Track& track, const PlaybackContext&) {
        events->push_back("onPlay " + track.id);
    });
    player.setOnLyricsPriority(
        [events](const std::vector<std::string>&) { events->push_back("onLyricsPriority"); });
    player.setOnStateChange([events] { events->push_back("onStateChange"); });
    return events;
}

class PlayerScenario : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sFolder = new std::filesystem::path(test::makeTemporaryFolder("player"));
        auto audio = AudioSpec().format("flac").sampleRate(44100).seconds(2.0);
        sA = test::makeAudioFile(*sFolder, "a", AudioSpec(audio).tone(330));
        sB = test::makeAudioFile(*sFolder, "b", AudioSpec(audio).tone(440));
        sC = test::makeAudioFile(*sFolder, "c", AudioSpec(audio).tone(550));
        sWide = test::makeAudioFile(*sFolder, "wide", AudioSpec(audio).sampleRate(48000).tone(660));
        sLong = test::makeAudioFile(*sFolder, "long", AudioSpec(audio).seconds(5).tone(0));
        sTone = test::makeAudioFile(*sFolder, "tone",
                                    AudioSpec().format("flac").seconds(10).tone(1000, 0.5));
    }

    std::vector<Track> album() const {
        return {makeTrack("a", sA, "album", 1), makeTrack("b", sB, "album", 2),
                makeTrack("c", sC, "album", 3)};
    }
    std::filesystem::path missing(const std::string& stem) const {
        return *sFolder / (stem + ".flac");
    }

    static inline std::filesystem::path* sFolder = nullptr;
    static inline std::filesystem::path sA, sB, sC, sWide, sLong;
    static inline std::filesystem::path sTone; // loud enough to light the meter
};

TEST_F(PlayerScenario, PlaysAnAlbumWithoutAGapAndStopsAfterTheLastTrack) {
    Rig rig;
    std::vector<std::string> played;
    std::vector<std::vector<std::string>> priorities;
    int stateChanges = 0;
    rig.player.setOnPlay([&](const Track& track, const PlaybackContext& context) {
        EXPECT_EQ(context, PlaybackContext::album("album"));
        played.push_back(track.id);
    });
    rig.player.setOnLyricsPriority(
        [&](const std::vector<std::string>& ids) { priorities.push_back(ids); });
    rig.player.setOnStateChange([&] { ++stateChanges; });

    rig.player.play(album(), 0, false, PlaybackContext::album("album"));
    rig.settle();
    ASSERT_TRUE(rig.player.isPlaying());
    rig.run(1.0);
    EXPECT_TRUE(rig.player.hasArmedTrack()) << "the next track is armed well ahead of the end";
    rig.run(6.0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.player.isStopped(); }));

    EXPECT_EQ(played, (std::vector<std::string>{"a", "b", "c"}));
    ASSERT_FALSE(priorities.empty());
    EXPECT_EQ(priorities.front(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(priorities.back(), (std::vector<std::string>{"c"}));
    EXPECT_GE(stateChanges, 4);
    // Stopped at the end keeps the finished queue on show.
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.positionSec(), 0.0);
    EXPECT_EQ(rig.player.currentIndex(), 2);
    EXPECT_EQ(rig.player.currentTrack()->id, "c");
    EXPECT_EQ(rig.player.queue().size(), 3u);

    std::vector<float> expected = stereoOf(sA);
    for (const auto& path : {sB, sC}) {
        auto more = stereoOf(path);
        expected.insert(expected.end(), more.begin(), more.end());
    }
    EXPECT_EQ(firstMismatch(rig.heard, expected), -1)
        << "the album is heard sample for sample across both hand-overs (a track is "
        << expected.size() / 6 << " frames)";
}

// However a song that cannot be opened is reached (chosen, played on to, skipped to, with any
// repeat), the queue stops on it: no later song is tried, the window is told once, and the
// panel names the song that failed.
TEST_F(PlayerScenario, StopsOnTheFirstUnreadableFileAndTellsIt) {
    struct Row {
        const char* name;
        std::vector<bool> readable;
        RepeatMode repeat;
        int64_t start;
        double playSeconds; // played on from the start before the missing song is reached
        bool pressNext;     // the user's skip reaches it
        int failedIndex;
    };
    const Row rows[] = {
        {"all missing, repeat all: the first is tried once",
         {false, false, false},
         RepeatMode::All,
         0,
         0,
         false,
         0},
        {"chosen, with a readable song after it",
         {true, false, true},
         RepeatMode::Off,
         1,
         0,
         false,
         1},
        {"played on to, two missing in a row",
         {true, false, false},
         RepeatMode::Off,
         0,
         3,
         false,
         1},
        {"played on to as the last, repeat all: no wrap",
         {true, true, false},
         RepeatMode::All,
         1,
         3,
         false,
         2},
        {"skipped to", {true, false, true}, RepeatMode::Off, 0, 0, true, 1},
        {"chosen, repeat one", {true, false, true}, RepeatMode::One, 1, 0, false, 1},
    };
    const std::filesystem::path readable[] = {sA, sB, sC};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        for (int i = 0; i < 3 && row.repeat != RepeatMode::Off; ++i) {
            rig.player.cycleRepeat();
            if (rig.player.repeatMode() == row.repeat) {
                break;
            }
        }
        std::vector<Track> tracks;
        for (size_t i = 0; i < row.readable.size(); ++i) {
            const std::string id(1, static_cast<char>('a' + i));
            tracks.push_back(makeTrack(id, row.readable[i] ? readable[i] : missing("gone-" + id)));
        }
        LogCapture logs;
        std::string failed;
        bool allMissing = true;
        bool stoppedWhenTold = false;
        QObject::connect(&rig.player, &Player::trackFailed,
                         [&](const Track& track, bool missing) {
                             failed += track.id;
                             allMissing = allMissing && missing;
                             stoppedWhenTold = rig.player.isStopped();
                         });
        rig.player.play(tracks, row.start, false, std::nullopt);
        rig.settle();
        rig.run(row.playSeconds);
        if (row.pressNext) {
            rig.player.next();
            rig.settle();
        }
        // Long enough for a walk to have gone on to the songs after it.
        rig.run(3);
        size_t cannotOpen = 0;
        size_t others = 0;
        for (const auto& line : logs.lines()) {
            if (line.rfind("[Player] cannot open gone-", 0) == 0) {
                ++cannotOpen;
            } else if (line.rfind("[PlayerNode] decoders at ", 0) != 0) {
                // The decoders' priority is said once per process, from whichever decoder
                // first gets going, so it may or may not fall inside this capture.
                ++others;
            }
        }
        const std::string id(1, static_cast<char>('a' + row.failedIndex));
        EXPECT_EQ(cannotOpen, 1u);
        EXPECT_EQ(others, 0u) << "lines besides the file that failed";
        EXPECT_TRUE(rig.player.isStopped());
        EXPECT_FALSE(rig.player.isPlaying());
        EXPECT_EQ(failed, id);
        EXPECT_TRUE(allMissing);
        EXPECT_TRUE(stoppedWhenTold) << "the window is told once the queue stands still";
        EXPECT_EQ(rig.player.currentIndex(), row.failedIndex);
        ASSERT_TRUE(rig.player.currentTrack().has_value());
        EXPECT_EQ(rig.player.currentTrack()->id, id);
    }
}

// Runs `body` on a thread with a stack of `bytes`, far less than a deep recursion needs.
// A Qt thread, so that the player living there gets its queued calls.
void runOnSmallStack(size_t bytes, std::function<void()> body) {
    std::unique_ptr<QThread> thread(QThread::create(std::move(body)));
    thread->setStackSize(static_cast<uint>(bytes));
    thread->start();
    ASSERT_TRUE(thread->wait());
}

TEST_F(PlayerScenario, ALongQueueOfUnreadableFilesEndsInStop) {
    // A whole queue on a disk that went away, with repeat all: the first entry fails to open
    // and the queue stops there, on a small stack, trying none of the ten thousand after it.
    std::vector<Track> tracks;
    for (int i = 0; i < 10000; ++i) {
        tracks.push_back(makeTrack(std::to_string(i), missing("unplugged/" + std::to_string(i))));
    }
    runOnSmallStack(size_t{1} << 20, [&] {
        Rig rig;
        rig.player.cycleRepeat();
        ASSERT_EQ(rig.player.repeatMode(), RepeatMode::All);
        LogCapture logs;
        rig.player.play(tracks, 0, false, std::nullopt);
        rig.settle();
        EXPECT_EQ(logs.lines().size(), 1u);
        EXPECT_EQ(rig.player.currentIndex(), 0);
        EXPECT_TRUE(rig.player.isStopped());
        EXPECT_FALSE(rig.player.isPlaying());
    });
}

TEST_F(PlayerScenario, RepeatOneArmsTheTrackAfterItself) {
    Rig rig;
    std::vector<std::string> played;
    rig.player.setOnPlay(
        [&](const Track& track, const PlaybackContext&) { played.push_back(track.id); });
    rig.player.cycleRepeat();
    rig.player.cycleRepeat();
    ASSERT_EQ(rig.player.repeatMode(), RepeatMode::One);
    rig.player.play(album(), 1, false, PlaybackContext::songs());
    rig.settle();
    rig.run(3.0);
    EXPECT_EQ(played, (std::vector<std::string>{"b", "b"}));
    EXPECT_EQ(rig.player.currentIndex(), 1);
    auto twice = stereoOf(sB);
    auto once = twice;
    twice.insert(twice.end(), once.begin(), once.end());
    EXPECT_EQ(
        firstMismatch(rig.heard, std::vector<float>(twice.begin(), twice.begin() + 44100 * 2 * 3)),
        -1);

    // A user's skip leaves the track even with repeat one.
    rig.player.next();
    rig.settle();
    EXPECT_EQ(rig.player.currentIndex(), 2);
}

TEST_F(PlayerScenario, RepeatAllWrapsWhereRepeatOffStops) {
    struct Row {
        RepeatMode repeat;
        bool stopped;
        int index;
    };
    for (const Row& row : {Row{RepeatMode::Off, true, 2}, Row{RepeatMode::All, false, 0}}) {
        SCOPED_TRACE(std::string(storedText(row.repeat)));
        Rig rig;
        if (row.repeat == RepeatMode::All) {
            rig.player.cycleRepeat();
        }
        rig.player.play(album(), 2, false, std::nullopt);
        rig.run(2.5);
        ASSERT_TRUE(rig.waitFor([&] {
            return rig.player.isStopped() == row.stopped && rig.player.currentIndex() == row.index;
        }));
        // The user's skip past the end behaves the same way.
        Rig skip;
        if (row.repeat == RepeatMode::All) {
            skip.player.cycleRepeat();
        }
        skip.player.play(album(), 2, false, std::nullopt);
        skip.settle();
        skip.player.next();
        skip.settle();
        EXPECT_EQ(skip.player.isStopped(), row.stopped);
        EXPECT_EQ(skip.player.currentIndex(), row.index);
        EXPECT_EQ(skip.player.positionSec(), 0.0);
    }
}

TEST_F(PlayerScenario, ShuffleOnAndOffMidQueueKeepsTheCurrentTrackPlaying) {
    Rig rig;
    std::vector<Track> five = album();
    five.push_back(makeTrack("d", sA));
    five.push_back(makeTrack("e", sB));
    rig.player.play(five, 2, false, std::nullopt);
    rig.run(0.5);

    rig.player.toggleShuffle();
    EXPECT_TRUE(rig.player.shuffleEnabled());
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.currentIndex(), 0);
    EXPECT_EQ(rig.player.queue().front().id, "c");
    EXPECT_EQ(rig.player.currentTrack()->id, "c");
    auto shuffled = idsOf(rig.player.queue());
    std::sort(shuffled.begin(), shuffled.end());
    EXPECT_EQ(shuffled, (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    for (size_t i = 0; i < rig.player.queue().size(); ++i) {
        EXPECT_EQ(rig.player.queue()[i].id,
                  rig.player.naturalQueue()[rig.player.shuffleOrder()[i]].id);
    }

    rig.player.addToQueue({makeTrack("f", sC)}, std::nullopt);
    EXPECT_EQ(rig.player.queue().back().id, "f");
    EXPECT_EQ(rig.player.naturalQueue().back().id, "f");
    rig.player.playNext({makeTrack("g", sA)}, std::nullopt);
    EXPECT_EQ(rig.player.queue()[1].id, "g");

    rig.player.toggleShuffle();
    EXPECT_FALSE(rig.player.shuffleEnabled());
    EXPECT_EQ(idsOf(rig.player.queue()),
              (std::vector<std::string>{"a", "b", "c", "d", "e", "f", "g"}));
    EXPECT_EQ(rig.player.currentIndex(), 2);
    EXPECT_EQ(rig.player.currentTrack()->id, "c");
    EXPECT_TRUE(rig.player.isPlaying());
    // The current track never stopped: no new start was made.
    EXPECT_GT(rig.player.currentPosition(), 0.4);
}

TEST_F(PlayerScenario, StartsWhereAskedAndStepsBackTheWayTheUserExpects) {
    std::vector<Track> five;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        five.push_back(makeTrack(id, sA));
    }
    struct Start {
        int64_t index;
        bool randomStart;
        int expected;
    };
    for (const Start& row : {Start{7, false, 4}, Start{-3, false, 0}, Start{3, true, 0}}) {
        SCOPED_TRACE(row.index);
        Rig rig;
        rig.player.play(five, row.index, row.randomStart, std::nullopt);
        rig.settle();
        EXPECT_EQ(rig.player.currentIndex(), row.expected);
        EXPECT_EQ(rig.player.currentTrack()->id, five[row.expected].id);
    }

    Rig rig;
    int changes = 0;
    rig.player.setOnStateChange([&] { ++changes; });
    rig.player.play({}, 0, false, PlaybackContext::album("x"));
    EXPECT_EQ(changes, 0);
    EXPECT_FALSE(rig.player.activeContext()) << "an empty list changes nothing";
    EXPECT_FALSE(rig.player.togglePlayPause());

    struct Back {
        const char* name;
        int from;
        double playedSec;
        RepeatMode repeat;
        int expected;
        int seeks; // a restart is a seek to 0
    };
    const Back rows[] = {
        {"exactly 3 s played: the previous track", 2, 3.0, RepeatMode::Off, 1, 1},
        {"past 3 s: the start of this track", 2, 3.01, RepeatMode::Off, 2, 2},
        {"first track, repeat all: the last", 0, 0.5, RepeatMode::All, 2, 1},
        {"first track, repeat off: itself again", 0, 0.5, RepeatMode::Off, 0, 1},
        {"first track, repeat one: itself again", 0, 0.5, RepeatMode::One, 0, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig back;
        while (back.player.repeatMode() != row.repeat) {
            back.player.cycleRepeat();
        }
        std::vector<Track> three{makeTrack("a", sLong), makeTrack("b", sLong),
                                 makeTrack("c", sLong)};
        back.player.play(three, row.from, false, std::nullopt);
        back.settle();
        back.player.seek(row.playedSec);
        back.player.previous();
        back.settle();
        EXPECT_EQ(back.player.currentIndex(), row.expected);
        EXPECT_EQ(back.player.seekCount(), row.seeks);
        EXPECT_EQ(back.player.positionSec(), 0.0);
    }

    Rig volume;
    for (const auto& [given, stored] :
         {std::pair{1.7f, 1.0f}, std::pair{-0.2f, 0.0f}, std::pair{0.25f, 0.25f}}) {
        volume.player.setVolume(given);
        EXPECT_EQ(volume.player.volume(), stored);
        EXPECT_EQ(volume.player.engine().masterVolume(), stored);
    }
}

// A jump to a row of what comes next: the queue stays in its (shuffled) order, and a resume
// point stored for the restored song does not carry over to the one jumped to.
TEST_F(PlayerScenario, PlayAtJumpsWithinTheQueueAndKeepsItsOrder) {
    std::vector<Track> five;
    for (const char* id : {"a", "b", "c", "d", "e"}) {
        five.push_back(makeTrack(id, sLong));
    }
    Rig rig;
    rig.player.setShuffleEnabled(true);
    rig.player.play(five, 1, false, std::nullopt);
    rig.settle();
    const std::vector<std::string> order = idsOf(rig.player.queue());
    int queueChanges = 0;
    QObject::connect(&rig.player, &Player::queueChanged, [&] { ++queueChanges; });

    rig.player.playAt(3);
    rig.settle();
    EXPECT_EQ(rig.player.currentIndex(), 3);
    EXPECT_EQ(rig.player.currentTrack()->id, order[3]);
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_TRUE(rig.player.shuffleEnabled());
    EXPECT_EQ(idsOf(rig.player.queue()), order);
    EXPECT_EQ(queueChanges, 0);

    for (const int64_t outside : {int64_t{-1}, int64_t{5}}) {
        SCOPED_TRACE(outside);
        rig.player.playAt(outside);
        rig.settle();
        EXPECT_EQ(rig.player.currentIndex(), 3);
        EXPECT_EQ(rig.player.currentTrack()->id, order[3]);
    }

    Rig restored;
    restored.player.restore(five, 1, false, RepeatMode::Off, std::nullopt, 20.0);
    ASSERT_EQ(restored.player.pendingResumeSec(), 20.0);
    restored.player.playAt(3);
    restored.settle();
    EXPECT_EQ(restored.player.currentTrack()->id, "d");
    EXPECT_EQ(restored.player.positionSec(), 0.0);
    EXPECT_EQ(restored.player.pendingResumeSec(), std::nullopt);
    EXPECT_EQ(restored.player.seekCount(), 0);
}

TEST_F(PlayerScenario, ShufflePlayWeighsFavouritesAndLyricsComeFirstForWhatPlaysNext) {
    std::vector<Track> ten;
    for (int i = 0; i < 10; ++i) {
        ten.push_back(makeTrack("t" + std::to_string(i), sA));
    }
    struct Row {
        const char* name;
        bool hook;
        std::optional<Player::FavoriteIds> favorites;
    };
    const Row rows[] = {
        {"no hook: plain shuffle", false, std::nullopt},
        {"weighted shuffle off: plain shuffle", true, std::nullopt},
        {"favourites lead a shuffle with a random start", true, Player::FavoriteIds{"t7"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            test::ManualClock clock;
            Player player(std::make_unique<OfflineOutput>(), clock, makeSeededRandom(seed));
            if (row.hook) {
                player.setFavoritesForShuffle([&] { return row.favorites; });
            }
            player.toggleShuffle();
            player.play(ten, 0, true, std::nullopt);
            ASSERT_TRUE(test::settle(player));
            ASSERT_GE(player.queue().size(), ten.size());
            for (size_t i = 0; i < player.queue().size(); ++i) {
                EXPECT_EQ(player.queue()[i].id, ten[player.shuffleOrder()[i]].id);
            }
            EXPECT_EQ(player.currentIndex(), 0);
            if (row.favorites) {
                EXPECT_EQ(player.currentTrack()->id, "t7");
            }
        }
    }

    struct Lyrics {
        int64_t start;
        std::vector<std::string> ids;
    };
    for (const auto& row : {Lyrics{8, {"t8", "t9"}}, Lyrics{2, {"t2", "t3", "t4", "t5"}}}) {
        SCOPED_TRACE(row.start);
        Rig rig;
        std::vector<std::string> got;
        rig.player.setOnLyricsPriority([&](const std::vector<std::string>& ids) { got = ids; });
        rig.player.play(ten, row.start, false, std::nullopt);
        rig.settle();
        EXPECT_EQ(got, row.ids);
    }
}

TEST_F(PlayerScenario, AppliesTheLoudnessGainOfEachTrack) {
    auto loud = [&](const std::string& id, int64_t number, std::optional<double> lufs,
                    std::optional<double> peak) {
        Track track = makeTrack(id, sA, "album", number);
        track.loudnessLufs = lufs;
        track.truePeakDb = peak;
        track.albumLoudnessLufs = -18.0;
        track.albumPeakDb = -3.0;
        return track;
    };
    struct Row {
        const char* name;
        std::optional<bool> enabled;
        std::optional<TrackLoudness> stored;
        std::vector<Track> tracks;
        bool shuffle;
        float gainDb;
        bool limiter;
    };
    const TrackLoudness quietStored{-26.0, -2.0, std::nullopt, std::nullopt};
    const Row rows[] = {
        {"switched off", false, std::nullopt, {loud("a", 1, -20, -10)}, false, 0.0f, false},
        {"the track's own figures",
         std::nullopt,
         std::nullopt,
         {loud("a", 1, -20, -10)},
         false,
         4.0f,
         false},
        {"the stored figures win, and a boost near full scale needs the limiter",
         true,
         quietStored,
         {loud("a", 1, -20, -10)},
         false,
         10.0f,
         true},
        {"album neighbours play at the album's gain",
         true,
         std::nullopt,
         {loud("a", 1, -20, -10), loud("b", 2, -14, -1)},
         false,
         2.0f,
         false},
        {"never while shuffling",
         true,
         std::nullopt,
         {loud("a", 1, -20, -10), loud("b", 2, -14, -1)},
         true,
         4.0f,
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        if (row.enabled) {
            rig.player.setNormalizationEnabled([enabled = *row.enabled] { return enabled; });
        }
        rig.player.setLoudnessLookup([stored = row.stored](const std::string&) { return stored; });
        if (row.shuffle) {
            rig.player.toggleShuffle();
        }
        rig.player.play(row.tracks, 0, false, std::nullopt);
        rig.settle();
        ASSERT_EQ(rig.player.currentTrack()->id, "a");
        // The stage adds its limiter headroom on top of the track's gain.
        const double headroom = row.limiter ? NormalizationStage::kLimiterHeadroomDb : 0.0;
        EXPECT_NEAR(rig.player.decks().activeStage().gainDb(), row.gainDb + headroom, 1e-4);
        EXPECT_EQ(rig.player.decks().activeStage().isLimiterBypassed(), !row.limiter);
    }

    // Turning normalisation off takes effect on the playing track at once.
    Rig rig;
    bool enabled = true;
    rig.player.setNormalizationEnabled([&] { return enabled; });
    rig.player.play({loud("a", 1, -20, -10)}, 0, false, std::nullopt);
    rig.settle();
    EXPECT_NEAR(rig.player.decks().activeStage().gainDb(), 4.0f, 1e-4);
    enabled = false;
    rig.player.refreshNormalization();
    EXPECT_EQ(rig.player.decks().activeStage().gainDb(), 0.0f);
}

TEST_F(PlayerScenario, PausingDropsTheArmedTrackAndTheTickerArmsItAgain) {
    Rig rig;
    rig.player.play(album(), 0, false, std::nullopt);
    rig.run(0.5);
    ASSERT_TRUE(rig.player.hasArmedTrack());
    rig.player.pause();
    EXPECT_FALSE(rig.player.hasArmedTrack());
    rig.run(1.0);
    EXPECT_FALSE(rig.player.hasArmedTrack()) << "nothing is armed while paused";
    rig.player.togglePlayPause();
    rig.run(0.5);
    EXPECT_TRUE(rig.player.hasArmedTrack());
    // Still gapless after the pause.
    rig.run(2.0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.player.currentIndex() == 1; }));
}

// Paused, the position stays where playback stopped, however long the pause and whoever
// asks (the lyrics view looks it up whenever its lines or its height change); a resume goes
// on from there.
TEST_F(PlayerScenario, APausedTrackHoldsItsPositionUntilItPlaysOn) {
    struct Row {
        const char* name;
        std::optional<double> seek; // before playing on
        double played;              // seconds rendered before the pause
        double pausedAt;            // the position the pause holds
    };
    const Row rows[] = {
        {"from the start", std::nullopt, 1.0, 1.0},
        {"after a seek", 0.25, 1.0, 1.25},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.player.play({makeTrack("long", sLong, "album", 1)}, 0, false, std::nullopt);
        rig.settle();
        if (row.seek) {
            rig.player.seek(*row.seek);
        }
        rig.run(row.played);
        rig.player.pause();
        EXPECT_NEAR(rig.player.currentPosition(), row.pausedAt, 0.05);
        rig.run(1.0); // the output goes on rendering silence
        EXPECT_NEAR(rig.player.currentPosition(), row.pausedAt, 0.05) << "a pause holds";
        ASSERT_TRUE(rig.player.togglePlayPause());
        rig.run(1.0);
        EXPECT_NEAR(rig.player.currentPosition(), row.pausedAt + 1.0, 0.05)
            << "a resume plays on from the pause";
    }
}

// Whoever reads the position after a seek or a start (the lyrics at the seek's signal, the
// clock, the media keys' Seeked, the saved state) reads where it goes until the decks have
// taken it up, however long a paused device renders nothing, and the clock runs on from there.
TEST_F(PlayerScenario, ThePositionAfterASeekOrAStartIsItsTargetUntilTheDecksTakeItUp) {
    struct Row {
        const char* name;
        std::function<void(Rig&)> before; // playing from the start of `long`, or of the album
        std::function<void(Rig&)> move;
        double target;
        bool playsOn; // after the move; else paused, and a resume plays on
    };
    const auto longTrack = [](Rig& rig) {
        rig.player.play({makeTrack("long", sLong, "album", 1)}, 0, false, std::nullopt);
    };
    const auto theAlbum = [this](Rig& rig) { rig.player.play(album(), 0, false, std::nullopt); };
    const Row rows[] = {
        {"paused from 3.0 after 1.5 s, no chunk rendered since",
         [&](Rig& rig) {
             longTrack(rig);
             rig.settle();
             rig.player.seek(3.0);
             rig.run(1.5);
             rig.player.pause();
         },
         [](Rig& rig) { rig.player.seek(1.0); }, 1.0, false},
        {"paused, the pause rendered",
         [&](Rig& rig) {
             longTrack(rig);
             rig.run(1.5);
             rig.player.pause();
             rig.run(0.5);
         },
         [](Rig& rig) { rig.player.seek(0.5); }, 0.5, false},
        {"playing", [&](Rig& rig) { longTrack(rig); rig.run(1.5); },
         [](Rig& rig) { rig.player.seek(1.0); }, 1.0, true},
        {"a skip to the next track",
         [&](Rig& rig) { theAlbum(rig); rig.run(1.5); },
         [](Rig& rig) {
             rig.player.next();
             rig.settle();
         },
         0.0, true},
        {"a seek in the track the hand-over started",
         [&](Rig& rig) {
             theAlbum(rig);
             rig.run(2.5);
             ASSERT_EQ(rig.player.currentIndex(), 1);
         },
         [](Rig& rig) { rig.player.seek(0.5); }, 0.5, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig(new HandOffOutput);
        row.before(rig);
        rig.settle();
        std::vector<double> atTheSignal;
        QObject::connect(&rig.player, &Player::seekCountChanged, &rig.player,
                         [&] { atTheSignal.push_back(rig.player.currentPosition()); });
        row.move(rig);
        EXPECT_NEAR(rig.player.currentPosition(), row.target, 1e-9);
        for (const double read : atTheSignal) {
            EXPECT_NEAR(read, row.target, 1e-9) << "read at the seek's signal";
        }
        if (!row.playsOn) {
            rig.clock.advance(2s);
            EXPECT_NEAR(rig.player.currentPosition(), row.target, 1e-9) << "the pause holds it";
            ASSERT_TRUE(rig.player.togglePlayPause());
        }
        // A ticker pass before the first chunk publishes the target, not the old stretch's time.
        rig.clock.advance(500ms);
        rig.settle();
        EXPECT_NEAR(rig.player.positionSec(), row.target, 1e-9);
        const auto saved = rig.player.snapshot();
        ASSERT_TRUE(saved);
        EXPECT_NEAR(saved->positionSec, row.target, 1e-9) << "the state saved now";
        rig.run(1.0);
        EXPECT_NEAR(rig.player.currentPosition(), row.target + 1.0, 0.02)
            << "the clock runs on from the target";
    }
}

// The next track is armed to start where the sought stretch ends, not where the stretch the
// decks still play before they take up the seek would have ended.
TEST_F(PlayerScenario, AnArmAfterASeekWaitsForTheDecksAndJoinsTheSoughtStretch) {
    Rig rig(new HandOffOutput);
    rig.player.play(album(), 0, false, std::nullopt);
    rig.run(0.5);
    rig.player.seek(0.25);
    const size_t from = rig.heard.size();
    rig.clock.advance(500ms); // the ticker's pass, before any chunk has taken the seek up
    rig.settle();
    EXPECT_FALSE(rig.player.hasArmedTrack());
    rig.run(3.0);
    ASSERT_TRUE(rig.waitFor([&] { return rig.player.currentIndex() == 1; }));
    std::vector<float> expected = stereoOf(sA);
    expected.erase(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(0.25 * 44100) * 2);
    const std::vector<float> b = stereoOf(sB);
    expected.insert(expected.end(), b.begin(), b.begin() + 44100);
    EXPECT_EQ(firstMismatch(std::vector<float>(rig.heard.begin() + static_cast<ptrdiff_t>(from),
                                               rig.heard.end()),
                            expected),
              -1)
        << "a is heard from the seek, then b with no gap";
}

TEST_F(PlayerScenario, SnapshotAndRestoreRebuildTheQueue) {
    Rig rig;
    EXPECT_FALSE(rig.player.snapshot()) << "nothing queued";
    rig.player.play(album(), 1, false, std::nullopt);
    auto plain = rig.player.snapshot();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->songIds, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(plain->index, 1);
    EXPECT_EQ(plain->repeatMode, "OFF");
    EXPECT_EQ(plain->contextType, "SONG");
    EXPECT_EQ(plain->contextId, std::nullopt);

    // A weighted shuffle can queue a track twice; the natural order keeps it once.
    Rig restored;
    const std::vector<Track> played{makeTrack("a", sA), makeTrack("b", sB), makeTrack("a", sA),
                                    makeTrack("c", sC)};
    restored.player.restore(played, 9, true, RepeatMode::One, PlaybackContext::artist("x"), 0);
    EXPECT_EQ(idsOf(restored.player.naturalQueue()), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(restored.player.shuffleOrder(), (std::vector<int64_t>{0, 1, 0, 2}));
    EXPECT_EQ(restored.player.currentIndex(), 3);
    EXPECT_EQ(restored.player.pendingResumeSec(), std::nullopt);
    auto again = restored.player.snapshot();
    ASSERT_TRUE(again);
    EXPECT_EQ(again->songIds, (std::vector<std::string>{"a", "b", "a", "c"}));
    EXPECT_EQ(again->repeatMode, "ONE");
    EXPECT_EQ(again->contextType, "ARTIST");
    EXPECT_EQ(again->contextId, "x");
    EXPECT_TRUE(again->shuffle);
}

TEST_F(PlayerScenario, ANextTrackInAnotherFormatStartsAfterTheOnlyAcceptedGap) {
    Rig rig;
    rig.player.play({makeTrack("a", sA), makeTrack("wide", sWide)}, 0, false, std::nullopt);
    rig.run(1.5);
    EXPECT_FALSE(rig.player.hasArmedTrack());
    rig.run(0.5);
    ASSERT_TRUE(rig.waitFor([&] { return rig.player.currentIndex() == 1; }));
    EXPECT_EQ(firstMismatch(rig.heard, stereoOf(sA)), -1);
    EXPECT_EQ(rig.output->sampleRate(), 48000);
    rig.heard.clear();
    rig.run(1.0);
    auto wide = stereoOf(sWide);
    EXPECT_EQ(firstMismatch(rig.heard, std::vector<float>(wide.begin(), wide.begin() + 48000 * 2)),
              -1)
        << "after the reconnect the new track starts at its first frame";
}

TEST_F(PlayerScenario, SeeksWithinAndPastTheCurrentTrack) {
    Rig rig;
    rig.player.play(album(), 0, false, std::nullopt);
    rig.run(1.0);
    ASSERT_TRUE(rig.player.hasArmedTrack());

    // Near the end: the armed track is dropped, and too little is left to arm it again, so
    // the next track starts from the completion.
    rig.player.seek(1.75);
    EXPECT_EQ(rig.player.seekCount(), 1);
    EXPECT_EQ(rig.player.positionSec(), 1.75);
    EXPECT_FALSE(rig.player.hasArmedTrack());
    rig.clock.advance(500ms);
    EXPECT_FALSE(rig.player.hasArmedTrack()) << "a quarter of a second is too little to arm";
    rig.heard.clear();
    rig.run(0.5);
    auto a = stereoOf(sA);
    const size_t from = static_cast<size_t>(1.75 * 44100) * 2;
    EXPECT_EQ(firstMismatch(rig.heard, std::vector<float>(a.begin() + from, a.end())), -1);
    ASSERT_TRUE(rig.waitFor([&] { return rig.player.currentIndex() == 1; }));
    EXPECT_EQ(rig.player.seekCount(), 1);

    struct Row {
        double target;
        double position;
        int index;
        int seekCount;
    };
    const Row rows[] = {
        {-5.0, 0.0, 1, 2},    // before the start: from 0
        {1.999, 1.999, 1, 3}, // the last frames still play
        {2.0, 0.0, 2, 3},     // the very end skips on, and is no completed seek
        {1e9, 0.0, 2, 3},     // the same for any target beyond it (repeat off: last track)
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        rig.player.seek(row.target);
        rig.settle();
        EXPECT_EQ(rig.player.positionSec(), row.position);
        EXPECT_EQ(rig.player.seekCount(), row.seekCount);
        EXPECT_EQ(rig.player.currentIndex(), row.index);
    }
    EXPECT_TRUE(rig.player.isStopped()) << "1e9 s on the last track ends the queue";

    // Seeking after the end leaves the last track paused at the new place, and a resume
    // plays from there.
    rig.player.seek(0.5);
    EXPECT_FALSE(rig.player.isStopped());
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.currentPosition(), 0.5);
    rig.heard.clear();
    rig.run(0.5);
    EXPECT_EQ(firstMismatch(rig.heard, std::vector<float>(rig.heard.size(), 0.0f)), -1)
        << "paused means silence";
    ASSERT_TRUE(rig.player.togglePlayPause());
    EXPECT_TRUE(rig.player.isPlaying());
    rig.heard.clear();
    rig.run(0.5);
    auto c = stereoOf(sC);
    EXPECT_EQ(
        firstMismatch(rig.heard, std::vector<float>(c.begin() + 44100, c.begin() + 44100 + 44100)),
        -1);
}

TEST_F(PlayerScenario, AFileThatOpensSlowlyNeverHoldsUpThePlayersThread) {
    HeldOpener opener;
    Rig rig;
    ReleaseAtExit releaseAtExit{opener};
    rig.player.setFileOpener(opener.opener());
    auto events = recordEvents(rig.player);

    // A 1 ms probe timer on the player's thread, and its worst lateness from just before
    // `play` until the held open has come back.
    using Clock = std::chrono::steady_clock;
    Clock::duration worst{};
    Clock::time_point last = Clock::now();
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        worst = std::max(worst, now - last - 1ms);
        last = now;
    });
    // The open is let go after 3 s, from another thread: a player that opened on its own
    // thread would sit in `play` until then.
    opener.hold(sA);
    std::thread releaser([&] {
        if (opener.waitUntilHeld()) {
            std::this_thread::sleep_for(3s);
        }
        opener.release();
    });
    std::vector<std::string> whileHeld;
    bool playingWhileHeld = true;
    bool trackWhileHeld = true;
    QTimer::singleShot(1000, &rig.player, [&] {
        whileHeld = *events;
        playingWhileHeld = rig.player.isPlaying();
        trackWhileHeld = rig.player.currentTrack().has_value();
    });
    QEventLoop loop;
    QObject::connect(&rig.player, &Player::isPlayingChanged, &loop, &QEventLoop::quit);
    QTimer::singleShot(10s, &loop, &QEventLoop::quit);
    probe.start();
    last = Clock::now();
    rig.player.play(album(), 0, false, PlaybackContext::album("album"));
    loop.exec();
    probe.stop();
    releaser.join();
    rig.settle();

    const double worstMs = std::chrono::duration<double, std::milli>(worst).count();
    std::cout << "[ lateness ] worst 1 ms probe lateness during a 3 s open: " << worstMs << " ms\n";
    RecordProperty("worstProbeLatenessMs", std::to_string(worstMs));
    // Goal 16 ms; the bound leaves room for a machine whose every core is busy under the
    // sanitizers (a thread may wait there for hundreds of milliseconds), and a blocking open
    // shows as the whole 3 s.
    EXPECT_LT(worstMs, 1500.0);

    // What `play` does at once; the start itself waits for the file.
    EXPECT_EQ(whileHeld, (std::vector<std::string>{"context", "queue", "currentIndex"}));
    EXPECT_FALSE(playingWhileHeld);
    EXPECT_FALSE(trackWhileHeld);
    EXPECT_EQ(std::vector<std::string>(events->begin() + std::min(events->size(), whileHeld.size()),
                                       events->end()),
              (std::vector<std::string>{"duration", "currentTrack", "isPlaying", "onPlay a",
                                        "onLyricsPriority", "onStateChange"}));
    ASSERT_TRUE(rig.player.isPlaying());

    // A skip whose file is slow: the current track plays on and nothing changes until the
    // next one is open; then it becomes current in the usual order.
    events->clear();
    opener.hold(sB);
    rig.player.next();
    ASSERT_TRUE(opener.waitUntilHeld());
    QCoreApplication::processEvents();
    EXPECT_TRUE(rig.player.isOpening());
    EXPECT_TRUE(events->empty());
    EXPECT_EQ(rig.player.currentTrack()->id, "a");
    EXPECT_EQ(rig.player.currentIndex(), 0);
    EXPECT_TRUE(rig.player.isPlaying());
    opener.release();
    rig.settle();
    EXPECT_EQ(*events, (std::vector<std::string>{"currentTrack", "currentIndex", "onPlay b",
                                                 "onLyricsPriority", "onStateChange"}));
}

TEST_F(PlayerScenario, AStaleArmResultIsIgnored) {
    struct Row {
        const char* name;
        std::function<void(Player&)> meanwhile;
        std::vector<std::string> played;
    };
    const Row rows[] = {
        {"sought meanwhile (a new token)",
         [](Player& player) { player.seek(0.2); },
         {"a", "b", "c"}},
        {"no longer next",
         [this](Player& player) { player.playNext({makeTrack("x", sC)}, std::nullopt); },
         {"a", "x", "b", "c"}},
        {"paused meanwhile", [](Player& player) { player.pause(); }, {"a", "b", "c"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        HeldOpener opener;
        Rig rig;
        ReleaseAtExit releaseAtExit{opener};
        rig.player.setFileOpener(opener.opener());
        std::vector<std::string> played;
        rig.player.setOnPlay(
            [&](const Track& track, const PlaybackContext&) { played.push_back(track.id); });
        opener.hold(sB);
        rig.player.play(album(), 0, false, PlaybackContext::album("album"));
        rig.settle();
        rig.output->render(44100 / 2);
        rig.clock.advance(0ms); // the ticker's first pass asks for "b"
        ASSERT_TRUE(opener.waitUntilHeld());
        ASSERT_TRUE(rig.player.isOpening());

        row.meanwhile(rig.player);
        opener.release();
        rig.settle();
        EXPECT_FALSE(rig.player.hasArmedTrack()) << "the late answer was armed";
        EXPECT_EQ(opener.opens(sB), 1);

        if (!rig.player.isPlaying()) {
            rig.player.togglePlayPause();
        }
        rig.run(0.5);
        EXPECT_TRUE(rig.player.hasArmedTrack()) << "the ticker arms what is next now";
        rig.run(8.0);
        ASSERT_TRUE(rig.waitFor([&] { return rig.player.isStopped(); }));
        EXPECT_EQ(played, row.played);
    }
}

TEST_F(PlayerScenario, ASkipFollowsItsTrackWhenTheQueueIsReorderedWhileItOpens) {
    HeldOpener opener;
    Rig rig;
    ReleaseAtExit releaseAtExit{opener};
    rig.player.setFileOpener(opener.opener());
    std::vector<Track> five = album();
    five.push_back(makeTrack("d", sA));
    five.push_back(makeTrack("e", sB));
    rig.player.play(five, 0, false, std::nullopt);
    rig.settle();
    opener.hold(sB);
    rig.player.next(); // "b", whose file is slow
    ASSERT_TRUE(opener.waitUntilHeld());
    rig.player.toggleShuffle();
    ASSERT_NE(rig.player.queue()[1].id, "b") << "the seed moves b";
    opener.release();
    rig.settle();
    ASSERT_TRUE(rig.player.currentTrack());
    EXPECT_EQ(rig.player.currentTrack()->id, "b");
    EXPECT_EQ(rig.player.queue()[static_cast<size_t>(rig.player.currentIndex())].id, "b");
}

TEST_F(PlayerScenario, ACompletionForAReplacedScheduleIsIgnored) {
    struct Row {
        const char* name;
        std::function<void(Player&)> replace;
        int index;
        const char* track;
    };
    const Row rows[] = {
        // A skip replaces the schedule once its file is open; meanwhile the skip decides.
        {"the user skipped", [](Player& player) { player.next(); }, 1, "b"},
        // A seek replaces it at once, with a new token: only the token stops the completion.
        {"the user sought", [](Player& player) { player.seek(0.5); }, 0, "a"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Rig rig;
        rig.player.play({makeTrack("a", sA), makeTrack("b", sB), makeTrack("c", sC)}, 0, false,
                        std::nullopt);
        rig.settle();
        // No clock pass yet, so nothing is armed: the end of "a" is a plain completion.
        rig.output->render(44100 * 2 + 4096);
        // Let the engine's event thread queue the finished schedule's completion, without
        // letting the main thread run it yet.
        std::this_thread::sleep_for(100ms);
        row.replace(rig.player); // the user was quicker
        rig.settle();
        QCoreApplication::processEvents();
        rig.run(0.5);
        EXPECT_EQ(rig.player.currentIndex(), row.index)
            << "the stale completion moved the queue on";
        EXPECT_EQ(rig.player.currentTrack()->id, row.track);
    }
}

TEST_F(PlayerScenario, RestoresToTheSavedPositionFromTheStateFile) {
    const auto folder = test::makeTemporaryFolder("restore");
    const auto longFile =
        test::makeAudioFile(folder, "long", AudioSpec().format("flac").seconds(45).tone(220));
    auto longTrack = makeTrack("long", longFile);
    longTrack.durationMs = 45000;
    const std::vector<Track> library{makeTrack("a", sA), longTrack, makeTrack("c", sC)};
    PlaybackStateStore store(folder / "library.sqlite");
    {
        Rig rig;
        rig.player.cycleRepeat();
        rig.player.play(library, 1, false, PlaybackContext::playlist("p1"));
        rig.player.setOnStateChange([&] {
            if (auto value = rig.player.snapshot()) {
                store.save(*value);
            }
        });
        rig.settle();
        rig.player.seek(42.5);
    }
    ASSERT_TRUE(std::filesystem::exists(folder / "playback_state.json"));
    auto restored = store.restore(library);
    ASSERT_TRUE(restored);

    Rig rig;
    rig.player.restore(restored->tracks, restored->position, restored->shuffle, restored->repeat,
                       restored->context, restored->positionSec);
    EXPECT_TRUE(rig.player.isStopped());
    EXPECT_FALSE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.positionSec(), 42.5);
    EXPECT_EQ(rig.player.pendingResumeSec(), 42.5);
    EXPECT_EQ(rig.player.durationSec(), 45.0);
    EXPECT_EQ(rig.player.currentTrack()->id, "long");
    EXPECT_EQ(rig.player.repeatMode(), RepeatMode::All);
    EXPECT_EQ(rig.player.activeContext(), PlaybackContext::playlist("p1"));

    ASSERT_TRUE(rig.player.togglePlayPause());
    rig.settle();
    EXPECT_TRUE(rig.player.isPlaying());
    EXPECT_EQ(rig.player.positionSec(), 42.5);
    EXPECT_EQ(rig.player.pendingResumeSec(), std::nullopt);
    rig.run(0.5);
    auto whole = stereoOf(longFile);
    const size_t from = static_cast<size_t>(42.5 * 44100) * 2;
    EXPECT_EQ(firstMismatch(rig.heard,
                            std::vector<float>(whole.begin() + from, whole.begin() + from + 44100)),
              -1);
    EXPECT_NEAR(rig.player.positionSec(), 43.0, 0.02);

    // The resume position was used up: the next start from stopped begins at 0.
    rig.player.cycleRepeat(); // all -> one
    rig.player.cycleRepeat(); // one -> off
    rig.player.next();
    rig.settle();
    rig.player.next();
    rig.settle();
    ASSERT_TRUE(rig.player.isStopped());
    rig.player.togglePlayPause();
    rig.settle();
    EXPECT_EQ(rig.player.positionSec(), 0.0);
    EXPECT_EQ(rig.player.seekCount(), 1);
}

TEST_F(PlayerScenario, TheTickerPublishesThePositionAndTicksOnEverySecondPlayingPass) {
    Rig rig;
    int ticks = 0;
    rig.player.setOnPositionTick([&] { ++ticks; });
    const std::vector<Track> single{makeTrack("a", sA)};
    rig.player.play(single, 0, false, std::nullopt);
    rig.player.play(single, 0, false, std::nullopt);
    rig.settle();
    // One ticker and one meter loop, however often playback starts.
    EXPECT_EQ(rig.clock.pendingDelays(), (std::vector<LoopClock::Duration>{0ms, 0ms}));

    rig.output->render(44100 / 4);
    rig.clock.advance(0ms); // first pass
    EXPECT_EQ(ticks, 0);
    EXPECT_NEAR(rig.player.positionSec(), 0.25, 0.02);
    rig.clock.advance(500ms); // second pass
    EXPECT_EQ(ticks, 1);
    rig.clock.advance(500ms);
    EXPECT_EQ(ticks, 1);

    // Paused passes neither count nor move the position.
    rig.player.pause();
    const double pausedAt = rig.player.positionSec();
    rig.clock.advance(2000ms);
    EXPECT_EQ(ticks, 1);
    EXPECT_EQ(rig.player.positionSec(), pausedAt);
    rig.player.togglePlayPause();
    rig.clock.advance(500ms);
    EXPECT_EQ(ticks, 2);

    // The deck's clock runs on past the end until the completion is handled; the published
    // position stops at the duration.
    rig.output->render(44100 * 3);
    rig.clock.advance(500ms);
    EXPECT_EQ(rig.player.positionSec(), rig.player.durationSec());
}

TEST_F(PlayerScenario, TheMeterFollowsTheProgrammeAndFallsBackToItsIdleRhythm) {
    Rig rig;
    int published = 0;
    rig.player.setOnMeterLevels([&](const std::vector<float>&) { ++published; });
    rig.player.play({makeTrack("tone", sTone)}, 0, false, std::nullopt);
    rig.settle();
    rig.meterPasses(30);
    EXPECT_EQ(rig.clock.pendingDelays(), (std::vector<LoopClock::Duration>{33ms, 500ms}));
    const auto full = rig.player.meterLevels();
    EXPECT_GT(*std::max_element(full.begin(), full.end()), 0.5f);
    EXPECT_GT(published, 0);
    EXPECT_TRUE(rig.player.sampleMeterLevels());

    // Half the volume: the meter still shows the programme level.
    rig.player.setVolume(0.5f);
    rig.meterPasses(30);
    const auto half = rig.player.meterLevels();
    for (size_t band = 0; band < full.size(); ++band) {
        EXPECT_NEAR(half[band], full[band], 0.05f) << "band " << band;
    }
    // Near silence at the output: nothing to show.
    rig.player.setVolume(0.00005f);
    rig.meterPasses(2);
    const auto muted = rig.player.sampleMeterLevels();
    ASSERT_TRUE(muted);
    EXPECT_EQ(*std::max_element(muted->begin(), muted->end()), 0.0f);
    rig.player.setVolume(1.0f);
    rig.meterPasses(10);

    // After a pause the levels fall back while the meter loop keeps its rhythm, then both
    // loops rest: nothing waits on the clock and nothing is published.
    rig.player.pause();
    rig.clock.advance(100ms);
    EXPECT_TRUE(rig.player.areLoopsRunning()) << "the meter still falls back";
    rig.clock.advance(2900ms);
    for (float level : rig.player.meterLevels()) {
        EXPECT_LT(level, 0.5f / SyncedMeter::kSegments);
    }
    const int before = published;
    EXPECT_TRUE(rig.clock.pendingDelays().empty()) << "a paused player wakes nobody";
    EXPECT_FALSE(rig.player.areLoopsRunning());
    rig.clock.advance(1000ms);
    EXPECT_EQ(published, before);

    // Playing again wakes both loops, and the meter moves with the programme at once.
    rig.player.togglePlayPause();
    EXPECT_TRUE(rig.player.areLoopsRunning());
    rig.meterPasses(10);
    EXPECT_EQ(rig.clock.pendingDelays(), (std::vector<LoopClock::Duration>{33ms, 500ms}));
    EXPECT_GT(published, before);
    const auto again = rig.player.meterLevels();
    EXPECT_GT(*std::max_element(again.begin(), again.end()), 0.5f);
}

// A meter nobody sees (a minimised window) costs no pass while the music plays on; shown again
// it shows what is heard then, and one hidden while lit falls back once shown after a pause.
TEST_F(PlayerScenario, AMeterNobodySeesRestsWhilePlayingAndTakesUpTheLevelsWhenShown) {
    Rig rig;
    int published = 0;
    rig.player.setOnMeterLevels([&](const std::vector<float>&) { ++published; });
    rig.player.setMeterShown(false); // hidden before the first playback
    rig.player.play({makeTrack("tone", sTone)}, 0, false, std::nullopt);
    rig.settle();
    rig.meterPasses(15);
    EXPECT_EQ(published, 0);
    EXPECT_FALSE(rig.player.isMeterRunning());
    EXPECT_EQ(rig.clock.pendingDelays(), (std::vector<LoopClock::Duration>{500ms}))
        << "the ticker alone";
    EXPECT_GT(rig.player.positionSec(), 0.0) << "the music plays on";

    rig.player.setMeterShown(true);
    rig.meterPasses(15);
    const auto shown = rig.player.meterLevels();
    EXPECT_GT(*std::max_element(shown.begin(), shown.end()), 0.5f);
    EXPECT_EQ(rig.clock.pendingDelays(), (std::vector<LoopClock::Duration>{33ms, 500ms}));

    // Hidden while lit, paused, then shown: the lit meter falls back and the loop rests.
    rig.player.setMeterShown(false);
    rig.player.pause();
    rig.clock.advance(3000ms);
    EXPECT_TRUE(rig.clock.pendingDelays().empty());
    EXPECT_GT(*std::max_element(rig.player.meterLevels().begin(), rig.player.meterLevels().end()),
              0.5f)
        << "nothing computed while hidden";
    rig.player.setMeterShown(true);
    EXPECT_TRUE(rig.player.isMeterRunning());
    rig.clock.advance(3000ms);
    for (float level : rig.player.meterLevels()) {
        EXPECT_LT(level, 0.5f / SyncedMeter::kSegments);
    }
    EXPECT_FALSE(rig.player.areLoopsRunning());
}

// However playback comes to rest, the ticker and the meter loop stop with it and start again
// with the next playback, one of each, with the position and the tick hook where they were.
TEST_F(PlayerScenario, BothLoopsRestWithPlaybackAndWakeWithIt) {
    struct Case {
        const char* name;
        std::vector<Track> tracks;
        std::function<void(Rig&)> rest;
        std::function<void(Player&, const std::vector<Track>&)> wake;
    };
    const auto toggle = [](Player& p, const std::vector<Track>&) { p.togglePlayPause(); };
    const std::vector<Track> longTrack{makeTrack("long", sLong)};
    const std::vector<Track> shortTrack{makeTrack("a", sA)};
    const std::vector<Case> cases{
        {"pause, then toggle", longTrack, [](Rig& r) { r.player.pause(); }, toggle},
        {"toggle twice", longTrack, [](Rig& r) { r.player.togglePlayPause(); }, toggle},
        {"pause, then play anew", longTrack, [](Rig& r) { r.player.pause(); },
         [](Player& p, const std::vector<Track>& t) { p.play(t, 0, false, std::nullopt); }},
        {"the queue ends, then toggle", shortTrack,
         [](Rig& r) {
             r.run(2.0);
             ASSERT_TRUE(r.waitFor([&] { return r.player.isStopped(); }));
         },
         toggle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        int ticks = 0;
        rig.player.setOnPositionTick([&] { ++ticks; });
        EXPECT_FALSE(rig.player.areLoopsRunning()) << "nothing runs before the first playback";
        const std::vector<Track>& tracks = c.tracks;
        rig.player.play(tracks, 0, false, std::nullopt);
        rig.settle();
        rig.run(1.0);
        ASSERT_TRUE(rig.player.isPlaying());
        const int ticksPlaying = ticks;
        EXPECT_GT(ticksPlaying, 0);

        c.rest(rig);
        rig.clock.advance(3000ms); // the meter falls back, then both loops find nothing to do
        EXPECT_TRUE(rig.clock.pendingDelays().empty());
        EXPECT_FALSE(rig.player.areLoopsRunning());
        const double restedAt = rig.player.positionSec();
        const int ticksRested = ticks;
        rig.clock.advance(5000ms);
        EXPECT_EQ(ticks, ticksRested);
        EXPECT_EQ(rig.player.positionSec(), restedAt);

        c.wake(rig.player, tracks);
        rig.settle();
        ASSERT_TRUE(rig.player.isPlaying());
        rig.run(1.5);
        EXPECT_TRUE(rig.player.areLoopsRunning());
        EXPECT_GT(ticks, ticksRested) << "the tick hook fires again";
        const auto waiting = rig.clock.pendingDelays();
        EXPECT_EQ(waiting.size(), 2u) << "one ticker and one meter loop";
    }
}

TEST_F(PlayerScenario, AnEngineThatCannotStartIsLoggedAndNothingChanges) {
    // No sound server at this address: opening the output fails.
    const char* saved = std::getenv("PULSE_SERVER");
    const std::string previous = saved ? saved : "";
    ::setenv("PULSE_SERVER", ("unix:" + missing("no-server").string()).c_str(), 1);
    test::ManualClock clock;
    Player player(std::make_unique<PulseOutput>(), clock, makeSeededRandom(1));
    LogCapture logs;
    player.play(album(), 0, false, std::nullopt);
    ASSERT_TRUE(test::settle(player));
    if (saved) {
        ::setenv("PULSE_SERVER", previous.c_str(), 1);
    } else {
        ::unsetenv("PULSE_SERVER");
    }
    EXPECT_TRUE(logs.contains("[Player] engine start failed: "));
    EXPECT_FALSE(logs.contains("cannot open"));
    EXPECT_FALSE(player.isPlaying());
    EXPECT_FALSE(player.currentTrack());
    EXPECT_EQ(player.currentIndex(), 0);
}

// Where `heard` holds `expected` around frame `at` of `expected` (stereo), found by
// matching a stretch just before it; none when nothing matches.
std::optional<int64_t> alignAt(const std::vector<float>& heard, const std::vector<float>& expected,
                               int64_t at) {
    const int64_t probe = at - 512;
    const auto frames = static_cast<int64_t>(heard.size() / 2);
    std::optional<int64_t> best;
    double bestError = 1e300;
    for (int64_t start = 0; start + 1024 <= frames; ++start) {
        double error = 0;
        for (int64_t i = 0; i < 1024 && error < bestError; ++i) {
            const double d = heard[(start + i) * 2] - expected[(probe + i) * 2];
            error += d * d;
        }
        if (error < bestError) {
            bestError = error;
            best = start - probe;
        }
    }
    return best;
}

TEST(PlayerOnPulse, AnAlbumReachesTheSinkSampleContinuousAcrossBothHandOvers) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const auto folder = test::makeTemporaryFolder("pulse");
    const auto audio = AudioSpec().format("flac").sampleRate(48000).seconds(2.0);
    const std::vector<std::filesystem::path> files{
        test::makeAudioFile(folder, "one", AudioSpec(audio).tone(440, 0.4)),
        test::makeAudioFile(folder, "two", AudioSpec(audio).tone(587, 0.4)),
        test::makeAudioFile(folder, "three", AudioSpec(audio).tone(740, 0.4))};
    const auto recording = folder / "monitor.f32";
    const test::OwnSink sink;
    ASSERT_TRUE(sink.loaded()) << sink.error();
    std::thread recorder([&] {
        test::runProcess({"sh", "-c",
                          "exec timeout -s INT 9 parec -d '" + sink.monitor() +
                              "' --format=float32le --rate=48000 --channels=2 "
                              "--latency-msec=250 --raw > '" +
                              recording.string() + "'"});
    });
    // Audio before parec is attached to the monitor would be missed.
    EXPECT_TRUE(test::waitForPulseRecording()) << "parec did not attach";

    {
        SystemLoopClock clock;
        // A roomy buffer: an underrun on a busy machine would shift the recording, not the
        // hand-over, but it would make the comparison harder than it needs to be.
        Player player(std::make_unique<PulseOutput>(150), clock, makeSeededRandom(5));
        std::vector<Track> album;
        for (int i = 0; i < 3; ++i) {
            album.push_back(makeTrack(files[i].stem().string(), files[i], "album", i + 1));
        }
        QSignalSpy started(&player, &Player::currentTrackChanged);
        player.play(album, 0, false, PlaybackContext::album("album"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying(); }, 30000));
        EXPECT_TRUE(QTest::qWaitFor([&] { return player.isStopped(); }, 60000));
        EXPECT_EQ(started.count(), 3);
    }
    recorder.join();

    const auto heard = test::readRawFloats(recording);
    std::vector<float> expected;
    for (const auto& file : files) {
        auto samples = stereoOf(file);
        expected.insert(expected.end(), samples.begin(), samples.end());
    }
    ASSERT_GT(heard.size(), expected.size()) << "the monitor recorded too little";
    for (const int64_t handOver : {int64_t{96000}, int64_t{192000}}) {
        SCOPED_TRACE(handOver);
        const auto offset = alignAt(heard, expected, handOver);
        ASSERT_TRUE(offset);
        // The null sink keeps 16-bit samples: allow their rounding, far below any dropped or
        // repeated frame, gap or click.
        float worst = 0;
        int64_t worstFrame = 0;
        for (int64_t f = handOver - 4800; f < handOver + 4800; ++f) {
            for (int c = 0; c < 2; ++c) {
                const float d = std::abs(heard[(*offset + f) * 2 + c] - expected[f * 2 + c]);
                if (d > worst) {
                    worst = d;
                    worstFrame = f;
                }
            }
        }
        EXPECT_LT(worst, 1e-3f) << "at frame " << worstFrame;
    }
}

// When the first sound of a song was rendered, stamped on the render thread itself: a test
// thread that wakes late on a busy machine would stamp it late, and the time since it short.
struct FirstSound {
    std::atomic<int64_t> renderedAtNs{0};

    static void notice(void* context, const float* mix, int channels, int frames) noexcept {
        auto* self = static_cast<FirstSound*>(context);
        if (self->renderedAtNs.load(std::memory_order_relaxed) != 0) {
            return;
        }
        for (int i = 0; i < channels * frames; ++i) {
            if (std::abs(mix[i]) > 0.01f) {
                self->renderedAtNs.store(
                    std::chrono::steady_clock::now().time_since_epoch().count(),
                    std::memory_order_release);
                return;
            }
        }
    }
    [[nodiscard]] double secondsSince() const {
        const std::chrono::steady_clock::time_point at(
            std::chrono::steady_clock::duration(renderedAtNs.load(std::memory_order_acquire)));
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - at).count();
    }
};

TEST(PlayerOnPulse, ThePositionFollowsWhatIsHeardNotWhatIsRendered) {
    VORRATA_REQUIRE_SERVICE("pulse");
    const auto folder = test::makeTemporaryFolder("heard");
    const auto file = test::makeAudioFile(
        folder, "long", AudioSpec().format("flac").sampleRate(48000).seconds(10).tone(440, 0.4));
    SystemLoopClock clock;
    FirstSound firstSound;
    Player player(std::make_unique<PulseOutput>(), clock, makeSeededRandom(5));
    ASSERT_TRUE(player.engine().addRenderNotify(&FirstSound::notice, &firstSound));
    player.play({makeTrack("long", file)}, 0, false, std::nullopt);
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying(); }, 30000));
    PlayerNode& node = player.decks().activePlayer();
    auto renderedSec = [&] {
        const auto at = node.lastRenderTime();
        const auto frames = at ? node.playerTimeForNodeTime(*at) : std::nullopt;
        return frames ? static_cast<double>(*frames) / 48000.0 : -1.0;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return renderedSec() >= 0 && firstSound.renderedAtNs.load() != 0; }, 30000));

    // The output keeps a few hundred milliseconds queued, far ahead of the listener; the
    // position never runs ahead of the time since the first sound was rendered.
    // A loaded machine may let the render thread fall behind for a while, so the lead is
    // looked for over up to three seconds.
    double mostAhead = 0;
    for (int i = 0; i < 60 && (i < 20 || mostAhead < 0.15); ++i) {
        QTest::qWait(50);
        const double position = player.currentPosition();
        const double elapsed = firstSound.secondsSince();
        EXPECT_LE(position, elapsed + 0.05) << "pass " << i;
        mostAhead = std::max(mostAhead, renderedSec() - position);
    }
    EXPECT_GE(player.engine().outputLatency(), 0.15);
    EXPECT_GE(mostAhead, 0.15) << "rendering ran as far ahead as the buffer";
    // The null sink may take a while to take up a stream after its first flush.
    EXPECT_TRUE(QTest::qWaitFor([&] { return player.currentPosition() > 0.3; }, 30000))
        << "the position moves on";
}

} // namespace
} // namespace vorrata

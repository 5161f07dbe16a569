#include "ui/nowplaying/TimedLyricsController.h"

#include "audio/OfflineOutput.h"
#include "library/RandomSource.h"
#include "playback/Player.h"
#include "support/AudioFixture.h"
#include "support/ManualClock.h"
#include "support/PlayerSettle.h"
#include "support/TestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <limits>
#include <memory>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

using test::settle;

std::vector<LyricLine> linesAt(std::initializer_list<double> times) {
    std::vector<LyricLine> lines;
    int n = 0;
    for (double time : times) {
        lines.push_back({time, "line " + std::to_string(n++)});
    }
    return lines;
}

struct Rig {
    test::ManualClock clock;
    double position = 0;
    TimedLyricsController timed;
    QAbstractItemModelTester tester{timed.lines()};

    Rig() {
        timed.setClock(clock);
        timed.setPosition([this] { return position; });
    }
};

TEST(TimedLyricsController, TheCurrentLineIsTheLastOneStarted) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double position;
        int active;
    } rows[] = {{0.5, -1}, {1.0, 0}, {2.9, 0}, {3.0, 2}, {99, 3}, {nan, -1}, {-1, -1}};
    Rig rig;
    rig.timed.setLines(linesAt({1, 3, 3, 5})); // equal times: the last of them
    for (const auto& row : rows) {
        SCOPED_TRACE(row.position);
        rig.position = row.position;
        rig.timed.refresh();
        EXPECT_EQ(rig.timed.activeIndex(), row.active);
        EXPECT_EQ(rig.timed.scrollRow(), std::max(row.active, 0));
    }
}

TEST(TimedLyricsController, CopesWithLongAndOddLyrics) {
    Rig rig;
    std::vector<LyricLine> lines;
    for (int i = 0; i < 10'000; ++i) {
        lines.push_back(
            {static_cast<double>(i / 4), i == 5000 ? std::string(100'000, 'x') : "line"});
    }
    lines.push_back({1e7, "past the end of any song"});
    rig.timed.setLines(lines);
    rig.position = 1250.0; // lines 5000 to 5003 share this time: the last of them
    rig.timed.refresh();
    EXPECT_EQ(rig.timed.activeIndex(), 5003);
    const auto* model = rig.timed.lines();
    EXPECT_EQ(model->data(model->index(5000), LyricLinesModel::TextRole).toString().size(),
              100'000);
    rig.position = 1e6; // the song ends before the last line
    rig.timed.refresh();
    EXPECT_EQ(rig.timed.activeIndex(), 9999);
    rig.timed.setLines({}); // a timed display without lines
    EXPECT_EQ(rig.timed.activeIndex(), -1);
    EXPECT_EQ(rig.timed.scrollRow(), 0);
}

TEST(TimedLyricsController, MovingTheLineUpdatesOnlyTheRowsBetween) {
    Rig rig;
    std::vector<LyricLine> lines;
    for (int i = 0; i < 100; ++i) {
        lines.push_back({static_cast<double>(i), i % 10 == 0 ? "" : "words"});
    }
    rig.timed.setLines(lines);
    QSignalSpy changed(rig.timed.lines(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(rig.timed.lines(), &QAbstractItemModel::modelReset);
    const auto span = [&] {
        const auto args = changed.takeFirst();
        return std::pair(args[0].toModelIndex().row(), args[1].toModelIndex().row());
    };
    rig.position = 40.5;
    rig.timed.refresh();
    EXPECT_EQ(span(), std::pair(0, 40)); // from no line: every row up to the new one
    rig.position = 42.5;
    rig.timed.refresh();
    EXPECT_EQ(span(), std::pair(40, 42));
    rig.position = 10;
    rig.timed.refresh();
    EXPECT_EQ(span(), std::pair(10, 42));
    rig.timed.refresh(); // no move, no update
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(reset.count(), 0);

    const auto* model = rig.timed.lines();
    const auto role = [&](int row, int role) { return model->data(model->index(row), role); };
    EXPECT_TRUE(role(10, LyricLinesModel::IsActiveRole).toBool());
    EXPECT_TRUE(role(10, LyricLinesModel::IsBreakRole).toBool()); // an empty line is a break
    EXPECT_TRUE(role(9, LyricLinesModel::IsPastRole).toBool());
    EXPECT_FALSE(role(11, LyricLinesModel::IsPastRole).toBool());
}

TEST(TimedLyricsController, ScrollingPausesFollowingForThreeSecondsFromTheLastScroll) {
    Rig rig;
    rig.timed.setLines(linesAt({1, 2, 3}));
    rig.timed.pauseFollowing();
    EXPECT_FALSE(rig.timed.following());
    rig.clock.advance(2000ms);
    rig.timed.pauseFollowing(); // another scroll phase restarts the wait
    rig.clock.advance(2999ms);
    EXPECT_FALSE(rig.timed.following());
    rig.clock.advance(1ms);
    EXPECT_TRUE(rig.timed.following());

    // A line click resumes at once, and the old wait does not flip anything later.
    rig.timed.pauseFollowing();
    rig.timed.lineClicked(1);
    EXPECT_TRUE(rig.timed.following());
    rig.timed.pauseFollowing();
    rig.clock.advance(1000ms);
    rig.timed.lineClicked(99); // no such line: nothing
    EXPECT_FALSE(rig.timed.following());
}

// A player over an 8 s song in virtual time, followed by lines at 0, 2, 4 and 6 s.
struct PlayingRig {
    const std::filesystem::path file = test::makeAudioFile(test::makeTemporaryFolder("timed"),
                                                           "song", test::AudioSpec().seconds(8));
    test::ManualClock clock;
    OfflineOutput* output = new OfflineOutput;
    Player player{std::unique_ptr<AudioOutput>(output), clock};
    TimedLyricsController timed;

    PlayingRig() {
        timed.setClock(clock);
        timed.setLines(linesAt({0.0, 2.0, 4.0, 6.0}));
        timed.setPlayer(&player);
    }

    bool start() {
        Track track{};
        track.id = "song";
        track.title = "Song";
        track.durationMs = 8000;
        track.filePath = file.string();
        player.play({track}, 0, false, std::nullopt);
        return settle(player);
    }

    // `quarters` quarter seconds of audio heard, the clock moving with them.
    void play(int quarters) {
        for (int i = 0; i < quarters; ++i) {
            output->render(output->sampleRate() / 4);
            clock.advance(250ms);
        }
    }

    [[nodiscard]] long pendingPolls() const {
        const auto delays = clock.pendingDelays();
        return std::count(delays.begin(), delays.end(), TimedLyricsController::kPollInterval);
    }
};

TEST(TimedLyricsController, FollowsThePlayerAndItsSeeks) {
    PlayingRig rig;
    ASSERT_TRUE(rig.start());
    rig.play(10); // 2.5 s of audio, polled every 100 ms
    EXPECT_EQ(rig.timed.activeIndex(), 1);

    // A paused seek moves the line at once and brings following back.
    rig.player.pause();
    rig.timed.pauseFollowing();
    rig.player.seek(4.5);
    ASSERT_TRUE(settle(rig.player));
    EXPECT_EQ(rig.timed.activeIndex(), 2);
    EXPECT_TRUE(rig.timed.following());
    EXPECT_FALSE(rig.player.isPlaying());

    // A click seeks to the line's time.
    rig.timed.lineClicked(3);
    ASSERT_TRUE(settle(rig.player));
    EXPECT_DOUBLE_EQ(rig.player.positionSec(), 6.0);
    EXPECT_EQ(rig.timed.activeIndex(), 3);
}

// Held while nothing of the window can be seen: no poll wakes and the line stays; let go, it
// moves to where the music is at once and the poll runs again.
TEST(TimedLyricsController, HeldItNeitherPollsNorMovesAndLetGoItShowsTheLineNow) {
    PlayingRig rig;
    ASSERT_TRUE(rig.start());
    rig.play(2);
    EXPECT_EQ(rig.timed.activeIndex(), 0);
    EXPECT_EQ(rig.pendingPolls(), 1);

    QSignalSpy moves(&rig.timed, &TimedLyricsController::activeIndexChanged);
    rig.timed.setHeld(true);
    rig.play(16); // to 4.5 s: past the second and the third line's start
    EXPECT_EQ(moves.count(), 0);
    EXPECT_EQ(rig.timed.activeIndex(), 0);
    EXPECT_EQ(rig.pendingPolls(), 0) << "a held list waits for nothing";

    rig.timed.setHeld(false);
    EXPECT_EQ(rig.timed.activeIndex(), 2);
    EXPECT_EQ(moves.count(), 1);
    EXPECT_EQ(rig.pendingPolls(), 1);
}

} // namespace
} // namespace vorrata

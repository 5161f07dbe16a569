/*
 * Exercises the song preview's states over fake playbacks: a preview pauses the main player, waits
 * for a resolver to find a clip, plays it at the main volume and afterwards gives the main player
 * back. Stage wires this up and makes a latch for each toggle, so a test decides when and in which
 * order the answers arrive. The helpers that answer or end a clip process events before they
 * return, which lets the waiting coroutines finish before the next check.
 */
#include "ui/wishlist/SongPreview.h"

#include "support/Latch.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using State = SongPreview::State;
using Url = std::optional<QUrl>;

// Giving the player back is seen as a toggle. A toggle on a player that already plays would pause
// it, so the tests count toggles as well as reading the final state.
struct FakeMain final : MainPlayback {
    bool playing = false;
    bool gone = false;
    float level = 0.4F;
    int pauses = 0;
    int toggles = 0;
    [[nodiscard]] bool exists() const override { return !gone; }
    [[nodiscard]] bool isPlaying() const override { return playing; }
    [[nodiscard]] float volume() const override { return level; }
    void pause() override {
        ++pauses;
        playing = false;
    }
    void togglePlayPause() override {
        ++toggles;
        playing = !playing;
    }
};

struct FakeClip final : PreviewPlayback {
    double at = 0;
    std::optional<double> length;
    [[nodiscard]] double currentSeconds() const override { return at; }
    [[nodiscard]] std::optional<double> durationSeconds() const override { return length; }
};

// A free function and not a capturing lambda coroutine: its parameter is copied into the coroutine
// frame, whereas captures would go with the resolver object. The latch itself must outlive the
// wait.
QCoro::Task<Url> answerOf(test::Latch<Url>* latch) {
    co_return co_await latch->wait();
}

// A preview whose resolvers the test answers, over a main playback it watches.
struct Stage {
    std::shared_ptr<FakeMain> main = std::make_shared<FakeMain>();
    // Every resolver's answer, the latest per id in `answers`.
    std::vector<std::unique_ptr<test::Latch<Url>>> latches;
    std::map<std::string, test::Latch<Url>*> answers;
    std::vector<std::pair<QString, float>> started;
    FakeClip* clip = nullptr;
    // The preview gets the ownership of the clip. The raw pointer is kept to drive the clip and
    // holds good while the preview keeps it.
    SongPreview preview{[this](QUrl url, float volume) {
        started.emplace_back(url.toString(), volume);
        auto made = std::make_unique<FakeClip>();
        clip = made.get();
        return made;
    }};

    // A latch is made even when the toggle turns out to stop a preview, and then nobody waits on
    // it. The id's entry in answers moves to the new latch, while the earlier one stays alive in
    // latches.
    void toggle(const std::string& id) {
        latches.push_back(std::make_unique<test::Latch<Url>>());
        test::Latch<Url>* latch = latches.back().get();
        answers[id] = latch;
        preview.toggle(QString::fromStdString(id), main, [latch] { return answerOf(latch); });
    }
    void resolve(const std::string& id, Url url) {
        answers.at(id)->open(std::move(url));
        QCoreApplication::processEvents();
    }
    void end() {
        clip->onEnded();
        QCoreApplication::processEvents();
    }
    [[nodiscard]] State of(const std::string& id) const {
        return preview.state(QString::fromStdString(id));
    }
    // Ends the remaining waits while the members are still alive, since members are destroyed
    // after this body. Latches that are open already are skipped.
    ~Stage() {
        for (auto& latch : latches) {
            if (!latch->isOpen()) {
                latch->open(std::nullopt);
            }
        }
        QCoreApplication::processEvents();
    }
};

const QUrl clipA(QStringLiteral("https://audio.example/a.m4a"));
const QUrl clipB(QStringLiteral("https://audio.example/b.m4a"));

TEST(SongPreviewTest, APreviewPlaysAtTheMainVolumeAndGivesTheMainPlayerBack) {
    static const struct {
        const char* name;
        bool mainPlaying;
        // How the preview ends: "toggle", "end", "failed" or "none" (the resolver found none).
        const char* ending;
        int toggles;
    } cases[] = {
        {"stopped by its row", true, "toggle", 1},
        {"played to its end", true, "end", 1},
        {"clip that cannot play", true, "failed", 1},
        {"no clip found", true, "none", 1},
        {"main player was paused", false, "end", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Stage stage;
        stage.main->playing = c.mainPlaying;
        stage.toggle("a");
        EXPECT_EQ(stage.of("a"), State::Loading);
        // The main player is paused even when it was not playing. Whether it was is remembered
        // from before the pause, as the last case shows by ending without a toggle.
        EXPECT_EQ(stage.main->pauses, 1);
        if (std::string(c.ending) == "none") {
            stage.resolve("a", std::nullopt);
        } else {
            stage.resolve("a", clipA);
            EXPECT_EQ(stage.of("a"), State::Playing);
            ASSERT_EQ(stage.started.size(), 1u);
            EXPECT_EQ(stage.started[0].first, clipA.toString());
            EXPECT_FLOAT_EQ(stage.started[0].second, 0.4F);
            const std::string ending = c.ending;
            if (ending == "toggle") {
                stage.toggle("a");
            } else if (ending == "end") {
                stage.end();
            } else {
                stage.clip->onFailed();
                QCoreApplication::processEvents();
            }
        }
        EXPECT_EQ(stage.of("a"), State::Idle);
        EXPECT_EQ(stage.main->toggles, c.toggles);
        EXPECT_EQ(stage.main->playing, c.mainPlaying);
    }
}

TEST(SongPreviewTest, ANewerRequestOvertakesAnOlderOne) {
    Stage stage;
    stage.main->playing = true;
    stage.toggle("a");
    stage.toggle("b");
    EXPECT_EQ(stage.of("a"), State::Idle);
    EXPECT_EQ(stage.of("b"), State::Loading);
    EXPECT_EQ(stage.main->pauses, 2) << "paused again with every request";

    stage.resolve("a", clipA);
    EXPECT_TRUE(stage.started.empty()) << "a late answer plays nothing";
    EXPECT_EQ(stage.of("b"), State::Loading);

    stage.resolve("b", clipB);
    EXPECT_EQ(stage.of("b"), State::Playing);
    FakeClip* first = stage.clip;
    // A while B plays: B stops at once, and its end notice no longer counts.
    stage.toggle("a");
    EXPECT_EQ(stage.of("b"), State::Idle);
    stage.resolve("a", clipA);
    EXPECT_EQ(stage.of("a"), State::Playing);
    EXPECT_NE(stage.clip, first);
    stage.end();
    EXPECT_EQ(stage.of("a"), State::Idle);
    EXPECT_EQ(stage.main->toggles, 1) << "given back once, as it was before the first preview";
    EXPECT_TRUE(stage.main->playing);
}

TEST(SongPreviewTest, StoppingWithoutResumeOrWhileTheMainPlaysLeavesItAlone) {
    Stage dropped;
    dropped.main->playing = true;
    dropped.toggle("a");
    dropped.resolve("a", clipA);
    dropped.preview.stop(false);
    EXPECT_EQ(dropped.of("a"), State::Idle);
    EXPECT_EQ(dropped.main->toggles, 0);
    dropped.preview.stop(true);
    EXPECT_EQ(dropped.main->toggles, 0) << "the hold was dropped already";

    Stage restarted;
    restarted.main->playing = true;
    restarted.toggle("a");
    restarted.resolve("a", clipA);
    restarted.main->playing = true; // the user started the main player meanwhile
    // Giving back is a toggle, which would pause a player that already runs again, so none may
    // happen here.
    restarted.preview.stop(true);
    EXPECT_EQ(restarted.main->toggles, 0);

    Stage gone;
    gone.main->playing = true;
    gone.toggle("a");
    // The player goes away while the preview is loading, so the second toggle has to stop the
    // preview without touching it.
    gone.main->gone = true;
    gone.toggle("a");
    EXPECT_EQ(gone.main->toggles, 0);
}

// Progress is the position divided by the length, kept between 0 and 1. A missing, zero, negative
// or infinite length is replaced, so 15 seconds in gives 15 / 30 = 0.5. A position of 90 in 60
// seconds is 1.5 and is cut to 1, and a position that is not a number gives 0.
TEST(SongPreviewTest, ProgressCountsAClipOfUnknownLengthAsThirtySeconds) {
    static const struct {
        double at;
        std::optional<double> length;
        double progress;
    } cases[] = {
        {15, std::nullopt, 0.5},
        {15, 60.0, 0.25},
        {15, 0.0, 0.5},
        {15, -3.0, 0.5},
        {15, std::numeric_limits<double>::infinity(), 0.5},
        {std::numeric_limits<double>::quiet_NaN(), 60.0, 0},
        {90, 60.0, 1},
        {-1, 60.0, 0},
    };
    Stage stage;
    EXPECT_EQ(stage.preview.progress(), 0) << "nothing plays";
    stage.toggle("a");
    stage.resolve("a", clipA);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        stage.clip->at = c.at;
        stage.clip->length = c.length;
        EXPECT_DOUBLE_EQ(stage.preview.progress(), c.progress);
    }
}

} // namespace
} // namespace vorrata

/*
 * Checks what a preview's artwork shows for its state and the pointer, and how its CRT look
 * flickers on and off. The first test sets the inputs on a fresh look and reads the outputs
 * straight away. The second records each change with its time from a clock that moves only when
 * told to, so exact milliseconds can be compared.
 */
#include "ui/wishlist/PreviewArtLook.h"

#include "support/ManualClock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;

TEST(PreviewArtLook, TheOverlayFollowsThePreviewAndThePointer) {
    // Loading and playing show the overlay without the pointer, while idle needs it. The dimming
    // and the tooltip change with playing and not with hovering.
    static const struct {
        bool canPreview;
        const char* state;
        bool hovered;
        bool overlay;
        const char* symbol;
        double dim;
        const char* tip;
    } rows[] = {
        {true, "idle", false, false, "", 0.45, "Play a preview"},
        {true, "idle", true, true, "play", 0.45, "Play a preview"},
        {true, "loading", false, true, "spinner", 0.45, "Play a preview"},
        {true, "loading", true, true, "spinner", 0.45, "Play a preview"},
        {true, "playing", false, true, "ring", 0.32, "Stop preview"},
        {true, "playing", true, true, "ring", 0.32, "Stop preview"},
        // A song without a clip: no overlay under the pointer, no tooltip.
        {false, "idle", true, false, "", 0.45, ""},
        // A name the look does not know counts as idle.
        {true, "paused", true, true, "play", 0.45, "Play a preview"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.state) + (row.hovered ? " hovered" : "") +
                     (row.canPreview ? "" : " without a clip"));
        test::ManualClock clock;
        PreviewArtLook look(clock);
        look.setCanPreview(row.canPreview);
        look.setState(QString::fromLatin1(row.state));
        look.setHovered(row.hovered);
        EXPECT_EQ(look.overlayShown(), row.overlay);
        EXPECT_EQ(look.symbol().toStdString(), row.symbol);
        EXPECT_DOUBLE_EQ(look.dimOpacity(), row.dim);
        EXPECT_EQ(look.toolTip().toStdString(), row.tip);
    }
}

using Change = std::pair<std::chrono::milliseconds, bool>;

struct CrtRecorder {
    test::ManualClock clock;
    // Declared after the clock it is built on, as members are made in this order and destroyed in
    // reverse.
    PreviewArtLook look{clock};
    std::vector<Change> changes;

    CrtRecorder() {
        look.setCanPreview(true);
        QObject::connect(&look, &PreviewArtLook::crtOnChanged, [this] {
            // Pairs the clock's time with the value read during the signal, so both belong to the
            // same moment.
            changes.emplace_back(std::chrono::duration_cast<std::chrono::milliseconds>(clock.now()),
                                 look.crtOn());
        });
    }
};

TEST(PreviewArtLook, TheCrtLookStrikesOnPlayingAndGoesOutAtOnce) {
    CrtRecorder r;
    // Loading keeps the picture in colour.
    r.look.setState("loading");
    r.clock.advance(1s);
    EXPECT_TRUE(r.changes.empty());

    r.look.setState("playing");
    r.clock.advance(1s);
    // Loading used up the first 1000 ms, so the strike starts there. It is lit for 80 ms, dark for
    // 60, lit for 40, dark for 80, then stays lit from 1260.
    const std::vector<Change> strike{
        {1000ms, true}, {1080ms, false}, {1140ms, true}, {1180ms, false}, {1260ms, true}};
    EXPECT_EQ(r.changes, strike);

    // Stopping while the strike is lit puts it out at once and for good.
    r.changes.clear();
    r.look.setState("idle");
    r.look.setState("playing");
    // The clock stood at 2000 ms, and 50 ms is short of the first dark step at 80, so the look is
    // lit when idle arrives at 2050. The second that follows would bring out any step still
    // pending.
    r.clock.advance(50ms);
    r.look.setState("idle");
    r.clock.advance(1s);
    ASSERT_FALSE(r.changes.empty());
    EXPECT_EQ(r.changes.back(), (Change{2050ms, false}));
    EXPECT_FALSE(r.look.crtOn());
}

} // namespace
} // namespace vorrata

#include "ui/shell/MiniModeController.h"

#include "support/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

namespace vorrata {
namespace {

using Phase = MiniMode::Phase;

// A window that moves only when the test finishes its animation; 28 points of title bar.
class FakeWindow final : public WindowOps {
public:
    static constexpr double kChrome = 28;

    QRectF frameRect{500, 100, 1360, 740 + kChrome};
    double borders = 0; // the frame's side borders together
    bool fullScreen = false;
    std::optional<QRectF> area = QRectF(0, 0, 1920, 1080);
    QSizeF maximum{kUnboundedWindowSide, kUnboundedWindowSide};
    struct Move {
        QRectF target;
        std::function<void()> done;
    };
    std::vector<Move> moves;

    QRectF frame() const override { return frameRect; }
    QRectF content() const override {
        return {frameRect.x() + borders / 2, frameRect.y() + kChrome, frameRect.width() - borders,
                frameRect.height() - kChrome};
    }
    bool isFullScreen() const override { return fullScreen; }
    std::optional<QRectF> availableArea() const override { return area; }
    void setMaximumContentSize(QSizeF size) override { maximum = size; }
    void animateFrame(QRectF target, std::function<void()> done) override {
        moves.push_back({target, std::move(done)});
    }

    /** Ends the oldest running move. */
    void finishMove() {
        ASSERT_FALSE(moves.empty());
        Move move = std::move(moves.front());
        moves.erase(moves.begin());
        frameRect = move.target;
        if (move.done) {
            move.done();
        }
    }
};

class MiniModeTest : public ::testing::Test {
protected:
    MiniModeTest() { controller.setWindow(&window); }

    MiniMode mode;
    MiniModeController controller{mode};
    FakeWindow window;
};

TEST_F(MiniModeTest, CollapsesKeepingTheTopRightCornerAndExpandsBack) {
    mode.setHeight(180.4);
    mode.toggle();
    EXPECT_EQ(mode.phase(), Phase::Collapsing);
    EXPECT_TRUE(mode.showsPanelEdge()) << "the columns are still sliding out beside the panel";
    ASSERT_TRUE(mode.slideWidth().has_value());
    EXPECT_EQ(*mode.slideWidth(), 1360);
    ASSERT_EQ(window.moves.size(), 1u);
    // The chrome plus the panel's height, rounded; the right edge stays at 1860, the top at 100.
    EXPECT_EQ(window.moves[0].target, QRectF(1540, 100, 320, 208));
    window.finishMove();
    EXPECT_EQ(mode.phase(), Phase::Mini);
    EXPECT_FALSE(mode.showsPanelEdge()) << "nothing beside the mini player";
    EXPECT_FALSE(mode.slideWidth().has_value());
    EXPECT_EQ(window.maximum, QSizeF(320, kUnboundedWindowSide));

    window.frameRect.moveTo(1000, 300); // the user moved the mini player
    mode.toggle();
    EXPECT_EQ(mode.phase(), Phase::Expanding);
    EXPECT_TRUE(mode.showsPanelEdge());
    EXPECT_EQ(*mode.slideWidth(), 1360);
    EXPECT_EQ(window.maximum, QSizeF(kUnboundedWindowSide, kUnboundedWindowSide));
    ASSERT_EQ(window.moves.size(), 1u);
    // The remembered size, anchored at the mini player's top-right corner, pushed on screen.
    EXPECT_EQ(window.moves[0].target, QRectF(0, 300, 1360, 768));
    window.finishMove();
    EXPECT_EQ(mode.phase(), Phase::Full);
}

TEST_F(MiniModeTest, SideBordersWidenTheMiniFrameNotItsContent) {
    window.borders = 2; // one on each side
    window.frameRect = QRectF(500, 100, 1362, 740 + FakeWindow::kChrome);
    mode.toggle();
    ASSERT_EQ(window.moves.size(), 1u);
    EXPECT_EQ(window.moves[0].target, QRectF(1540, 100, 322, 28)); // right edge stays at 1862
}

TEST_F(MiniModeTest, ExpandingFitsIntoTheScreensAreaRightAndTopWinning) {
    struct Case {
        const char* what;
        QPointF miniTopLeft;
        std::optional<QRectF> area;
        QSizeF full;
        QPointF expected;
    };
    const std::vector<Case> cases{
        {"room enough", {1500, 50}, QRectF(0, 0, 1920, 1080), {1360, 768}, {460, 50}},
        {"off the left", {100, 50}, QRectF(0, 0, 1920, 1080), {1360, 768}, {0, 50}},
        {"off the bottom", {1500, 600}, QRectF(0, 0, 1920, 1080), {1360, 768}, {460, 312}},
        {"below a top panel", {1500, 0}, QRectF(0, 30, 1920, 1050), {1360, 768}, {460, 30}},
        {"larger than the area", {1500, 50}, QRectF(0, 0, 1280, 720), {1360, 768}, {-80, 0}},
        {"no screen", {100, 600}, std::nullopt, {1360, 768}, {-940, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MiniMode m;
        MiniModeController control(m);
        FakeWindow w;
        w.frameRect = QRectF(QPointF(0, 0), c.full);
        control.setWindow(&w);
        m.toggle();
        w.finishMove();
        w.frameRect.moveTo(c.miniTopLeft);
        w.area = c.area;
        m.toggle();
        ASSERT_EQ(w.moves.size(), 1u);
        EXPECT_EQ(w.moves[0].target.topLeft(), c.expected);
        EXPECT_EQ(w.moves[0].target.size(), c.full);
    }
}

TEST_F(MiniModeTest, WithoutARememberedFrameExpandsTo1360ByContent740) {
    mode.setPhase(Phase::Mini); // as if the window came up in mini mode
    window.frameRect = QRectF(1600, 100, 320, 200);
    mode.setOn(true);
    mode.setOn(false);
    ASSERT_EQ(window.moves.size(), 1u);
    EXPECT_EQ(window.moves[0].target.size(), QSizeF(1360, 740 + FakeWindow::kChrome));
}

TEST_F(MiniModeTest, TheMenuBarStaysOverTheMiniPlayerAndAddsItsHeightInEveryPhase) {
    // The menu bar takes its height inside the window: the content keeps the full 740.
    EXPECT_EQ(mode.windowHeight(0), 740);
    EXPECT_EQ(mode.windowHeight(27), 767);
    struct Case {
        const char* phase;
        double miniHeight;
        double menuBar;
        double expected;
    };
    for (const Case& c :
         {Case{"full", 300, 27, 767}, Case{"full", 0, 0, 740}, Case{"collapsing", 300, 27, 327},
          Case{"mini", 412, 27, 439}, Case{"mini", 412, 0, 412}, Case{"expanding", 412, 27, 439}}) {
        EXPECT_EQ(mode.minimumWindowHeight(c.phase, c.miniHeight, c.menuBar), c.expected)
            << c.phase;
    }

    // The mini window holds the bar over the panel: its View menu leads back to the full one.
    mode.setMenuBarHeight(27);
    mode.setHeight(180.4);
    mode.toggle();
    ASSERT_EQ(window.moves.size(), 1u);
    EXPECT_EQ(window.moves[0].target, QRectF(1540, 100, 320, 235)); // 28 + 180.4 + 27, rounded
    window.finishMove();
    // A taller bar (another font) grows the mini window as a taller panel does.
    mode.setMenuBarHeight(40);
    ASSERT_EQ(window.moves.size(), 1u);
    EXPECT_EQ(window.moves[0].target, QRectF(1540, 100, 320, 248));
}

TEST_F(MiniModeTest, AWishChangedDuringAMoveIsCarriedOutAfterIt) {
    mode.toggle();
    mode.toggle(); // off again during the collapse
    EXPECT_EQ(mode.phase(), Phase::Collapsing);
    ASSERT_EQ(window.moves.size(), 1u);
    window.finishMove();
    EXPECT_EQ(mode.phase(), Phase::Expanding);
    mode.toggle(); // on again during the expansion
    window.finishMove();
    EXPECT_EQ(mode.phase(), Phase::Collapsing);
    window.finishMove();
    EXPECT_EQ(mode.phase(), Phase::Mini);
    EXPECT_TRUE(window.moves.empty());
}

TEST_F(MiniModeTest, RefusedInFullScreenAndIgnoredWithoutAWindow) {
    window.fullScreen = true;
    mode.toggle();
    EXPECT_FALSE(mode.isOn());
    EXPECT_EQ(mode.phase(), Phase::Full);
    EXPECT_TRUE(window.moves.empty());

    controller.setWindow(nullptr);
    mode.toggle();
    EXPECT_TRUE(mode.isOn()); // the wish stays; nothing moves
    EXPECT_EQ(mode.phase(), Phase::Full);
    EXPECT_TRUE(window.moves.empty());
}

TEST_F(MiniModeTest, ThePanelsHeightGrowsTheMiniWindowDownwardsOnly) {
    mode.toggle();
    window.finishMove();
    EXPECT_EQ(window.frameRect, QRectF(1540, 100, 320, FakeWindow::kChrome)); // height 0 yet
    struct Step {
        double height;
        std::optional<double> grownTo;
    };
    const std::vector<Step> steps{
        {200, 228}, {150, std::nullopt}, {200, std::nullopt}, {260.5, 289}, {0, std::nullopt}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.height);
        controller.applyMiniHeight(step.height);
        if (step.grownTo) {
            ASSERT_EQ(window.moves.size(), 1u);
            EXPECT_EQ(window.moves[0].target, QRectF(1540, 100, 320, *step.grownTo));
            window.finishMove();
        } else {
            EXPECT_TRUE(window.moves.empty());
        }
    }
    // Outside mini mode the height is only stored.
    mode.toggle();
    window.finishMove();
    controller.applyMiniHeight(900);
    EXPECT_EQ(mode.height(), 900);
    EXPECT_TRUE(window.moves.empty());
}

// A desktop that reports the window's size late can still show a step of the shrink once the
// mini window stands; the panel's next growth brings back the mini width, right edge kept.
TEST_F(MiniModeTest, GrowingFromALateReportOfTheShrinkKeepsTheMiniWidth) {
    for (const double borders : {0.0, 8.0}) {
        SCOPED_TRACE(borders);
        window.borders = borders;
        window.frameRect = QRectF(500, 100, 1360 + borders, 740 + FakeWindow::kChrome);
        mode.toggle();
        window.finishMove();
        ASSERT_EQ(mode.phase(), Phase::Mini);
        const double right = window.frameRect.right();
        window.frameRect = QRectF(right - 329 - borders, 100, 329 + borders, FakeWindow::kChrome);
        controller.applyMiniHeight(200 + borders);
        ASSERT_EQ(window.moves.size(), 1u);
        EXPECT_EQ(window.moves[0].target,
                  QRectF(right - 320 - borders, 100, 320 + borders, 228 + borders));
        window.finishMove();
        mode.toggle();
        window.finishMove();
        ASSERT_EQ(mode.phase(), Phase::Full);
    }
}

} // namespace
} // namespace vorrata

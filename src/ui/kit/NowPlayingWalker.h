#pragma once

#include "playback/LoopClock.h"
#include "ui/kit/NowPlayingScroll.h"

#include <QObject>

#include <chrono>
#include <cstdint>
#include <optional>

namespace vorrata {

/** The list's geometry when a walk starts, in points. */
struct WalkGeometry {
    double rowHeight = 48;
    double viewportHeight = 0;
    double startOffset = 0; ///< content offset; 0 is the top
    double maxOffset = 0;   ///< content height minus viewport height
};

/** The highlight frame a walk moves: its row position (none when resting) and lift. */
class WalkFrame {
public:
    virtual ~WalkFrame() = default;
    [[nodiscard]] virtual std::optional<double> walkPosition() const = 0;
    [[nodiscard]] virtual double lift() const = 0;
    virtual void setWalkPosition(std::optional<double> position) = 0;
    virtual void setLift(double lift) = 0;
    /** Back to rest on the playing row: no walk position, lift 0. */
    virtual void reset() = 0;
};

/** How a walk moves the list. */
class WalkList {
public:
    virtual ~WalkList() = default;
    /** Puts the content at `offset` points (walks with geometry). */
    virtual void setContentOffset(double offset) = 0;
    /** Scrolls `row` to the middle of the viewport (walks without geometry). */
    virtual void centerRow(int row) = 0;
};

/**
 * The now-playing frame's walk to a new playing row: the frame lifts (0.12 s from the ground),
 * travels on the plan's curve while the list scrolls along and the frame trails a fast scroll
 * by up to 14 points, lands, and (with geometry) lets its trail die away for 0.24 s before it
 * rests. Positions come from the clock's elapsed time, not from counted ticks, so a late tick
 * never bends the path. Rows are indices 0 to count - 1 of the list as shown; the album and
 * artist pages walk without a frame and without geometry, so only their list steps from row
 * to row. One walk per walker: start() cancels the running one, which leaves its frame where
 * it stood. Main thread only.
 */
class NowPlayingWalker final : public QObject {
    Q_OBJECT

public:
    /** A tick every 16 ms on the loop clock. */
    static constexpr std::chrono::milliseconds kTick{16};

    /** On the process's real clock. */
    explicit NowPlayingWalker(QObject* parent = nullptr);
    /** On `clock`, which must outlive the walker. */
    explicit NowPlayingWalker(LoopClock& clock, QObject* parent = nullptr);

    /**
     * Walks `frame` (optional; kept until the walk ends) from row position `from` to row `to`
     * of `count` rows, moving `list` (kept until the walk ends). The frame is first set standing
     * at `from` with `startLift`; the first tick follows on the clock at once.
     * A `to` outside the rows or a count of 0 walks nothing.
     */
    void start(WalkFrame* frame, double startLift, const NowPlayingScroll::Plan& plan,
               std::optional<WalkGeometry> geometry, double from, int to, int count,
               WalkList& list);

    /** Stops the running walk; the frame keeps its position and lift. */
    void cancel();

    [[nodiscard]] bool isRunning() const noexcept { return mRunning; }

signals:
    /** A walk ran to its end and rested its frame. */
    void finished();

private:
    enum class Phase { LiftIn, Walk, Settle };

    void tick(uint64_t run);
    void schedule(uint64_t run);
    [[nodiscard]] double secondsSince(LoopClock::Duration start) const;
    void writeLift(double lift);
    void writePosition(double position);
    void finish();

    LoopClock& mClock;
    uint64_t mRun = 0;
    bool mRunning = false;

    WalkFrame* mFrame = nullptr;
    WalkList* mList = nullptr;
    double mStartLift = 0;
    NowPlayingScroll::Plan mPlan;
    std::optional<WalkGeometry> mGeometry;
    double mFrom = 0;
    int mTo = 0;
    int mCount = 0;

    Phase mPhase = Phase::LiftIn;
    LoopClock::Duration mLiftStart{};
    LoopClock::Duration mWalkStart{};
    double mPrevTime = 0;
    double mLag = 0;
    double mSettleEnd = 0;
};

} // namespace vorrata

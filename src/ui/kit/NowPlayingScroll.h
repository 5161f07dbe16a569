#pragma once

#include <optional>
#include <utility>

namespace vorrata {

/**
 * The arithmetic behind the now-playing frame's walk from the old playing row to the new one
 * while the list scrolls the new row to the middle. A plan times the motion; the functions
 * give, at t seconds into it, the progress (0 at the start, 1 at the target) and its speed,
 * the frame's lift, the list's offset and scroll anchor, and how far the frame trails a fast
 * scroll.
 *
 * Three styles: `Relative` eases in on a back curve that overshoots by a distance growing with
 * the jump and snaps back; `Groove` travels on an eased curve, dips a tenth of a row past the
 * target in 0.08 s, as a needle drops into a groove, and settles back in 0.15 s; `None` eases
 * in. A plan with a positive grooveDistance selects the groove motion everywhere.
 *
 * All functions are pure (no state, allocation or locking) and may be called from any thread;
 * the screens call them on the main thread at every display tick.
 */
namespace NowPlayingScroll {

struct Plan {
    double curveDuration = 0;  ///< seconds of the eased curve
    double overshoot = 0;      ///< relative style: the peak past the target, fraction of travel
    double snapDuration = 0;   ///< relative style: seconds back from the peak
    double grooveDistance = 0; ///< groove style: rows of travel (at least 1)
    /**
     * backStrength(overshoot), worked out once by plan() so that no tick bisects; a negative
     * value (a plan built by hand) makes each call work it out. Not part of equality.
     */
    double strength = -1;

    friend bool operator==(const Plan& a, const Plan& b) noexcept {
        return a.curveDuration == b.curveDuration && a.overshoot == b.overshoot &&
               a.snapDuration == b.snapDuration && a.grooveDistance == b.grooveDistance;
    }
};

enum class OvershootStyle { Relative, None, Groove };

struct WalkStep {
    double framePosition = 0; ///< rows, fractional
    double scrollOffset = 0;  ///< points
    double scrollSpeed = 0;   ///< points per second
    friend bool operator==(const WalkStep&, const WalkStep&) = default;
};

inline constexpr double grooveDepth = 0.1;
inline constexpr double grooveDipDuration = 0.08;
inline constexpr double grooveSettleDuration = 0.15;
inline constexpr double minimumOvershoot = 0.3;
inline constexpr double maximumOvershoot = 2.0;
inline constexpr double trailLimit = 14.0;
inline constexpr double liftInTime = 0.12;
inline constexpr double settleHold = 0.24;
inline constexpr double liftDropDuration = 0.09;

/**
 * The plan of a move from `previous` to `next` (rows); no plan when not animated or without a
 * new row. No previous row plans a move of 0 rows.
 */
[[nodiscard]] std::optional<Plan> plan(std::optional<int> previous, std::optional<int> next,
                                       bool animated, OvershootStyle style) noexcept;

/** Seconds until the motion ends. */
[[nodiscard]] double duration(const Plan& plan) noexcept;
/** duration + 0.24 s, while the trail dies away. */
[[nodiscard]] double settleDuration(const Plan& plan) noexcept;
/** Seconds at which the curve phase ends. */
[[nodiscard]] double peakTime(const Plan& plan) noexcept;
/** The strength of the back curve that peaks at 1 + k (bisection); 0 for k ≤ 0. */
[[nodiscard]] double backStrength(double overshoot) noexcept;
/** The curve at normalised time u for overshoot k. */
[[nodiscard]] double curve(double u, double overshoot) noexcept;
/** Progress at t: exactly 0 at t ≤ 0, exactly 1 from duration on. */
[[nodiscard]] double progress(double t, const Plan& plan) noexcept;
/** Progress per second at t. */
[[nodiscard]] double velocity(double t, const Plan& plan) noexcept;
/** The groove motion's (progress, progress per second) at t. */
[[nodiscard]] std::pair<double, double> grooveMotion(double t, const Plan& plan) noexcept;
/** Rows past the target during the groove dip (at most 0.1); 0 for other styles. */
[[nodiscard]] double grooveOvershootRows(double t, const Plan& plan) noexcept;
/** The frame's lift at t: 1 raised while travelling, down to 0 at the end. */
[[nodiscard]] double lift(double t, const Plan& plan) noexcept;
/** Seconds to raise the frame from `startingLift` to 1. */
[[nodiscard]] double liftInDuration(double startingLift) noexcept;
/** The lift `elapsed` seconds into raising from `startingLift`. */
[[nodiscard]] double liftIn(double elapsed, double startingLift) noexcept;

/**
 * One tick of the walk: the frame between its start and the target row, and the list's
 * offset between its start and the offset that centres the target (within 0…maxOffset).
 */
[[nodiscard]] WalkStep walkStep(int targetIndex, double progress, double velocity,
                                double startPosition, double startOffset, double rowHeight,
                                double viewportHeight, double maxOffset) noexcept;

/** The offset that centres a (fractional) row, within 0…maxOffset. */
[[nodiscard]] double centeredOffset(double index, double rowHeight, double viewportHeight,
                                    double maxOffset) noexcept;

/** The row and vertical anchor that scrolling to puts the content at `offset`. */
struct Anchor {
    int row = 0;
    double anchorY = 0.5;
    friend bool operator==(const Anchor&, const Anchor&) = default;
};

/**
 * The row at the middle of the viewport for `offset` and the anchor that shows it there.
 * Outside the callers' domain (a row height that is not positive, offsets that are not
 * finite) the result is row 0 at anchor 0.5.
 */
[[nodiscard]] Anchor anchor(int count, double offset, double rowHeight,
                            double viewportHeight) noexcept;

/** The vertical anchor for a fraction of a row; 0.5 when the viewport is not taller than it. */
[[nodiscard]] double anchorY(double fraction, double rowHeight, double viewportHeight) noexcept;

/** Points the frame trails a scroll of `speed` points per second: at most 14, behind it. */
[[nodiscard]] double trailOffset(double speed) noexcept;

/** A value `elapsed` seconds into its exponential approach to `target` (time constant 0.06). */
[[nodiscard]] double decay(double value, double target, double elapsed) noexcept;

/** True when |x| < 0.25. */
[[nodiscard]] bool isSettled(double x) noexcept;

} // namespace NowPlayingScroll
} // namespace vorrata

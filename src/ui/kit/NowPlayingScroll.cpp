/*
 * Works out, for a time in seconds, where a frame walking between two rows is, how fast it moves
 * and how high it is lifted, with the list offset to match. plan() fixes the timing once;
 * progress() and velocity() read that Plan at each t, and walkStep() turns such a pair into
 * positions. A positive grooveDistance sends both to grooveMotion(); otherwise a curve runs to its
 * peak and a smooth step leads back from any overshoot.
 */
#include "ui/kit/NowPlayingScroll.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace vorrata::NowPlayingScroll {
namespace {

constexpr double kCurveBase = 1.5;
constexpr double kCurvePerRow = 0.1;
constexpr double kCurveMax = 6.0;
constexpr double kOvershootPerRow = 0.0024185;
constexpr double kSnapBase = 0.18;
constexpr double kTrailTime = 0.06;
constexpr double kSettledBelow = 0.25;
// With a linear share L the groove curve starts at speed (3 - 2L) / curveDuration, which is 0 at L
// = 1.5; a larger share would start the frame backwards.
constexpr double kLinearShareCap = 1.5;

double strengthOf(const Plan& plan) noexcept {
    return plan.strength >= 0 ? plan.strength : backStrength(plan.overshoot);
}

// The back curve 1 - (s + 1)w³ + s·w², with w = (1 - u)³, peaks at w = 2s / (3(s + 1)); this is
// that point solved for u. An overshoot of 0.3 has s near 3.39 and peaks at about 0.2 of
// curveDuration.
double peakFactor(const Plan& plan) noexcept {
    if (!(plan.overshoot > 0)) {
        return 1;
    }
    const double s = strengthOf(plan);
    if (s <= 0) {
        return 1;
    }
    return 1 - std::cbrt(2 * s / (3 * (s + 1)));
}

// The end of the relative and none motions: the peak and the snap back.
double relativeEnd(const Plan& plan) noexcept {
    return plan.curveDuration * peakFactor(plan) + plan.snapDuration;
}

double grooveEnd(const Plan& plan) noexcept {
    return plan.curveDuration + grooveDipDuration + grooveSettleDuration;
}

} // namespace

std::optional<Plan> plan(std::optional<int> previous, std::optional<int> next, bool animated,
                         OvershootStyle style) noexcept {
    if (!animated || !next) {
        return std::nullopt;
    }
    // In 64 bits, so the extreme rows of an int cannot overflow the distance.
    const double m =
        previous ? std::fabs(static_cast<double>(*next) - static_cast<double>(*previous)) : 0;
    // A move of 0 rows counts as 1 here, so r / o cannot divide by zero and a groove plan keeps
    // the positive distance that selects its motion.
    const double o = std::max(m, 1.0);
    const double curveTime = std::clamp(kCurveBase + kCurvePerRow * m, kCurveBase, kCurveMax);
    const double x = kOvershootPerRow * o;
    // r is the overshoot in rows: 0.3 up to about 124 rows, then growing to 2 at about 827.
    // Divided by o it becomes a fraction of the travel, so 10 rows give 0.03, with a curve of 2.5
    // s and a snap of 0.18 s.
    const double r = x <= minimumOvershoot ? minimumOvershoot : std::min(x, maximumOvershoot);
    const double snap = kSnapBase * std::sqrt(std::max(minimumOvershoot, r) / minimumOvershoot);
    const Plan relative{curveTime, r / o, snap, 0, backStrength(r / o)};
    switch (style) {
    case OvershootStyle::Relative:
        return relative;
    case OvershootStyle::Groove:
        // The groove's curve lasts as long as the whole relative motion, snap included; the dip
        // and settling come on top.
        return Plan{duration(relative), 0, 0, o, 0};
    case OvershootStyle::None:
        return Plan{duration(relative), 0, 0, 0, 0};
    }
    return relative;
}

double duration(const Plan& plan) noexcept {
    return plan.grooveDistance > 0 ? grooveEnd(plan) : relativeEnd(plan);
}

double settleDuration(const Plan& plan) noexcept {
    return duration(plan) + settleHold;
}

double peakTime(const Plan& plan) noexcept {
    if (plan.grooveDistance > 0) {
        return plan.curveDuration;
    }
    return plan.curveDuration * peakFactor(plan);
}

double backStrength(double overshoot) noexcept {
    if (!(overshoot > 0)) {
        return 0;
    }
    double lo = 0;
    double hi = 100;
    // f is the peak overshoot for strength mid and rises with it, so halving the range closes in
    // on the wanted strength, to within 1e-22 after 80 rounds. The range reaches overshoots of
    // about 14.5; plan() asks for 0.3 at most.
    for (int i = 0; i < 80; ++i) {
        const double mid = (lo + hi) / 2;
        const double f = 4 * mid * mid * mid / (27 * (mid + 1) * (mid + 1));
        if (overshoot > f) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

namespace {

double curveWithStrength(double u, double overshoot, double s) noexcept {
    if (u >= 1) {
        return 1;
    }
    if (!(u > 0)) {
        return 0;
    }
    const double b = 1 - u;
    const double w = b * b * b;
    // Strength 0 in the formula below would leave 1 - w³, a much steeper ninth-power ease, so no
    // overshoot has its own cubic.
    if (overshoot == 0) {
        return 1 - w;
    }
    return 1 - (s + 1) * w * w * w + s * w * w;
}

} // namespace

double curve(double u, double overshoot) noexcept {
    return curveWithStrength(u, overshoot, overshoot == 0 ? 0 : backStrength(overshoot));
}

double progress(double t, const Plan& plan) noexcept {
    if (plan.grooveDistance > 0) {
        return grooveMotion(t, plan).first;
    }
    if (!(t > 0)) {
        return 0;
    }
    const double k = plan.overshoot;
    // This must come before the snap phase: a plan with snapDuration 0 ends here and never reaches
    // the division by it.
    if (t >= relativeEnd(plan)) {
        return 1;
    }
    const double peak = peakTime(plan);
    if (t < peak) {
        return curveWithStrength(t / plan.curveDuration, k, k == 0 ? 0 : strengthOf(plan));
    }
    const double a = (t - peak) / plan.snapDuration;
    return 1 + k * (1 - (3 - 2 * a) * a * a);
}

double velocity(double t, const Plan& plan) noexcept {
    if (plan.grooveDistance > 0) {
        return grooveMotion(t, plan).second;
    }
    if (!(t >= 0) || t >= relativeEnd(plan)) {
        return 0;
    }
    const double k = plan.overshoot;
    const double c = plan.curveDuration;
    const double peak = peakTime(plan);
    if (t < peak) {
        // The derivatives here and below mirror the two phases of progress(), so a change to
        // either curve must be made in both.
        const double b = 1 - t / c;
        if (k == 0) {
            return 3 * b * b / c;
        }
        const double s = strengthOf(plan);
        const double w = b * b * b;
        return 3 * b * b * (3 * (1 + s) * w * w - 2 * s * w) / c;
    }
    const double a = (t - peak) / plan.snapDuration;
    return -6 * k * a * (1 - a) / plan.snapDuration;
}

std::pair<double, double> grooveMotion(double t, const Plan& plan) noexcept {
    if (!(t > 0)) {
        return {0, 0};
    }
    if (t >= grooveEnd(plan)) {
        return {1, 0};
    }
    const double c = plan.curveDuration;
    const double e = grooveDepth / plan.grooveDistance;
    if (t < c) {
        // linear / c is the speed at which the dip begins, so the frame crosses the target without
        // a jerk unless the cap applies. A 1 s curve over 10 rows has e = 0.01 and a share of
        // 0.25.
        const double linear = std::min(kLinearShareCap, (2 * e / grooveDipDuration) * c);
        const double u = t / c;
        const double b = 1 - u;
        return {(1 - b * b * b) * (1 - linear) + u * linear,
                ((1 - linear) * 3 * b * b + linear) / c};
    }
    if (t - c < grooveDipDuration) {
        const double a = (t - c) / grooveDipDuration;
        return {1 + e * (2 * a - a * a), 2 * e * (1 - a) / grooveDipDuration};
    }
    const double a = (t - c - grooveDipDuration) / grooveSettleDuration;
    return {1 + e * (1 - (3 - 2 * a) * a * a), -6 * e * a * (1 - a) / grooveSettleDuration};
}

double grooveOvershootRows(double t, const Plan& plan) noexcept {
    if (!(plan.grooveDistance > 0)) {
        return 0;
    }
    return std::max(0.0, progress(t, plan) - 1) * plan.grooveDistance;
}

double lift(double t, const Plan& plan) noexcept {
    const bool groove = plan.grooveDistance > 0;
    if (groove && t >= plan.curveDuration) {
        // The dip lifts the frame again by twice the rows past the target, so 0.2 at its deepest.
        return std::min(1.0, 2 * std::max(0.0, progress(t, plan) - 1) * plan.grooveDistance);
    }
    const double end = groove ? plan.curveDuration : relativeEnd(plan);
    if (t >= end) {
        return 0;
    }
    if (!(t > end - liftDropDuration)) {
        return 1;
    }
    const double a = (t - (end - liftDropDuration)) / liftDropDuration;
    return 1 - a * a;
}

double liftInDuration(double startingLift) noexcept {
    if (!(startingLift > 0)) {
        return liftInTime;
    }
    return (1 - std::min(1.0, startingLift)) * liftInTime;
}

double liftIn(double elapsed, double startingLift) noexcept {
    // std::clamp would pass a NaN on, hence the separate test. A start at 1 makes d zero and
    // returns before the division by d.
    const double s = std::isnan(startingLift) ? 0 : std::clamp(startingLift, 0.0, 1.0);
    const double d = (1 - s) * liftInTime;
    if (d <= 0 || elapsed >= d) {
        return 1;
    }
    if (!(elapsed > 0)) {
        return s;
    }
    const double u = elapsed / d;
    return s + (1 - s) * (1 - (1 - u) * (1 - u));
}

WalkStep walkStep(int targetIndex, double progress, double velocity, double startPosition,
                  double startOffset, double rowHeight, double viewportHeight,
                  double maxOffset) noexcept {
    const double target = static_cast<double>(targetIndex);
    const double desired = rowHeight * 0.5 + target * rowHeight - viewportHeight * 0.5;
    const double limit = std::max(maxOffset, 0.0);
    const double targetOffset = desired <= 0 ? 0 : std::min(desired, limit);
    const double delta = targetOffset - startOffset;
    const double offset = startOffset + delta * progress;
    // The offset follows an overshooting progress and may leave 0…limit; the speed is reported as
    // 0 while it does.
    const double speed = offset >= 0 && offset <= limit ? delta * velocity : 0;
    return {startPosition + (target - startPosition) * progress, offset, speed};
}

double centeredOffset(double index, double rowHeight, double viewportHeight,
                      double maxOffset) noexcept {
    // std::clamp needs a lower bound no greater than the upper one, so a negative maxOffset counts
    // as 0.
    return std::clamp(rowHeight * 0.5 + index * rowHeight - viewportHeight * 0.5, 0.0,
                      std::max(maxOffset, 0.0));
}

Anchor anchor(int count, double offset, double rowHeight, double viewportHeight) noexcept {
    // This is centeredOffset() solved for the index: offset 345 with rows of 50 in a viewport of
    // 400 gives 10.4, so row 10 and fraction 0.4.
    const double f = (offset - rowHeight * 0.5 + viewportHeight * 0.5) / rowHeight;
    if (!std::isfinite(f) || !(rowHeight > 0)) {
        // A zero row height or a non-finite offset has no middle row; this keeps the cast
        // below defined.
        return {0, 0.5};
    }
    const int last = std::max(count - 1, 0);
    const double floorF = std::floor(f);
    // The limits are compared as doubles, so a huge f is never cast to int. At the first or last
    // row, f - row may lie outside 0…1.
    const int row = floorF <= 0 ? 0 : (floorF >= last ? last : static_cast<int>(floorF));
    return {row, anchorY(f - row, rowHeight, viewportHeight)};
}

double anchorY(double fraction, double rowHeight, double viewportHeight) noexcept {
    if (rowHeight < viewportHeight) {
        return 0.5 - rowHeight / (viewportHeight - rowHeight) * fraction;
    }
    return 0.5;
}

double trailOffset(double speed) noexcept {
    // Slow scrolls trail by nearly 0.06 × speed, about 3 points at 50 per second; tanh bends
    // faster ones towards the limit.
    return -trailLimit * std::tanh(speed * kTrailTime / trailLimit);
}

double decay(double value, double target, double elapsed) noexcept {
    if (elapsed > 0) {
        // Each 0.06 s leaves about 37 % of the gap, and several short ticks end where one long
        // tick would.
        return target + (value - target) * std::exp(-elapsed / kTrailTime);
    }
    return value;
}

bool isSettled(double x) noexcept {
    return std::fabs(x) < kSettledBelow;
}

} // namespace vorrata::NowPlayingScroll

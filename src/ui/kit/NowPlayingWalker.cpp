/*
 * Walks a highlight frame and its list to a target row through delayed callbacks on a loop clock.
 * start() stores the walk and queues the first tick; each tick() derives lift and position from
 * the time elapsed in its phase, writes them out, then schedules another tick or calls finish().
 * Phases run LiftIn, Walk, Settle, but a walk without a frame begins at Walk and one without
 * geometry ends there. A run number, raised by start() and cancel(), turns callbacks left from an
 * earlier walk into no-ops.
 */
#include "ui/kit/NowPlayingWalker.h"

#include <algorithm>
#include <cmath>

namespace vorrata {

NowPlayingWalker::NowPlayingWalker(QObject* parent) : NowPlayingWalker(systemLoopClock(), parent) {}

NowPlayingWalker::NowPlayingWalker(LoopClock& clock, QObject* parent)
    : QObject(parent), mClock(clock) {}

void NowPlayingWalker::start(WalkFrame* frame, double startLift, const NowPlayingScroll::Plan& plan,
                             std::optional<WalkGeometry> geometry, double from, int to, int count,
                             WalkList& list) {
    // Comes before the argument check, so even a refused start stops the running walk, without
    // emitting finished().
    cancel();
    if (count <= 0 || to < 0 || to >= count || !std::isfinite(from)) {
        return;
    }
    mFrame = frame;
    mList = &list;
    mStartLift = std::isfinite(startLift) ? startLift : 0;
    mPlan = plan;
    mGeometry = geometry;
    mFrom = from;
    mTo = to;
    mCount = count;
    mPrevTime = 0;
    mLag = 0;
    mSettleEnd = 0;
    mPhase = frame ? Phase::LiftIn : Phase::Walk;
    if (mFrame) {
        mFrame->reset();
        mFrame->setWalkPosition(from);
        writeLift(mStartLift);
    }
    mRunning = true;
    const uint64_t run = ++mRun;
    mClock.callAfter(std::chrono::milliseconds(0), this, [this, run] {
        if (run != mRun) {
            return;
        }
        // The phase's zero time is read when the callback runs, not in start(), so a delay before
        // it does not use up part of the curve.
        if (mPhase == Phase::LiftIn) {
            mLiftStart = mClock.now();
        } else {
            mWalkStart = mClock.now();
        }
        tick(run);
    });
}

void NowPlayingWalker::cancel() {
    // Outdates every queued callback, so none of them reaches the pointers cleared below.
    ++mRun;
    mRunning = false;
    mFrame = nullptr;
    mList = nullptr;
}

double NowPlayingWalker::secondsSince(LoopClock::Duration start) const {
    return std::chrono::duration<double>(mClock.now() - start).count();
}

void NowPlayingWalker::schedule(uint64_t run) {
    mClock.callAfter(kTick, this, [this, run] {
        if (run == mRun) {
            tick(run);
        }
    });
}

void NowPlayingWalker::writeLift(double lift) {
    if (mFrame && mFrame->lift() != lift) {
        mFrame->setLift(lift);
    }
}

void NowPlayingWalker::writePosition(double position) {
    // A resting frame has no position, which differs from any number, so the first write always
    // goes through.
    if (mFrame && mFrame->walkPosition() != std::optional<double>(position)) {
        mFrame->setWalkPosition(position);
    }
}

void NowPlayingWalker::finish() {
    if (mFrame) {
        // The frame must be reset before cancel() clears the pointer. The signal goes last, when
        // the walker is idle, so a slot may call start() directly.
        mFrame->reset();
    }
    cancel();
    emit finished();
}

void NowPlayingWalker::tick(uint64_t run) {
    if (run != mRun) {
        return;
    }
    if (mPhase == Phase::LiftIn) {
        const double t = secondsSince(mLiftStart);
        writeLift(NowPlayingScroll::liftIn(t, mStartLift));
        if (t < NowPlayingScroll::liftInDuration(mStartLift)) {
            schedule(run);
            return;
        }
        // Falls through, so the tick that ends the lift also draws the walk's first step.
        mPhase = Phase::Walk;
        mWalkStart = mClock.now();
    }

    const double t = secondsSince(mWalkStart);
    if (mPhase == Phase::Walk) {
        writeLift(NowPlayingScroll::lift(t, mPlan));
        const double progress = NowPlayingScroll::progress(t, mPlan);
        if (!mGeometry) {
            const double position = mFrom + progress * (mTo - mFrom);
            writePosition(position);
            // From 2 to 6 at progress 0.3 the position is 3.2, which centres row 3. The clamp
            // matters when `from` lies outside the rows.
            const auto row = static_cast<int>(
                std::clamp(std::round(position), 0.0, static_cast<double>(mCount - 1)));
            mList->centerRow(row);
            if (t >= NowPlayingScroll::duration(mPlan)) {
                finish();
                return;
            }
            schedule(run);
            return;
        }
        const WalkGeometry& geometry = *mGeometry;
        const NowPlayingScroll::WalkStep step = NowPlayingScroll::walkStep(
            mTo, progress, NowPlayingScroll::velocity(t, mPlan), mFrom, geometry.startOffset,
            geometry.rowHeight, geometry.viewportHeight, geometry.maxOffset);
        const double trail = NowPlayingScroll::trailOffset(step.scrollSpeed);
        const double elapsed = t - mPrevTime;
        // The lag eases towards the current trail by real elapsed time; a tick with no time passed
        // leaves it alone.
        if (elapsed > 0) {
            mLag = NowPlayingScroll::decay(mLag, trail, elapsed);
        }
        if (geometry.rowHeight > 0) {
            // The lag is in points and the position in rows: 12 points at a row height of 48 add
            // 0.25.
            writePosition(step.framePosition + mLag / geometry.rowHeight);
        }
        mList->setContentOffset(step.scrollOffset);
        if (t >= NowPlayingScroll::duration(mPlan)) {
            // Compared with time since the walk's start, not since Settle began, as mWalkStart is
            // kept.
            mSettleEnd = NowPlayingScroll::settleDuration(mPlan);
            mPhase = Phase::Settle;
        }
        mPrevTime = t;
        schedule(run);
        return;
    }

    // Settle: the list stands; the trail dies away while the lift ends its curve.
    if (t >= mSettleEnd) {
        finish();
        return;
    }
    const double elapsed = t - mPrevTime;
    if (elapsed > 0) {
        mLag = NowPlayingScroll::decay(mLag, 0, elapsed);
    }
    if (mGeometry && mGeometry->rowHeight > 0) {
        writePosition(mTo + mLag / mGeometry->rowHeight);
    }
    writeLift(NowPlayingScroll::lift(t, mPlan));
    mPrevTime = t;
    schedule(run);
}

} // namespace vorrata

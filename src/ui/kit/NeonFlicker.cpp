/*
 * Plays a fixed strike of light steps on a loop clock. setActive() moves mRun on and calls
 * runStep(), which shows one step and has the clock call it for the next. Each waiting step
 * carries its run number, so moving mRun on ends it.
 */
#include "ui/kit/NeonFlicker.h"

#include "playback/LoopClock.h"

#include <iterator>

namespace vorrata {

NeonFlicker::NeonFlicker(QObject* parent) : NeonFlicker(systemLoopClock(), parent) {}

NeonFlicker::NeonFlicker(LoopClock& clock, QObject* parent) : QObject(parent), mClock(clock) {}

void NeonFlicker::setActive(bool active) {
    if (active == mActive) {
        return;
    }
    mActive = active;
    ++mRun;
    emit activeChanged();
    if (active) {
        runStep(mRun, 0);
    } else {
        setLit(false);
    }
}

// mActive keeps its value, so striking again after this takes setActive(false) and then true.
void NeonFlicker::cancel() {
    ++mRun;
}

void NeonFlicker::setLit(bool lit) {
    if (lit == mLit) {
        return;
    }
    mLit = lit;
    emit litChanged();
}

void NeonFlicker::runStep(uint64_t run, size_t step) {
    if (run != mRun) {
        return;
    }
    if (step == std::size(kSteps)) {
        setLit(true);
        return;
    }
    setLit(kSteps[step].lit);
    mClock.callAfter(kSteps[step].wait, this, [this, run, step] { runStep(run, step + 1); });
}

} // namespace vorrata

/*
 * Gathers a marquee's inputs and keeps the loop that should be running for them. Every setter
 * stores its value and calls reconsider(), which works out the wanted cycle and replaces the
 * running one only when they differ; the timing getters read the running cycle, not the inputs.
 */
#include "ui/kit/MarqueeDriver.h"

#include <QWindow>

#include <cmath>

namespace vorrata {

MarqueeDriver::MarqueeDriver(QObject* parent) : QObject(parent) {}

void MarqueeDriver::setWidth(double width) {
    mWidth = width;
    reconsider();
}

void MarqueeDriver::setTextWidth(double width) {
    mTextWidth = width;
    reconsider();
}

void MarqueeDriver::setText(const QString& text) {
    mText = text;
    reconsider();
}

void MarqueeDriver::setSpeed(double speed) {
    mSpeed = speed;
    reconsider();
}

void MarqueeDriver::setStartPause(double seconds) {
    mStartPause = seconds;
    reconsider();
}

void MarqueeDriver::setWindowVisibility(int visibility) {
    mWindowVisibility = visibility;
    reconsider();
}

void MarqueeDriver::setHeld(bool held) {
    mHeld = held;
    reconsider();
}

int MarqueeDriver::passMs() const {
    // Rounded to the nearest millisecond, and 0 while nothing scrolls.
    return mRunning ? static_cast<int>(std::lround(mRunning->passTime() * 1000)) : 0;
}

int MarqueeDriver::pauseMs() const {
    return mRunning ? static_cast<int>(std::lround(mRunning->startPause * 1000)) : 0;
}

void MarqueeDriver::reconsider() {
    emit inputChanged();
    const bool shown =
        mWindowVisibility != QWindow::Hidden && mWindowVisibility != QWindow::Minimized && !mHeld;
    auto wanted = shown ? MarqueeCycle::wanted(mWidth, mTextWidth, mText.toStdString(), mSpeed,
                                               mStartPause)
                        : std::nullopt;
    // Also ends here when the marquee is hidden and already stopped.
    if (!marqueeNeedsRestart(mRunning, wanted)) {
        return;
    }
    // The cycle and the count change before the signal, so its listeners read the new loop's
    // values.
    mRunning = std::move(wanted);
    ++mRestarts;
    emit restarted();
}

} // namespace vorrata

#include "playback/LoopClock.h"

#include <QTimer>

namespace vorrata {

LoopClock::Duration SystemLoopClock::now() const noexcept {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SystemLoopClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                                std::function<void()> task) {
    // A coarse timer may fire up to 5 % late, which would stretch the meter's 33 ms rhythm.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(task));
}

} // namespace vorrata

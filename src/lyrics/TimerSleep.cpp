/*
 * Suspends a coroutine on a single-shot timer whose timeout finishes a future; a stop request
 * restarts that timer at zero, so both endings take the same path.
 */
#include "lyrics/TimerSleep.h"

#include <QFuture>
#include <QMetaObject>
#include <QPromise>
#include <QTimer>
#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <cstdint>
#include <limits>

namespace vorrata {

QCoro::Task<void> timerSleep(std::chrono::nanoseconds wait, std::stop_token stop) {
    if (wait.count() <= 0 || stop.stop_requested()) {
        co_return;
    }
    // Rounding up keeps a wait of 1 ns from becoming 0 ms; it becomes 1 ms.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(wait).count();
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    // A stop may come from another thread, but a QTimer must be started on its own, so the restart
    // is queued.
    std::stop_callback wake(stop, [&timer] {
        QMetaObject::invokeMethod(
            &timer, [&timer] { timer.start(0); }, Qt::QueuedConnection);
    });
    // Awaited through a future: QCoro's signal await trips over QTimer's private signal tag.
    QPromise<void> fired;
    QFuture<void> future = fired.future();
    fired.start();
    QObject::connect(&timer, &QTimer::timeout, &timer, [&fired] { fired.finish(); });
    timer.start(static_cast<int>(std::min<int64_t>(ms, std::numeric_limits<int>::max())));
    co_await future;
}

} // namespace vorrata

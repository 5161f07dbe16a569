/*
 * Reads the boot-time clock and runs a task once after a delay, from the event loop. A positive
 * delay gets its own timerfd and a socket notifier whose signal runs the task; the descriptor is
 * closed on firing or when the notifier is destroyed, whichever comes first.
 */
#include "sync/BootLoopClock.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <memory>

#include <sys/timerfd.h>
#include <time.h>
#include <unistd.h>

namespace vorrata {

LoopClock::Duration BootLoopClock::now() const noexcept {
    timespec ts{};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return std::chrono::duration_cast<Duration>(std::chrono::seconds(ts.tv_sec) +
                                                std::chrono::nanoseconds(ts.tv_nsec));
}

void BootLoopClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                              std::function<void()> task) {
    const int fd = timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    const auto ms = std::max<int64_t>(delay.count(), 0);
    // A zero it_value disarms a timerfd, so a delay of zero or less takes the QTimer path, which
    // still runs the task from the event loop.
    if (fd < 0 || ms == 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        // Without a timerfd the wait runs on the event loop's own clock.
        QTimer::singleShot(std::chrono::milliseconds(ms), Qt::PreciseTimer, context,
                           std::move(task));
        return;
    }
    itimerspec due{};
    // 1500 ms becomes 1 s and 500,000,000 ns; it_interval stays zero, so the timer expires once.
    due.it_value.tv_sec = static_cast<time_t>(ms / 1000);
    due.it_value.tv_nsec = static_cast<long>((ms % 1000) * 1'000'000);
    timerfd_settime(fd, 0, &due, nullptr);
    // The notifier lives with the context, so a destroyed context never runs the task.
    auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, context);
    auto fired = std::make_shared<bool>(false);
    QObject::connect(notifier, &QSocketNotifier::activated, notifier,
                     [notifier, fd, fired, task = std::move(task)] {
                         if (*fired) {
                             return;
                         }
                         *fired = true;
                         // Watching stops before the descriptor is closed, as its number may be
                         // reused at once. The notifier is still emitting here, hence deleteLater
                         // below.
                         notifier->setEnabled(false);
                         ::close(fd);
                         notifier->deleteLater();
                         task();
                     });
    // `fired` is shared with the handler above, so the descriptor is closed by one of the two and
    // not by both.
    QObject::connect(notifier, &QObject::destroyed, [fd, fired] {
        if (!*fired) {
            ::close(fd);
        }
    });
}

} // namespace vorrata

#pragma once

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stop_token>

namespace vorrata {

/**
 * Waits `wait` on the calling thread's event loop (a thread without one waits through
 * QCoro::waitFor); a stop requested meanwhile ends the wait at once. Never throws but bad_alloc.
 */
QCoro::Task<void> timerSleep(std::chrono::nanoseconds wait, std::stop_token stop);

} // namespace vorrata

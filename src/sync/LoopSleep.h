#pragma once

#include "playback/LoopClock.h"

#include <qcoro/qcorotask.h>

#include <chrono>
#include <stop_token>

class QObject;

namespace vorrata {

/**
 * Waits `delay` on `clock`; a stop requested on `stop` ends the wait at once (through the event
 * loop). The wait is dropped with `context`: an awaiting coroutine whose context is destroyed is
 * never resumed. Main thread only.
 */
QCoro::Task<void> sleepFor(LoopClock& clock, std::chrono::milliseconds delay, QObject* context,
                           std::stop_token stop);

} // namespace vorrata

#pragma once

#include "playback/LoopClock.h"

namespace vorrata {

/**
 * A loop clock that keeps counting while the computer sleeps (CLOCK_BOOTTIME): a wait of a
 * minute that spans a suspend ends on time after resume, not a minute after it. Timers are
 * one-shot timerfds watched on the main thread. Main thread only.
 */
class BootLoopClock final : public LoopClock {
public:
    [[nodiscard]] Duration now() const noexcept override;
    void callAfter(std::chrono::milliseconds delay, QObject* context,
                   std::function<void()> task) override;
};

} // namespace vorrata

#pragma once

#include "lib/systemd/LogindInhibitor.h"

namespace vorrata {

/**
 * Keeps the machine from idle suspend while the server runs, through a logind "idle" lock in
 * "block" mode: a suspend the user asks for still happens. Without logind the server runs on
 * after one warning. Control thread only.
 */
class SleepInhibitor {
public:
    /** Takes the lock unless held; logs a warning when logind refuses. */
    void take();
    /** Gives the lock back. */
    void release() noexcept { mLock.release(); }
    [[nodiscard]] bool isHeld() const noexcept { return mLock.isHeld(); }

private:
    InhibitorLock mLock;
};

} // namespace vorrata

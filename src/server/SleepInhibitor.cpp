/*
 * Takes the logind lock at most once: a take while it is held returns early, and a refusal leaves
 * it unheld, so the next take asks again.
 */
#include "server/SleepInhibitor.h"

#include "base/Log.h"

namespace vorrata {

void SleepInhibitor::take() {
    if (mLock.isHeld()) {
        return;
    }
    auto result = takeInhibitorLock("idle", "Vorrata", "Vorrata LAN sync in progress", "block");
    if (auto* lock = std::get_if<InhibitorLock>(&result)) {
        mLock = std::move(*lock);
        return;
    }
    log("SleepInhibitor", "Failed to create power assertion (" + std::get<std::string>(result) +
                              "); sync may be interrupted by sleep.");
}

} // namespace vorrata

#pragma once

#include "playback/PlaybackStateStore.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

namespace vorrata {

/**
 * The steps that connect the long-lived objects and bring them up to date when a window first
 * shows. Each is optional; an absent step is skipped. The sequence decides order and how often
 * each takes effect; the application fills in what each step does.
 */
struct StartupSteps {
    std::function<void()> installSpaceMonitor;
    std::function<void()> installNowPlaying;
    /** The hooks through which player, settings and library call each other. */
    std::function<void()> wireModels;
    std::function<QCoro::Task<>()> reloadLibrary;
    std::function<void()> restorePlayback;
    std::function<void()> registerSaveOnQuit;
    std::function<QCoro::Task<>()> loadSettings;
    std::function<QCoro::Task<>()> restoreSession;
    std::function<void()> startFirstScan;
    std::function<QCoro::Task<>()> bringUpSync;
};

/**
 * Runs the start-up steps in their fixed order on the main thread. The Space-bar monitor, the
 * desktop's now-playing registration, the first scan and the sync bring-up take effect once per
 * sequence (one sequence per process); the rest runs again on every `run`.
 */
class StartupSequence {
public:
    explicit StartupSequence(StartupSteps steps);

    /** One pass; never throws: a failing step is logged and the next one runs. */
    QCoro::Task<> run();

    [[nodiscard]] bool didStartupScan() const noexcept { return mDidStartupScan; }

private:
    StartupSteps mSteps;
    bool mSpaceMonitorInstalled = false;
    bool mNowPlayingInstalled = false;
    bool mDidStartupScan = false;
    bool mSyncStarted = false;
};

/**
 * Puts the saved queue back into the player without playing: the saved ids resolved against
 * `libraryTracks` (gone ids dropped), handed to `apply`. Nothing happens when nothing usable is
 * saved; the file is left as it is either way.
 */
void restoreSavedPlayback(const PlaybackStateStore& store, const std::vector<Track>& libraryTracks,
                          const std::function<void(const RestoredPlayback&)>& apply);

/** Saves `snapshot`, or deletes the saved state when there is none (an empty queue). */
void savePlaybackState(PlaybackStateStore& store, const std::optional<StoredPlayback>& snapshot);

} // namespace vorrata

/*
 * Runs the start-up steps one after another, awaiting the asynchronous ones, so each step finds
 * the work of those before it finished or logged as failed. Two helpers wrap the steps and keep a
 * failure from ending the pass. The two free functions at the end move the playback state between
 * the store and the player's side.
 */
#include "app/StartupSequence.h"

#include "base/Log.h"

#include <exception>
#include <string>
#include <utility>

namespace vorrata {

namespace {

void runStep(const char* name, const std::function<void()>& step) {
    if (!step) {
        return;
    }
    try {
        step();
    } catch (const std::exception& error) {
        log("StartupSequence", std::string(name) + " failed: " + error.what());
    }
}

QCoro::Task<> awaitStep(const char* name, const std::function<QCoro::Task<>()>& step) {
    if (!step) {
        co_return;
    }
    try {
        // Both the call and the await sit inside the try, since a task may fail at either point.
        auto task = step();
        co_await std::move(task);
    } catch (const std::exception& error) {
        log("StartupSequence", std::string(name) + " failed: " + error.what());
    }
}

} // namespace

StartupSequence::StartupSequence(StartupSteps steps) : mSteps(std::move(steps)) {}

QCoro::Task<> StartupSequence::run() {
    // Each once-only flag is set before its step runs: a failed step is not tried again, and a
    // second run that begins while this one is suspended skips it.
    if (!mSpaceMonitorInstalled) {
        mSpaceMonitorInstalled = true;
        runStep("space monitor", mSteps.installSpaceMonitor);
    }
    if (!mNowPlayingInstalled) {
        mNowPlayingInstalled = true;
        runStep("now playing", mSteps.installNowPlaying);
    }
    runStep("wiring", mSteps.wireModels);
    // Saved playback is resolved against the library's tracks, so the reload has to finish first;
    // ids missing from the list would be dropped.
    co_await awaitStep("library reload", mSteps.reloadLibrary);
    runStep("playback restore", mSteps.restorePlayback);
    runStep("save on quit", mSteps.registerSaveOnQuit);
    // No software update check: nothing is fetched at start.
    co_await awaitStep("settings load", mSteps.loadSettings);
    co_await awaitStep("session restore", mSteps.restoreSession);
    if (!mDidStartupScan) {
        mDidStartupScan = true;
        runStep("first scan", mSteps.startFirstScan);
    }
    if (!mSyncStarted) {
        mSyncStarted = true;
        co_await awaitStep("sync bring-up", mSteps.bringUpSync);
    }
}

void restoreSavedPlayback(const PlaybackStateStore& store, const std::vector<Track>& libraryTracks,
                          const std::function<void(const RestoredPlayback&)>& apply) {
    const auto restored = store.restore(libraryTracks);
    if (restored && apply) {
        apply(*restored);
    }
}

// An empty snapshot clears the store, so the next start does not bring back an old queue.
void savePlaybackState(PlaybackStateStore& store, const std::optional<StoredPlayback>& snapshot) {
    if (snapshot) {
        store.save(*snapshot);
    } else {
        store.clear();
    }
}

} // namespace vorrata

#pragma once

#include "update/UpdateEngine.h"
#include "update/UpdateFeed.h"
#include "update/UpdateSettings.h"

#include <QObject>
#include <QThread>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace vorrata {

/** The running program, as the engine checks it against the prefix. */
struct RunningBuild {
    std::string version;              // dotted, as the feed compares versions
    std::filesystem::path executable; // normally /proc/self/exe, resolved
    std::string platform = UpdateSettings::platform();

    /** This process: its version is the application's, its executable /proc/self/exe. */
    [[nodiscard]] static RunningBuild current(std::string version);
};

/** Why an engine cannot run for `build`, or none when it can. */
[[nodiscard]] std::optional<std::string> updateStartError(const UpdateSettings& settings,
                                                          const RunningBuild& build);

/**
 * Updates a copy installed under a prefix of the user's: fetches the feed over https, and once
 * the user says yes downloads the archive into `<prefix>/.partial/`, checks its length and
 * signature, unpacks it beside the running version and, on the last yes, points `current` at
 * it. Network and disk work run on a thread of its own; the driver hears of every step on the
 * main thread. Main thread only.
 */
class PrefixUpdateEngine final : public QObject, public UpdateEngine {
    Q_OBJECT

public:
    PrefixUpdateEngine(UpdateSettings settings, RunningBuild build, QObject* parent = nullptr);
    ~PrefixUpdateEngine() override;

    std::optional<std::string> start(std::shared_ptr<UpdateUserDriver> driver) override;
    [[nodiscard]] bool canCheckForUpdates() const override;
    void checkForUpdates() override;
    void checkForUpdatesInBackground() override;

    /** Called once `current` names the new version and the user's run has ended. */
    std::function<void()> onRelaunch;

private:
    class Worker;

    void fetch(bool user);
    void feedFetched(uint64_t run, bool user, std::optional<FeedRelease> release,
                     std::optional<std::string> error);
    void install(uint64_t run, FeedRelease release);
    void staged(uint64_t run, std::optional<std::string> error, std::string version);
    void finishInstall(uint64_t run, const std::string& version);
    void fail(uint64_t run, const std::string& message);
    void endRun(uint64_t run);

    UpdateSettings mSettings;
    RunningBuild mBuild;
    std::shared_ptr<UpdateUserDriver> mDriver;
    bool mStartFailed = false;
    bool mUserRunOpen = false;
    uint64_t mRun = 0; // the run whose results count; a newer one makes older results stale
    QThread mThread;
    Worker* mWorker = nullptr; // lives on mThread
    QTimer mSchedule;
};

} // namespace vorrata

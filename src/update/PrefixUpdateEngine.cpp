/*
 * Drives an update run across two threads: the engine talks to the user driver on the main thread,
 * while its Worker does the feed requests, downloads and staging on another. Control passes
 * through fetch, fetchFeed and feedFetched, then, once the user agrees, through install, download
 * and staged, and after a second yes to finishInstall. The two sides hand copied values to each
 * other through queued calls. Each check takes a new number from mRun, and results carrying an
 * older number are dropped. start must succeed before any check, since it creates the Worker.
 */
#include "update/PrefixUpdateEngine.h"

#include "base/Log.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"
#include "update/Installer.h"

#include <QMetaObject>

#include <system_error>

namespace vorrata {

namespace fs = std::filesystem;

namespace {

constexpr const char* kUnreachable = "The update server could not be reached.";
constexpr const char* kNotAllowed = "The update address is not allowed.";

const char* fetchError(HttpError error) {
    return error == HttpError::Refused ? kNotAllowed : kUnreachable;
}

// Runs `task` on the main thread, where the engine lives, unless the engine is gone by then.
template <class Task> void toEngine(QObject* engine, Task task) {
    QMetaObject::invokeMethod(engine, std::move(task), Qt::QueuedConnection);
}

} // namespace

RunningBuild RunningBuild::current(std::string version) {
    RunningBuild build;
    build.version = std::move(version);
    std::error_code error;
    // If the link cannot be read, the path stays empty. It then matches no installed program, and
    // updateStartError refuses to start the engine.
    build.executable = fs::read_symlink("/proc/self/exe", error);
    return build;
}

std::optional<std::string> updateStartError(const UpdateSettings& settings,
                                            const RunningBuild& build) {
    // The checks run from the most specific reason to the least, and the first that applies is the
    // one reported. Paths are compared as normalized text, without looking at the disk.
    const std::string exe = build.executable.lexically_normal().string();
    if (exe.rfind("/usr/", 0) == 0) {
        return "Updates for this installation come from the system package manager.";
    }
    // With the prefix /home/me/vorrata and version 1.4.0, the program must be
    // /home/me/vorrata/1.4.0/bin/vorrata. The version folder is expected here, not `current`,
    // because /proc/self/exe names the file with links resolved.
    if (!dottedVersion(build.version) ||
        build.executable.lexically_normal() !=
            (settings.prefix / build.version / "bin" / "vorrata").lexically_normal()) {
        return "This copy of Vorrata was not installed by its updater.";
    }
    if (settings.feed.isEmpty() || settings.publicKey.size() != 32) {
        return "This build has no update feed.";
    }
    return std::nullopt;
}

// The engine's network and disk work, on the engine's thread with a transport of its own.
class PrefixUpdateEngine::Worker final : public QObject {
public:
    // Settings and build are taken by value, so the worker's thread reads its own copies and not
    // the engine's members.
    Worker(PrefixUpdateEngine* engine, UpdateSettings settings, RunningBuild build)
        : mEngine(engine), mSettings(std::move(settings)), mBuild(std::move(build)) {}

    // Made on the worker's thread, which it then belongs to.
    void makeTransport() {
        OnlineServices services = OnlineServices::defaults();
        services.allowLoopbackHttp = mSettings.allowLoopbackHttp;
        mTransport = std::make_unique<QtHttpTransport>(std::move(services));
    }

    // Posts exactly one feedFetched for a request that completes, with a release, an error, or
    // neither when nothing newer was found. The run number and user flag are passed through
    // untouched so the engine can judge the result on its own thread.
    QCoro::Task<> fetchFeed(uint64_t run, bool user) {
        HttpRequest request;
        request.url = mSettings.feed;
        request.maxBodyBytes = kMaxFeedBytes;
        request.timeout = mSettings.stallTimeout;
        auto sending = mTransport->send(std::move(request), {});
        const HttpResult result = co_await std::move(sending);
        std::optional<FeedRelease> release;
        std::optional<std::string> error;
        if (const auto* failure = std::get_if<HttpError>(&result)) {
            error = fetchError(*failure);
        } else if (std::get<HttpResponse>(result).status != 200) {
            error = kUnreachable;
        } else {
            try {
                release = newestRelease(std::get<HttpResponse>(result).body, mBuild.version,
                                        mBuild.platform, {"beta"});
            } catch (const UpdateError& failure) {
                error = failure.what();
            }
        }
        toEngine(mEngine, [engine = mEngine, run, user, release, error] {
            engine->feedFetched(run, user, release, error);
        });
    }

    // The release is taken by value because this coroutine can outlive the queued call that
    // started it. downloadAndStage may then borrow it by reference, since this frame waits until
    // that task is done. UpdateError texts reach the user as they are; other exceptions are logged
    // and replaced by a general sentence.
    QCoro::Task<> download(uint64_t run, FeedRelease release) {
        std::optional<std::string> error;
        try {
            auto installing = downloadAndStage(run, release);
            co_await std::move(installing);
        } catch (const UpdateError& failure) {
            error = failure.what();
        } catch (const std::exception& failure) {
            log("PrefixUpdateEngine", std::string("install failed: ") + failure.what());
            error = "The update could not be installed.";
        }
        toEngine(mEngine, [engine = mEngine, run, error, version = release.version] {
            engine->staged(run, error, version);
        });
    }

private:
    QCoro::Task<> downloadAndStage(uint64_t run, const FeedRelease& release) {
        // Held across the whole download and staging, and released when this coroutine ends. That
        // is before `staged` is posted, so finishInstall can take the lock again.
        PrefixLock lock(mSettings.prefix);
        const fs::path partial = mSettings.prefix / ".partial";
        std::error_code ignored;
        // Leftovers of an interrupted download are cleared first. A failure to make the folder is
        // not reported here but shows up when the download or the size check fails.
        fs::remove_all(partial, ignored);
        fs::create_directories(partial, ignored);
        const fs::path file = partial / (release.version + ".tar");
        HttpRequest request;
        request.url = QUrl(QString::fromStdString(release.archiveUrl));
        request.timeout = mSettings.stallTimeout;
        // One byte more than promised is enough to know the body is wrong.
        request.maxBodyBytes = static_cast<int64_t>(release.archiveLength) + 1;
        // The transport's progress is forwarded to the main thread, and mRun and mDriver are read
        // inside the posted call, where the engine itself uses them. Progress of an outdated run
        // is dropped there.
        auto onLength = [this, run](int64_t length) {
            toEngine(mEngine, [engine = mEngine, run, length] {
                if (run == engine->mRun && engine->mDriver) {
                    engine->mDriver->showDownloadDidReceiveExpectedContentLength(
                        static_cast<uint64_t>(length));
                }
            });
        };
        auto onData = [this, run](int64_t length) {
            toEngine(mEngine, [engine = mEngine, run, length] {
                if (run == engine->mRun && engine->mDriver) {
                    engine->mDriver->showDownloadDidReceiveDataOfLength(
                        static_cast<uint64_t>(length));
                }
            });
        };
        auto fetching = mTransport->download(std::move(request), file, onLength, onData, {});
        const HttpResult result = co_await std::move(fetching);
        // Removes the download folder on each way out below, whether by a throw or after staging.
        // It is declared after the lock and so destroyed before it, which keeps the removal under
        // the lock.
        struct RemovePartial {
            fs::path folder;
            ~RemovePartial() {
                std::error_code ignore;
                fs::remove_all(folder, ignore);
            }
        } cleanup{partial};
        if (const auto* failure = std::get_if<HttpError>(&result)) {
            // A body that outgrows the limit gets the same sentence as one that falls short, which
            // the file size check below finds.
            if (*failure == HttpError::TooLarge) {
                throw UpdateError("The update download was not the promised size.");
            }
            throw UpdateError(*failure == HttpError::Refused
                                  ? kNotAllowed
                                  : "The update could not be downloaded.");
        }
        if (std::get<HttpResponse>(result).status != 200) {
            throw UpdateError("The update could not be downloaded.");
        }
        std::error_code sizeError;
        if (fs::file_size(file, sizeError) != release.archiveLength || sizeError) {
            throw UpdateError("The update download was not the promised size.");
        }
        toEngine(mEngine, [engine = mEngine, run] {
            if (run == engine->mRun && engine->mDriver) {
                engine->mDriver->showDownloadDidStartExtractingUpdate();
            }
        });
        // The feed's version is passed on, so an archive that is correctly signed but holds
        // another version is refused.
        stageRelease(mSettings.prefix, file, release.signature, mSettings.publicKey,
                     release.version);
    }

    PrefixUpdateEngine* mEngine; // outlives the thread; only posted to
    UpdateSettings mSettings;
    RunningBuild mBuild;
    std::unique_ptr<QtHttpTransport> mTransport;
};

PrefixUpdateEngine::PrefixUpdateEngine(UpdateSettings settings, RunningBuild build, QObject* parent)
    : QObject(parent), mSettings(std::move(settings)), mBuild(std::move(build)) {
    mThread.setObjectName(QStringLiteral("updates"));
    mSchedule.setTimerType(Qt::VeryCoarseTimer);
    connect(&mSchedule, &QTimer::timeout, this, [this] { checkForUpdatesInBackground(); });
}

PrefixUpdateEngine::~PrefixUpdateEngine() {
    // mWorker is set only by a successful start; without it the thread was never started, and a
    // blocking call would wait forever. The thread must have ended before the mThread member is
    // destroyed.
    if (mWorker) {
        // The worker and its transport go on their own thread, before it stops.
        QMetaObject::invokeMethod(
            mWorker, [worker = mWorker] { delete worker; }, Qt::BlockingQueuedConnection);
        mThread.quit();
        mThread.wait();
    }
}

std::optional<std::string> PrefixUpdateEngine::start(std::shared_ptr<UpdateUserDriver> driver) {
    mDriver = std::move(driver);
    if (auto error = updateStartError(mSettings, mBuild)) {
        mStartFailed = true;
        return error;
    }
    mWorker = new Worker(this, mSettings, mBuild);
    mWorker->moveToThread(&mThread);
    mThread.start();
    // Posted before any fetch can be, and queued calls to one object run in order, so the
    // transport exists by the time fetchFeed uses it.
    QMetaObject::invokeMethod(
        mWorker, [worker = mWorker] { worker->makeTransport(); }, Qt::QueuedConnection);
    mSchedule.start(std::chrono::duration_cast<std::chrono::milliseconds>(mSettings.interval));
    return std::nullopt;
}

bool PrefixUpdateEngine::canCheckForUpdates() const {
    return !mStartFailed && !mUserRunOpen;
}

void PrefixUpdateEngine::checkForUpdates() {
    if (!canCheckForUpdates()) {
        return;
    }
    // Set before the fetch, so a second request is ignored until endRun clears it. The feed result
    // comes back through the event queue, so the driver hears of the check below before it hears
    // the result.
    mUserRunOpen = true;
    fetch(true);
    mDriver->showUserInitiatedUpdateCheck();
}

void PrefixUpdateEngine::checkForUpdatesInBackground() {
    if (canCheckForUpdates()) {
        fetch(false);
    }
}

void PrefixUpdateEngine::fetch(bool user) {
    // Results of the earlier run become stale from here on. A user's run is not overtaken this
    // way, since both kinds of check are turned away while mUserRunOpen is set.
    const uint64_t run = ++mRun; // a user check takes over a background one
    QMetaObject::invokeMethod(
        mWorker, [worker = mWorker, run, user] { worker->fetchFeed(run, user); },
        Qt::QueuedConnection);
}

void PrefixUpdateEngine::feedFetched(uint64_t run, bool user, std::optional<FeedRelease> release,
                                     std::optional<std::string> error) {
    if (run != mRun) {
        return;
    }
    if (!user) {
        // A quiet check only reports what it found; its failures go to the log.
        if (error) {
            log("PrefixUpdateEngine", "background check: " + *error);
        } else if (release) {
            // Either choice merely ends the run, so a background check installs nothing. If the
            // user has meanwhile started run 5, a late reply to run 4 does nothing in endRun and
            // leaves run 5 open.
            mDriver->showUpdateFound(
                UpdateItem{release->version, release->displayVersion, release->description},
                [this, run](UpdateChoice) { endRun(run); });
        }
        return;
    }
    if (error) {
        fail(run, *error);
    } else if (!release) {
        mDriver->showUpdateNotFound([this, run] { endRun(run); });
    } else {
        // The reply may come long after this function returns, so it keeps its own copy of the
        // release.
        mDriver->showUpdateFound(
            UpdateItem{release->version, release->displayVersion, release->description},
            [this, run, found = *release](UpdateChoice choice) {
                if (choice == UpdateChoice::install) {
                    install(run, found);
                } else {
                    endRun(run);
                }
            });
    }
}

void PrefixUpdateEngine::install(uint64_t run, FeedRelease release) {
    if (run != mRun) {
        return;
    }
    mDriver->showDownloadInitiated();
    QMetaObject::invokeMethod(
        mWorker,
        [worker = mWorker, run, release = std::move(release)] { worker->download(run, release); },
        Qt::QueuedConnection);
}

// Takes the outcome of the download; on success the new version folder is in place but `current`
// still names the old one. Dismissing the question leaves that folder on disk, and a later install
// of the same version replaces it.
void PrefixUpdateEngine::staged(uint64_t run, std::optional<std::string> error,
                                std::string version) {
    if (run != mRun) {
        return;
    }
    if (error) {
        fail(run, *error);
        return;
    }
    mDriver->showInstallingUpdate();
    mDriver->showReadyToInstallAndRelaunch([this, run, version](UpdateChoice choice) {
        if (choice == UpdateChoice::install) {
            finishInstall(run, version);
        } else {
            endRun(run);
        }
    });
}

void PrefixUpdateEngine::finishInstall(uint64_t run, const std::string& version) {
    try {
        // The lock was free while the user was deciding, so it is taken anew here; switchCurrent
        // also checks again that the version folder exists. This work is done on the main thread.
        PrefixLock lock(mSettings.prefix);
        // The running version is kept because this process was started from its folder.
        switchCurrent(mSettings.prefix, version, mBuild.version);
    } catch (const UpdateError& error) {
        fail(run, error.what());
        return;
    }
    // The run is ended first, so the driver has been told to dismiss its display before the
    // relaunch begins. onRelaunch may be unset.
    mDriver->showUpdateInstalledAndRelaunched([this, run] {
        endRun(run);
        if (onRelaunch) {
            onRelaunch();
        }
    });
}

// The run stays open until the user acknowledges the message, so no new check can start while the
// error is showing.
void PrefixUpdateEngine::fail(uint64_t run, const std::string& message) {
    mDriver->showUpdaterError(message, [this, run] { endRun(run); });
}

// A late reply from an older run must not close the newer one, so only the current number has an
// effect.
void PrefixUpdateEngine::endRun(uint64_t run) {
    if (run != mRun) {
        return;
    }
    mUserRunOpen = false;
    mDriver->dismissUpdateInstallation();
}

} // namespace vorrata

#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace vorrata {

/** What the user is asked about an update: install it, or leave it for now. */
enum class UpdateChoice {
    install = 1,
    dismiss = 2,
};

/** One release of the feed, as the user is shown it. */
struct UpdateItem {
    std::string version;        // dotted numbers, compared numerically
    std::string displayVersion; // what the user reads
    std::string description;    // the change log, possibly with markup
};

/**
 * The user side of an update run: the engine narrates each step through these calls, always
 * queued onto the main thread. Replies and acknowledgements may be called once, at any later
 * time, from the main thread; a run ends with `dismissUpdateInstallation` once they are back.
 */
class UpdateUserDriver {
public:
    using Reply = std::function<void(UpdateChoice)>;
    using Acknowledgement = std::function<void()>;

    virtual ~UpdateUserDriver() = default;

    /** The channels besides the default one that this build accepts. */
    [[nodiscard]] virtual std::set<std::string> allowedChannels() const = 0;
    virtual void showUserInitiatedUpdateCheck() = 0;
    virtual void showUpdateFound(const UpdateItem& item, Reply reply) = 0;
    virtual void showUpdateNotFound(Acknowledgement acknowledgement) = 0;
    virtual void showUpdaterError(const std::string& message, Acknowledgement acknowledgement) = 0;
    virtual void showDownloadInitiated() = 0;
    virtual void showDownloadDidReceiveExpectedContentLength(uint64_t length) = 0;
    virtual void showDownloadDidReceiveDataOfLength(uint64_t length) = 0;
    virtual void showDownloadDidStartExtractingUpdate() = 0;
    virtual void showInstallingUpdate() = 0;
    virtual void showReadyToInstallAndRelaunch(Reply reply) = 0;
    virtual void showUpdateInstalledAndRelaunched(Acknowledgement acknowledgement) = 0;
    virtual void dismissUpdateInstallation() = 0;
};

/**
 * Finds, fetches, checks and installs updates, telling a user driver about each step. Main
 * thread only.
 */
class UpdateEngine {
public:
    virtual ~UpdateEngine() = default;

    /** Starts the engine for `driver`; the error text when it cannot run here. */
    [[nodiscard]] virtual std::optional<std::string>
    start(std::shared_ptr<UpdateUserDriver> driver) = 0;
    /** False while a user-started run is open, or after a failed start. */
    [[nodiscard]] virtual bool canCheckForUpdates() const = 0;
    /** A user-started check: an update found is offered for installation. */
    virtual void checkForUpdates() = 0;
    /** A quiet check: an update found is only reported, nothing is downloaded. */
    virtual void checkForUpdatesInBackground() = 0;
};

} // namespace vorrata

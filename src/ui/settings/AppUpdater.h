#pragma once

#include "playback/LoopClock.h"
#include "ui/kit/UpdatePhase.h"
#include "update/UpdateEngine.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace vorrata {

/** The change log shown for a release description: tags stripped, trimmed, never empty. */
[[nodiscard]] std::string updateChangeLog(const std::string& description);

/** The case name QML reads for a phase: "idle", "checking", "downloading" ... */
[[nodiscard]] QString updatePhaseName(const UpdatePhase& phase);

/**
 * The software update as the screens see it: one published phase, driven by an update engine
 * through a user driver of its own whose callbacks become phases. Main thread only.
 */
class AppUpdater final : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString phase READ phaseName NOTIFY phaseChanged)
    Q_PROPERTY(QString version READ version NOTIFY phaseChanged)
    Q_PROPERTY(QString changeLog READ changeLog NOTIFY phaseChanged)
    Q_PROPERTY(QString message READ message NOTIFY phaseChanged)
    Q_PROPERTY(double progress READ progress NOTIFY phaseChanged)
    Q_PROPERTY(bool showLaunchPopup READ showLaunchPopup NOTIFY showLaunchPopupChanged)
    /** An update was found and not yet acted on: the sidebar's gear asks for attention. */
    Q_PROPERTY(bool updateAvailable READ isUpdateAvailable NOTIFY phaseChanged)

public:
    /** Starts `engine`; a start failure becomes the failed phase. */
    AppUpdater(std::unique_ptr<UpdateEngine> engine, LoopClock& clock, QObject* parent = nullptr);
    ~AppUpdater() override;

    [[nodiscard]] const UpdatePhase& phase() const noexcept { return mPhase; }
    [[nodiscard]] QString phaseName() const { return updatePhaseName(mPhase); }
    /** The version of an available, loading or reviewed update; empty otherwise. */
    [[nodiscard]] QString version() const;
    [[nodiscard]] QString changeLog() const;
    [[nodiscard]] QString message() const;
    [[nodiscard]] double progress() const;
    [[nodiscard]] bool showLaunchPopup() const noexcept { return mShowLaunchPopup; }
    [[nodiscard]] bool isUpdateAvailable() const noexcept {
        return std::holds_alternative<UpdatePhases::Available>(mPhase);
    }
    /**
     * What keeps updates from running in this copy at all (the engine's start failure, such as
     * a copy the updater did not install), or none: no check can change it.
     */
    [[nodiscard]] const std::optional<std::string>& blockedReason() const noexcept {
        return mBlockedReason;
    }

    /** A quiet check, when the engine can check now. */
    Q_INVOKABLE void checkInBackground();
    /** A user-started check, when the engine can check now; otherwise nothing changes. */
    Q_INVOKABLE void checkForUpdates();
    /** Answers the pending question with install. */
    Q_INVOKABLE void installUpdate();
    /** Answers the pending question with dismiss and goes back to what is known. */
    Q_INVOKABLE void declineUpdate();

signals:
    void phaseChanged();
    void showLaunchPopupChanged();

private:
    class Driver;
    friend class Driver;

    void setPhase(UpdatePhase phase);
    void handleUpdateFound(const std::string& version, const std::string& changeLog,
                           UpdateUserDriver::Reply reply);
    void downloadReceived(uint64_t length);
    void installationDismissed();
    void cancelReview() noexcept { ++mReviewTask; }
    void setKnownOrIdle();

    LoopClock& mClock;
    UpdatePhase mPhase = UpdatePhases::Idle{};
    bool mShowLaunchPopup = false;
    bool mLaunchPopupShown = false;
    std::shared_ptr<Driver> mDriver;
    std::unique_ptr<UpdateEngine> mEngine;
    bool mPendingInstall = false;
    double mExpectedBytes = 0;
    double mReceivedBytes = 0;
    std::optional<std::string> mKnownVersion;
    std::optional<std::string> mBlockedReason;
    UpdateUserDriver::Reply mPendingReply;
    uint64_t mReviewTask = 0; // the change-log delay in force; an older one does nothing
};

} // namespace vorrata

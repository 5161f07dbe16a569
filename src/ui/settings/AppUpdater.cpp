/*
 * Turns an update engine's callbacks into one phase that the screens read, and carries the user's
 * answer back to the engine. A check sets whether the user started it; a found update is then
 * either announced and dismissed at once, or held with its reply until installUpdate or
 * declineUpdate answers. Download and install callbacks move the phase on, and a dismissal returns
 * it to the last known version or to idle. The nested driver reaches its owner through a weak
 * pointer, so late callbacks find nothing to change.
 */
#include "ui/settings/AppUpdater.h"

#include <QPointer>

#include <algorithm>
#include <regex>
#include <type_traits>
#include <utility>

namespace vorrata {

// Tags go first, so blanks they leave at the ends are trimmed too: "<p> Fixes </p>" becomes "
// Fixes " and then "Fixes". Entities such as "&amp;" are left as they are.
std::string updateChangeLog(const std::string& description) {
    static const std::regex kTag("<[^>]+>");
    std::string text = std::regex_replace(description, kTag, "");
    // Takes unsigned char so that UTF-8 bytes above 127 compare as large values and are kept.
    const auto isSpace = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    const auto first = std::find_if_not(text.begin(), text.end(), isSpace);
    const auto last = std::find_if_not(text.rbegin(), text.rend(), isSpace).base();
    // With nothing but blanks, first is the end and last is the beginning, so the two have
    // crossed; with empty text they are equal.
    if (first >= last) {
        return "No change log for this build.";
    }
    return std::string(first, last);
}

QString updatePhaseName(const UpdatePhase& phase) {
    return std::visit(
        [](const auto& p) -> QString {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, UpdatePhases::Available>) {
                return QStringLiteral("available");
            } else if constexpr (std::is_same_v<P, UpdatePhases::LoadingChangeLog>) {
                return QStringLiteral("loadingChangeLog");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Reviewing>) {
                return QStringLiteral("reviewing");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Downloading>) {
                return QStringLiteral("downloading");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Failed>) {
                return QStringLiteral("failed");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Idle>) {
                return QStringLiteral("idle");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Checking>) {
                return QStringLiteral("checking");
            } else if constexpr (std::is_same_v<P, UpdatePhases::UpToDate>) {
                return QStringLiteral("upToDate");
            } else if constexpr (std::is_same_v<P, UpdatePhases::Installing>) {
                return QStringLiteral("installing");
            } else {
                // A phase type without a branch of its own also ends up here, so a new one needs
                // its branch above.
                return QStringLiteral("relaunching");
            }
        },
        phase);
}

// Turns the engine's callbacks into phases of its owner. It outlives the owner inside the
// engine: once the owner is gone, only the replies and acknowledgements still go out.
class AppUpdater::Driver final : public UpdateUserDriver {
public:
    explicit Driver(AppUpdater* owner) : mOwner(owner) {}

    [[nodiscard]] std::set<std::string> allowedChannels() const override { return {"beta"}; }

    void showUserInitiatedUpdateCheck() override {
        if (mOwner) {
            mOwner->setPhase(UpdatePhases::Checking{});
        }
    }
    void showUpdateFound(const UpdateItem& item, Reply reply) override {
        if (mOwner) {
            mOwner->handleUpdateFound(item.displayVersion, updateChangeLog(item.description),
                                      std::move(reply));
        }
    }
    void showUpdateNotFound(Acknowledgement acknowledgement) override {
        if (mOwner) {
            // Cleared before the acknowledgement, so a dismissal that follows returns early and
            // the up-to-date phase stays shown.
            mOwner->mPendingInstall = false;
            mOwner->setPhase(UpdatePhases::UpToDate{});
        }
        acknowledgement();
    }
    void showUpdaterError(const std::string& message, Acknowledgement acknowledgement) override {
        if (mOwner) {
            mOwner->setPhase(UpdatePhases::Failed{message});
        }
        acknowledgement();
    }
    void showDownloadInitiated() override {
        if (mOwner) {
            // Both counts restart here, or a second download would begin with the first one's
            // bytes.
            mOwner->mReceivedBytes = 0;
            mOwner->mExpectedBytes = 0;
            mOwner->setPhase(UpdatePhases::Downloading{0});
        }
    }
    void showDownloadDidReceiveExpectedContentLength(uint64_t length) override {
        if (mOwner) {
            mOwner->mExpectedBytes = static_cast<double>(length);
        }
    }
    void showDownloadDidReceiveDataOfLength(uint64_t length) override {
        if (mOwner) {
            mOwner->downloadReceived(length);
        }
    }
    void showDownloadDidStartExtractingUpdate() override {
        if (mOwner) {
            mOwner->setPhase(UpdatePhases::Installing{});
        }
    }
    // Extracting and installing share one phase, so the screens see a single step.
    void showInstallingUpdate() override { showDownloadDidStartExtractingUpdate(); }
    void showReadyToInstallAndRelaunch(Reply reply) override {
        if (mOwner) {
            mOwner->setPhase(UpdatePhases::Relaunching{});
        }
        // Answered without a second question, and outside the owner check so that the engine gets
        // its reply either way.
        reply(UpdateChoice::install);
    }
    void showUpdateInstalledAndRelaunched(Acknowledgement acknowledgement) override {
        acknowledgement();
    }
    void dismissUpdateInstallation() override {
        if (mOwner) {
            mOwner->installationDismissed();
        }
    }

private:
    // Becomes null by itself when the owner is destroyed, which the checks in the callbacks rely
    // on.
    QPointer<AppUpdater> mOwner;
};

AppUpdater::AppUpdater(std::unique_ptr<UpdateEngine> engine, LoopClock& clock, QObject* parent)
    : QObject(parent), mClock(clock), mDriver(std::make_shared<Driver>(this)),
      mEngine(std::move(engine)) {
    if (auto error = mEngine->start(mDriver)) {
        // Copied before the next line moves the text into the phase. A later check can replace the
        // phase, while this reason stays.
        mBlockedReason = *error;
        setPhase(UpdatePhases::Failed{std::move(*error)});
    }
}

AppUpdater::~AppUpdater() = default;

QString AppUpdater::version() const {
    if (const auto* p = std::get_if<UpdatePhases::Available>(&mPhase)) {
        return QString::fromStdString(p->version);
    }
    if (const auto* p = std::get_if<UpdatePhases::LoadingChangeLog>(&mPhase)) {
        return QString::fromStdString(p->version);
    }
    if (const auto* p = std::get_if<UpdatePhases::Reviewing>(&mPhase)) {
        return QString::fromStdString(p->version);
    }
    return {};
}

QString AppUpdater::changeLog() const {
    const auto* p = std::get_if<UpdatePhases::Reviewing>(&mPhase);
    return p ? QString::fromStdString(p->changeLog) : QString();
}

QString AppUpdater::message() const {
    const auto* p = std::get_if<UpdatePhases::Failed>(&mPhase);
    return p ? QString::fromStdString(p->message) : QString();
}

double AppUpdater::progress() const {
    const auto* p = std::get_if<UpdatePhases::Downloading>(&mPhase);
    return p ? p->progress : 0.0;
}

// Stores the phase before emitting, so listeners read the new one. It emits even for an equal
// phase.
void AppUpdater::setPhase(UpdatePhase phase) {
    mPhase = std::move(phase);
    emit phaseChanged();
}

void AppUpdater::checkInBackground() {
    if (mEngine->canCheckForUpdates()) {
        // Marks whatever this check finds as not asked for, so handleUpdateFound announces it and
        // replies with dismiss.
        mPendingInstall = false;
        mEngine->checkForUpdatesInBackground();
    }
}

void AppUpdater::checkForUpdates() {
    if (mEngine->canCheckForUpdates()) {
        // Set before the engine is called, since handleUpdateFound reads it to decide whether to
        // hold the reply.
        mPendingInstall = true;
        setPhase(UpdatePhases::Checking{});
        mEngine->checkForUpdates();
    }
}

void AppUpdater::installUpdate() {
    // Stops a change-log delay still running from putting the review over the download.
    cancelReview();
    // The member is emptied before the call, so a second press, or a callback arriving during the
    // reply, finds nothing to answer twice.
    if (auto reply = std::exchange(mPendingReply, nullptr)) {
        reply(UpdateChoice::install);
    }
}

void AppUpdater::declineUpdate() {
    cancelReview();
    auto reply = std::exchange(mPendingReply, nullptr);
    // With no question pending the phase is left alone.
    if (!reply) {
        return;
    }
    // Must come before the reply: a dismissal the engine reports in answer is then ignored, and
    // the phase is set once, below.
    mPendingInstall = false;
    reply(UpdateChoice::dismiss);
    setKnownOrIdle();
}

void AppUpdater::setKnownOrIdle() {
    if (mKnownVersion) {
        setPhase(UpdatePhases::Available{*mKnownVersion});
    } else {
        setPhase(UpdatePhases::Idle{});
    }
}

void AppUpdater::handleUpdateFound(const std::string& version, const std::string& changeLog,
                                   UpdateUserDriver::Reply reply) {
    // Kept for both kinds of check, so a declined update goes back to available rather than idle.
    mKnownVersion = version;
    if (!mPendingInstall) {
        setPhase(UpdatePhases::Available{version});
        // The popup is raised for the first quiet find only; later ones just update the phase.
        if (!mLaunchPopupShown) {
            mLaunchPopupShown = true;
            mShowLaunchPopup = true;
            emit showLaunchPopupChanged();
        }
        // Dismissed, not skipped: the next check offers the same version again.
        reply(UpdateChoice::dismiss);
        return;
    }
    // Held from here on, so the user can install or decline while the change log is still loading.
    mPendingReply = std::move(reply);
    setPhase(UpdatePhases::LoadingChangeLog{version});
    cancelReview();
    // Taken after cancelReview, so it is the number now in force. If this delay holds 4 and a
    // later cancel makes it 5, the delay ends without effect.
    const uint64_t review = mReviewTask;
    mClock.callAfter(std::chrono::seconds(1), this, [this, review, version, changeLog] {
        if (review == mReviewTask &&
            std::holds_alternative<UpdatePhases::LoadingChangeLog>(mPhase)) {
            setPhase(UpdatePhases::Reviewing{version, changeLog});
        }
    });
}

void AppUpdater::downloadReceived(uint64_t length) {
    mReceivedBytes += static_cast<double>(length);
    if (mExpectedBytes > 0) {
        // With 200 bytes expected, chunks of 50 and 100 give 0.25 and then 0.75. The cap holds the
        // value at 1 when more arrives than was announced.
        setPhase(UpdatePhases::Downloading{std::min(1.0, mReceivedBytes / mExpectedBytes)});
    } else {
        // No length is known, so progress stays at 0 instead of dividing by zero.
        setPhase(UpdatePhases::Downloading{0});
    }
}

void AppUpdater::installationDismissed() {
    // Quiet checks, declined updates and up-to-date results have already settled their phase.
    if (!mPendingInstall) {
        return;
    }
    mPendingInstall = false;
    // A failure stays shown: the console reads it and types it out. Going back to what is
    // known here would have it print a completed update instead.
    if (std::holds_alternative<UpdatePhases::Available>(mPhase) ||
        std::holds_alternative<UpdatePhases::Failed>(mPhase)) {
        return;
    }
    setKnownOrIdle();
}

} // namespace vorrata

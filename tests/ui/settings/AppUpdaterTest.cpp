/*
 * Plays update runs against the updater and checks the phase it shows, the replies it gives and
 * the calls it makes. The updater's own methods act for the user, while the driver kept in the
 * shared log lets a test speak as the engine. Time moves just when a test advances the manual
 * clock, so the one second before a review can be checked to the millisecond.
 */
#include "ui/settings/AppUpdater.h"

#include "fakes/FakeUpdateEngine.h"
#include "support/ManualClock.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using test::FakeUpdateEngine;

// An updater over a scripted engine, with the replies it sent recorded.
struct Rig {
    // Declared before the updater, which runs on this clock, so that the clock is destroyed after
    // it.
    test::ManualClock clock;
    std::shared_ptr<FakeUpdateEngine::Log> log = std::make_shared<FakeUpdateEngine::Log>();
    std::unique_ptr<AppUpdater> updater;
    std::vector<UpdateChoice> replies;
    int acknowledgements = 0;

    // Building the updater already starts the engine, so "start" comes first in the logged calls.
    Rig() {
        updater = std::make_unique<AppUpdater>(std::make_unique<FakeUpdateEngine>(log), clock);
    }

    UpdateUserDriver& driver() { return *log->driver; }
    // The callbacks made here and in ack() hold the Rig's address, so they may run only while the
    // Rig is alive and in place.
    UpdateUserDriver::Reply reply() {
        return [this](UpdateChoice choice) { replies.push_back(choice); };
    }
    UpdateUserDriver::Acknowledgement ack() {
        return [this] { ++acknowledgements; };
    }
    void found(const std::string& version, const std::string& description = "<p>Fixes</p>") {
        driver().showUpdateFound(UpdateItem{version, version, description}, reply());
    }
    const UpdatePhase& phase() const { return updater->phase(); }
};

TEST(AppUpdater, ChangeLogStripsTagsAndTrims) {
    // Everything from an opening angle bracket to the next closing one goes, tag or not, so the
    // case with a, b, c and d keeps its first and last letter and the two spaces beside the cut.
    // Trimming takes outer blanks and leaves inner line breaks. When nothing remains, the fallback
    // sentence is used.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"<p>Faster</p>", "Faster"},
        {"  <h1>New</h1>\n<ul><li>one</li></ul>\n ", "New\none"},
        {"<p> </p>\n<br/>", "No change log for this build."},
        {"", "No change log for this build."},
        {"a < b and c > d", "a  d"},
        {"line one\nline two", "line one\nline two"},
    };
    for (const auto& [description, expected] : cases) {
        EXPECT_EQ(updateChangeLog(description), expected) << description;
    }
}

TEST(AppUpdater, UserCheckReviewsAfterOneSecondUnlessAnswered) {
    Rig rig;
    rig.updater->checkForUpdates();
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Checking{}));
    EXPECT_EQ(rig.log->calls, (std::vector<std::string>{"start", "check"}));
    rig.found("1.2.0");
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::LoadingChangeLog{"1.2.0"}));
    // The gear asks for attention only while an update waits, not while its log loads.
    EXPECT_FALSE(rig.updater->isUpdateAvailable());
    // One millisecond short of the second, then exactly on it: the review opens at 1000 ms, not
    // before.
    rig.clock.advance(999ms);
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::LoadingChangeLog{"1.2.0"}));
    rig.clock.advance(1ms);
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Reviewing{"1.2.0", "Fixes"}));
    EXPECT_TRUE(rig.replies.empty());

    // Declining uses up the held reply, yet the version stays known, which is why the phase falls
    // to Available and not to Idle.
    rig.updater->declineUpdate();
    EXPECT_EQ(rig.replies, std::vector<UpdateChoice>{UpdateChoice::dismiss});
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Available{"1.2.0"}));
    EXPECT_TRUE(rig.updater->isUpdateAvailable());
    // Nothing pending: a second answer changes nothing.
    rig.updater->installUpdate();
    rig.updater->declineUpdate();
    EXPECT_EQ(rig.replies.size(), 1u);

    // Answering within the second cancels the review.
    rig.updater->checkForUpdates();
    rig.found("1.3.0");
    rig.clock.advance(500ms);
    rig.updater->installUpdate();
    EXPECT_EQ(rig.replies.back(), UpdateChoice::install);
    // Well past the review time: had the wait survived the answer, the phase would now be
    // Reviewing.
    rig.clock.advance(5s);
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::LoadingChangeLog{"1.3.0"}));
    EXPECT_FALSE(rig.updater->isUpdateAvailable());
}

TEST(AppUpdater, BackgroundFindIsAvailableDismissedAndRaisesThePopupOnce) {
    Rig rig;
    QSignalSpy popup(rig.updater.get(), &AppUpdater::showLaunchPopupChanged);
    // Each find becomes Available at once, with no clock advance and no review. At the second one
    // the popup flag is already true, so there is no change left to signal.
    for (const char* version : {"2.0", "2.1"}) {
        rig.updater->checkInBackground();
        rig.found(version);
        EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Available{version}));
    }
    EXPECT_EQ(rig.log->calls,
              (std::vector<std::string>{"start", "background check", "background check"}));
    EXPECT_EQ(rig.replies,
              (std::vector<UpdateChoice>{UpdateChoice::dismiss, UpdateChoice::dismiss}));
    EXPECT_TRUE(rig.updater->showLaunchPopup());
    EXPECT_EQ(popup.count(), 1);
}

TEST(AppUpdater, DownloadProgressFollowsTheExpectedLength) {
    struct Case {
        const char* name;
        uint64_t expected;
        std::vector<uint64_t> chunks;
        std::vector<double> progress;
    };
    // Progress is the sum of the chunks over the expected length: 250 of 1000 gives 0.25, then 500
    // of 1000 gives 0.5. Without a length it stays 0, and 1600 of 1000 is held at 1.
    const std::vector<Case> cases{
        {"known length", 1000, {250, 250}, {0.25, 0.5}},
        {"no length", 0, {250, 250}, {0, 0}},
        {"more than expected", 1000, {800, 800}, {0.8, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.driver().showDownloadInitiated();
        EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Downloading{0}));
        // Zero here means the length is never announced, rather than announced as zero.
        if (c.expected > 0) {
            rig.driver().showDownloadDidReceiveExpectedContentLength(c.expected);
        }
        for (size_t i = 0; i < c.chunks.size(); ++i) {
            rig.driver().showDownloadDidReceiveDataOfLength(c.chunks[i]);
            EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Downloading{c.progress[i]}));
        }
    }
}

TEST(AppUpdater, DismissalEndsTheRunByWhatItFound) {
    struct Case {
        const char* name;
        std::function<void(Rig&)> script;
        UpdatePhase after;
    };
    // An error or an up-to-date result stays on show after dismissal; otherwise the phase returns
    // to the known version, or to Idle when there is none.
    const std::vector<Case> cases{
        {"nothing new stays up to date", [](Rig& r) { r.driver().showUpdateNotFound(r.ack()); },
         UpdatePhases::UpToDate{}},
        {"an error stays failed",
         [](Rig& r) {
             // Version 1.1 is known by now, so this also shows that a failure wins over going back
             // to Available.
             r.found("1.1");
             r.updater->installUpdate();
             r.driver().showDownloadInitiated();
             r.driver().showUpdaterError(
                 "The update is improperly signed and could not be validated.", r.ack());
         },
         UpdatePhases::Failed{"The update is improperly signed and could not be validated."}},
        {"a check error with nothing known stays failed",
         [](Rig& r) { r.driver().showUpdaterError("No network.", r.ack()); },
         UpdatePhases::Failed{"No network."}},
        {"an installed update goes back to what is known",
         [](Rig& r) {
             r.found("1.1");
             r.updater->installUpdate();
             r.driver().showDownloadInitiated();
             r.driver().showDownloadDidStartExtractingUpdate();
             r.driver().showReadyToInstallAndRelaunch(r.reply());
             // Checked inside the script because the dismissal that follows replaces this phase.
             EXPECT_EQ(r.phase(), UpdatePhase(UpdatePhases::Relaunching{}));
         },
         UpdatePhases::Available{"1.1"}},
        {"checking with nothing known goes idle", [](Rig&) {}, UpdatePhases::Idle{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        rig.updater->checkForUpdates();
        c.script(rig);
        rig.driver().dismissUpdateInstallation();
        EXPECT_EQ(rig.phase(), c.after);
        // Scripts that end in Failed or UpToDate pass one acknowledgement, which must run exactly
        // once; the others pass none.
        EXPECT_EQ(rig.acknowledgements,
                  std::holds_alternative<UpdatePhases::Failed>(c.after) ||
                          std::holds_alternative<UpdatePhases::UpToDate>(c.after)
                      ? 1
                      : 0);
    }
}

TEST(AppUpdater, StartFailureAndBusyEngineLeaveThePhaseAlone) {
    Rig rig;
    rig.log->canCheck = false;
    rig.updater->checkForUpdates();
    rig.updater->checkInBackground();
    EXPECT_EQ(rig.phase(), UpdatePhase(UpdatePhases::Idle{}));
    EXPECT_EQ(rig.log->calls, std::vector<std::string>{"start"});

    // Built by hand because the start error has to be in the log before the updater is
    // constructed, and Rig constructs its own right away.
    test::ManualClock clock;
    auto log = std::make_shared<FakeUpdateEngine::Log>();
    log->startError = "This build has no update feed.";
    AppUpdater failed(std::make_unique<FakeUpdateEngine>(log), clock);
    EXPECT_EQ(failed.phase(), UpdatePhase(UpdatePhases::Failed{"This build has no update feed."}));
    EXPECT_EQ(failed.phaseName(), "failed");
    EXPECT_EQ(failed.message(), "This build has no update feed.");
}

TEST(AppUpdater, CallbacksAfterTheUpdaterIsGoneStillAnswer) {
    Rig rig;
    // Copied out before the reset so that the driver outlives the updater.
    auto driver = rig.log->driver;
    rig.updater.reset();
    driver->showUpdateFound(UpdateItem{"1.0", "1.0", ""}, rig.reply());
    EXPECT_TRUE(rig.replies.empty()) << "no owner: the question stays unanswered";
    // Unlike the question above, these are answered without an owner: ready gets install, and the
    // error and the not-found notice are acknowledged once each, which makes the two counted
    // below.
    driver->showReadyToInstallAndRelaunch(rig.reply());
    driver->showUpdaterError("x", rig.ack());
    driver->showUpdateNotFound(rig.ack());
    driver->dismissUpdateInstallation();
    EXPECT_EQ(rig.replies, std::vector<UpdateChoice>{UpdateChoice::install});
    EXPECT_EQ(rig.acknowledgements, 2);
    EXPECT_EQ(driver->allowedChannels(), std::set<std::string>{"beta"});
}

} // namespace
} // namespace vorrata

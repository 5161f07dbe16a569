/*
 * Builds the objects the Settings screen's QML reads and lends them to the engine as singletons,
 * with fakes behind the update engine and the account service. The constructor wires them so that
 * each object exists before another takes a reference to it, and registerWith then publishes them.
 * Tests steer the run through the invokables: a flag holds scans, a promise holds a sign-in
 * answer, and one manual clock drives the time-based models. The destructor lets go of both holds
 * before it waits for settings work.
 */
#pragma once

#include "account/AccountModel.h"
#include "fakes/FakeAccountService.h"
#include "fakes/FakeUpdateEngine.h"
#include "net/QtHttpTransport.h"
#include "ui/settings/AccountForms.h"
#include "support/ManualClock.h"
#include "ui/settings/AppUpdater.h"
#include "ui/settings/SettingsRules.h"
#include "ui/settings/TerminalController.h"
#include "ui/shell/FolderChooser.h"
#include "ui/shell/SettingsModel.h"

#include <QObject>
#include <QQmlEngine>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <thread>

namespace vorrata::test {

/** The lyrics pass as the Library section reads it, idle. */
class IdleLyricsPass final : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRunning READ isRunning CONSTANT)
    Q_PROPERTY(qint64 done READ done CONSTANT)
    Q_PROPERTY(qint64 total READ total CONSTANT)

public:
    // Fixed answers match the CONSTANT properties, which have no change signal: a binding has
    // nothing to wait for, and progress stays at 0 of 0.
    [[nodiscard]] bool isRunning() const { return false; }
    [[nodiscard]] qint64 done() const { return 0; }
    [[nodiscard]] qint64 total() const { return 0; }
};

/**
 * The models behind the Settings screen for its view tests, as the application registers
 * them: a settings model whose scan waits until released, an updater over a scripted engine
 * and the console, both on a clock the tests move by hand (`SettingsHarness`).
 */
class SettingsHarness final : public QObject {
    Q_OBJECT

public:
    SettingsHarness() {
        LibraryRefreshSteps steps;
        steps.scan = [this](const std::vector<std::string>&) {
            // Checks the flag once a millisecond, so holdScans(false) ends a running scan shortly
            // after the call; with the flag clear from the start the loop is skipped.
            while (mHoldScan.load()) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            // The outcome is the same whatever folders are passed in, and no disk is read.
            return ScanOutcome{3, 0, std::nullopt, false};
        };
        refresh = std::make_unique<LibraryRefresh>(std::move(steps));
        settings = std::make_unique<SettingsModel>(SettingsBackend{}, *refresh, &clock);
        updater = std::make_unique<AppUpdater>(std::make_unique<FakeUpdateEngine>(log), clock);
        console = std::make_unique<TerminalController>(clock);
        header = std::make_unique<HeaderFlicker>(clock);
        OnlineServices services;
        services.allowLoopbackHttp = true;
        transport = std::make_unique<QtHttpTransport>(services);
        accountService.addAccount({"ann@example.org", "pw", "Ann", true, "ann", {}});
        // The account's time is a constant, so advance() does not move it; only the models given
        // the manual clock see time pass.
        account = std::make_unique<AccountModel>(
            AuthClient(accountService.base(), *transport, std::chrono::seconds(5)),
            AccountModel::memoryPersistence(), [] { return int64_t(1'800'000'000); });
        signIn = std::make_unique<SignInForm>(
            *account, [this](const QUrl& page) { opened.append(page.toString()); });
        // The file chooser is an empty function and the image step answers nullopt for any bytes;
        // only the fetch goes through the real transport.
        profile = std::make_unique<ProfileSection>(
            *account, clock, ProfileSection::ChooseFile(),
            [](const QByteArray&) { return std::optional<QByteArray>(); },
            ProfileSection::fetchWith(*transport));
    }
    ~SettingsHarness() override {
        // Must come before the wait below: a scan still held would keep polling and the work could
        // not finish.
        mHoldScan = false;
        try {
            // Throws when releaseSignIn() has already answered this promise, hence the catch. With
            // no hold ever made it succeeds and nobody is waiting.
            mSignInHeld.set_value(); // a held answer is not left holding the fake's thread
        } catch (const std::future_error&) {
        }
        // The scan reads mHoldScan, a member that is destroyed soon after this body ends, so
        // running work has to finish here.
        settings->waitForWork(60000);
    }

    void registerWith(QQmlEngine&) {
        // The harness keeps ownership of every object registered here, so it must outlive the
        // engines that use them. Later calls pass the same instances, and their state carries over
        // from one test file to the next.
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Settings", settings.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "AppUpdater", updater.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "UpdateConsole", console.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "UpdateHeader", header.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Loudness", &loudness);
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SettingsRules", &rules);
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "LyricsJobs", &lyrics);
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Account", account.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "SignIn", signIn.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "Profile", profile.get());
        qmlRegisterSingletonInstance("Vorrata.App", 1, 0, "FolderChooser", &folderChooser);
        qmlRegisterSingletonInstance("Vorrata.Test", 1, 0, "SettingsHarness", this);
    }

    /** The pages the sign-in form opened, in order. */
    Q_INVOKABLE QStringList openedPages() const { return opened; }
    /** How many sign-in requests reached the account service. */
    Q_INVOKABLE int signInRequests() const {
        // A running total that nothing here resets; a test that is not the first to sign in should
        // compare against an earlier count.
        return static_cast<int>(accountService.requests("POST /api/auth/login").size());
    }
    /** Holds the next sign-in answer until releaseSignIn(). */
    Q_INVOKABLE void holdSignIn() {
        // A promise gives out its future once and takes one value, so each hold needs a new one,
        // put in place before get_future().
        mSignInHeld = std::promise<void>();
        test::FakeReply reply = test::FakeReply::json(R"({"accessToken":"a","refreshToken":"r"})");
        reply.heldUntil = mSignInHeld.get_future().share();
        accountService.script("POST /api/auth/login", reply);
    }
    // Call once for each holdSignIn(): a second set_value() on the same promise throws
    // std::future_error.
    Q_INVOKABLE void releaseSignIn() { mSignInHeld.set_value(); }
    /** Moves the loop clock on. */
    Q_INVOKABLE void advance(int ms) { clock.advance(std::chrono::milliseconds(ms)); }
    /** Holds every scan until released. */
    Q_INVOKABLE void holdScans(bool hold) { mHoldScan = hold; }
    /** The engine finds `version` for the running check. */
    Q_INVOKABLE void findUpdate(const QString& version) {
        // The one string fills both version fields, so "2.1" gives "2.1" twice, and the user's
        // choice is ignored.
        log->driver->showUpdateFound(
            UpdateItem{version.toStdString(), version.toStdString(), "<p>Faster scans</p>"},
            [](UpdateChoice) {});
    }

    // Declared first so that it is destroyed last, after the models that were handed it.
    ManualClock clock;
    // Shared with the fake engine, which the updater owns, so that findUpdate() can still reach
    // the engine's driver.
    std::shared_ptr<FakeUpdateEngine::Log> log = std::make_shared<FakeUpdateEngine::Log>();
    std::unique_ptr<LibraryRefresh> refresh;
    std::unique_ptr<SettingsModel> settings;
    std::unique_ptr<AppUpdater> updater;
    std::unique_ptr<TerminalController> console;
    std::unique_ptr<HeaderFlicker> header;
    LoudnessStatus loudness;
    SettingsRulesObject rules;
    FolderChooser folderChooser;
    IdleLyricsPass lyrics;
    FakeAccountService accountService;
    std::unique_ptr<QtHttpTransport> transport;
    std::unique_ptr<AccountModel> account;
    std::unique_ptr<SignInForm> signIn;
    std::unique_ptr<ProfileSection> profile;
    QStringList opened;

private:
    // Atomic because the test's thread sets it while a scan on a worker reads it.
    std::atomic<bool> mHoldScan{false};
    std::promise<void> mSignInHeld;
};

} // namespace vorrata::test

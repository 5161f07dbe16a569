#pragma once

// Header only: for the real-window journeys (tests/ui/search/real-keys), which link the
// application.

#include "app/Application.h"
#include "support/OfflineServices.h"
#include "support/RealInput.h"
#include "ui/shell/SettingsModel.h"

#include <QGuiApplication>
#include <QPoint>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace vorrata::test {

/** The program offline, its keys kept in memory. */
inline Application::Options offlineApplicationOptions() {
    Application::Options options;
    options.services = offlineServices();
    options.memoryKeyStore = true;
    return options;
}

/** Where the pointer rests when it should light nothing: below and right of the window. */
inline constexpr QPoint kParkedPointer{1590, 990};

/** Whether the test runs on an X server, as every journey under real input needs. */
inline bool onXServer() {
    return QGuiApplication::platformName() == u"xcb";
}

/** How a journey's window comes up; the defaults suit most. */
struct JourneyStart {
    /** How long the library may take to show (the first frame through software GL is slow). */
    int libraryWaitMs = kRealWaitMs;
    /** Moves the pointer to kParkedPointer before the window takes the keyboard. */
    bool parkPointer = false;
    /** Gives the window the keyboard once it stands in its place. */
    bool focus = true;
};

/**
 * Starts the program on the Basic style and waits for its library; then stands the window at
 * the screen's top-left corner at 1360×800 (where the journeys' pointer positions are taken)
 * and gives it the keyboard. A failure says which step did not come.
 */
inline ::testing::AssertionResult startJourney(Application& application,
                                               const JourneyStart& how = {}) {
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    if (!application.start()) {
        return ::testing::AssertionFailure() << "the program did not start";
    }
    if (!QTest::qWaitFor([&] { return application.isLibraryShown(); }, how.libraryWaitMs)) {
        return ::testing::AssertionFailure() << "the library never showed";
    }
    QQuickWindow& window = *application.window();
    window.setPosition(0, 0);
    window.resize(1360, 800);
    if (how.parkPointer) {
        pointerTo(kParkedPointer);
    }
    if (how.focus && !focusWindow(window)) {
        return ::testing::AssertionFailure() << "the window did not take the keyboard";
    }
    return ::testing::AssertionSuccess();
}

/**
 * Waits for the refresh every start begins, which comes only after the library shows (once the
 * settings and the session are in): a Ctrl+R pressed before it ends is ignored, and its end
 * would be counted as the key's.
 */
inline bool startScanOver(Application& application, int waitMs = kRealWaitMs) {
    SettingsModel& settings = application.settings();
    return QTest::qWaitFor(
        [&] {
            return !settings.isScanning() && settings.scanProgress().startsWith(u"Library updated");
        },
        waitMs);
}

/**
 * A journey's fixture: skips off an X server, makes and shows the program through
 * startJourney once the test has put the music it needs into its home, and ends the program
 * after the test, keeping a picture of the screen for a failed test when `keepScreenAs` is set.
 * A fixture of its own calls RealWindowTest::SetUp() first and returns when IsSkipped().
 */
class RealWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!onXServer()) {
            GTEST_SKIP() << "needs an X server: run it through tests/ui/search/real-keys";
        }
    }

    void TearDown() override {
        if (HasFailure() && mApplication && !keepScreenAs.isEmpty()) {
            keepScreen(keepScreenAs);
        }
        mApplication.reset();
    }

    /** Makes the program of `options` and brings its window up as startJourney does. */
    ::testing::AssertionResult
    startWindow(Application::Options options = offlineApplicationOptions(),
                const JourneyStart& how = {}) {
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        mApplication.reset(); // one program at a time: a restart ends the first one first
        mApplication = std::make_unique<Application>(std::move(options));
        return startJourney(*mApplication, how);
    }

    Application& application() { return *mApplication; }
    QQuickWindow& window() { return *mApplication->window(); }

    /** Names the picture a failed test leaves of the screen; none when empty. */
    QString keepScreenAs;
    std::unique_ptr<Application> mApplication;
};

} // namespace vorrata::test

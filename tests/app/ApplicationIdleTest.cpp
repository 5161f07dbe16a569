// A shown window with nothing playing must let the machine sleep: no animation, animator, QML
// timer or repeating QTimer left running anywhere in the window or the application, and the
// player's ticker and meter loop at rest, both before anything was played and after a pause.
// A minimised window lets the meter rest while the music plays.
#include "app/Application.h"

#include "library/PlaybackContext.h"
#include "playback/Player.h"
#include "support/OfflineServices.h"
#include "support/ScannedAlbum.h"
#include "support/ScopedHome.h"
#include "support/Services.h"
#include "ui/library/LibraryModel.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <QTimer>
#include <unistd.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000; // generous: the machine may be busy many times over

std::string describe(const QObject* object) {
    std::string text = object->metaObject()->className();
    if (!object->objectName().isEmpty()) {
        text += " \"" + object->objectName().toStdString() + "\"";
    }
    for (const QObject* up = object->parent(); up; up = up->parent()) {
        if (!up->objectName().isEmpty()) {
            text += " in \"" + up->objectName().toStdString() + "\"";
            break;
        }
    }
    return text;
}

// Everything under `roots` (QObject children and, for items, their child items) that would
// wake the main or the render thread by itself: a running animation or animator (a property
// animation, a pause, a sequence), a running QML Timer, or an active repeating QTimer.
std::vector<std::string> wakers(const std::vector<QObject*>& roots) {
    std::set<const QObject*> seen;
    std::vector<std::string> found;
    std::function<void(QObject*)> visit = [&](QObject* object) {
        if (!object || !seen.insert(object).second) {
            return;
        }
        if (object->inherits("QQuickAbstractAnimation") || object->inherits("QQmlTimer")) {
            if (object->property("running").toBool()) {
                found.push_back(describe(object));
            }
        } else if (const auto* timer = qobject_cast<QTimer*>(object)) {
            if (timer->isActive() && !timer->isSingleShot()) {
                found.push_back(describe(object));
            }
        }
        for (QObject* child : object->children()) {
            visit(child);
        }
        if (auto* item = qobject_cast<QQuickItem*>(object)) {
            for (QQuickItem* child : item->childItems()) {
                visit(child);
            }
        }
    };
    for (QObject* root : roots) {
        visit(root);
    }
    return found;
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += "\n  " + name;
    }
    return text;
}

class ApplicationIdle : public testing::Test {
protected:
    void SetUp() override {
        VORRATA_REQUIRE_SERVICE("pulse");
        // The music goes to a sink of its own: tests that record the shared null sink in
        // parallel hear only themselves.
        const std::string sink = "vorrata_idle_" + std::to_string(::getpid());
        const test::ProcessResult loaded = test::runProcess(
            {"pactl", "load-module", "module-null-sink", "sink_name=" + sink});
        ASSERT_EQ(loaded.exitCode, 0) << loaded.output;
        mSinkModule = loaded.output;
        while (!mSinkModule.empty() && std::isspace(static_cast<unsigned char>(mSinkModule.back()))) {
            mSinkModule.pop_back();
        }
        ::setenv("PULSE_SINK", sink.c_str(), 1);
        test::scanAlbum(home.path() / "Music", {"Calm"}, 30, 0.5);
        Application::Options options;
        options.services = test::offlineServices();
        options.memoryKeyStore = true;
        application = std::make_unique<Application>(std::move(options));
        QQuickStyle::setStyle(QStringLiteral("Basic"));
        ASSERT_TRUE(application->start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return application->isLibraryShown(); }, kWaitMs));
        ASSERT_NE(application->window(), nullptr);
    }

    std::vector<QObject*> roots() const {
        QQuickWindow* window = application->window();
        return {application.get(), window, window->contentItem()};
    }

    // Waits for the short transitions of a change (fades, glides) to end; what still runs
    // then runs for good.
    std::vector<std::string> wakersAtRest() const {
        static_cast<void>(QTest::qWaitFor([&] { return wakers(roots()).empty(); }, kWaitMs));
        return wakers(roots());
    }

    void TearDown() override {
        application.reset();
        ::unsetenv("PULSE_SINK");
        if (!mSinkModule.empty()) {
            (void)test::runProcess({"pactl", "unload-module", mSinkModule});
        }
    }

    const test::ScopedHome home;
    std::unique_ptr<Application> application;
    std::string mSinkModule;
};

TEST_F(ApplicationIdle, AShownWindowRunsNoLoopBeforePlaybackNorAfterAPause) {
    Player& player = application->player();
    // Nothing loaded yet.
    EXPECT_FALSE(player.areLoopsRunning());
    EXPECT_EQ(wakersAtRest(), std::vector<std::string>{}) << joined(wakersAtRest());

    // Playing: the loops run and the meter shows the programme.
    const std::vector<Track> tracks = application->library()->tracks();
    ASSERT_EQ(tracks.size(), 1U);
    player.play(tracks, 0, false, PlaybackContext::songs());
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const auto& levels = player.meterLevels();
            return *std::max_element(levels.begin(), levels.end()) > 0.3f;
        },
        kWaitMs));
    EXPECT_TRUE(player.areLoopsRunning());

    // Paused: once the meter has fallen back, nothing in the program wakes by itself.
    player.pause();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.areLoopsRunning(); }, kWaitMs));
    EXPECT_EQ(wakersAtRest(), std::vector<std::string>{}) << joined(wakersAtRest());

    // The walk sees what it looks for: an endless animation in the window is found.
    QQmlComponent component(qmlEngine(application->window()));
    component.setData("import QtQuick\n"
                      "Item { objectName: \"endless\"\n"
                      "  NumberAnimation on opacity { from: 1; to: 0.5; duration: 500;"
                      " loops: Animation.Infinite } }",
                      QUrl());
    std::unique_ptr<QObject> endless(component.create());
    ASSERT_TRUE(endless) << component.errorString().toStdString();
    qobject_cast<QQuickItem*>(endless.get())->setParentItem(application->window()->contentItem());
    const auto found = wakers(roots());
    ASSERT_EQ(found.size(), 1U) << joined(found);
    EXPECT_NE(found.front().find("in \"endless\""), std::string::npos) << found.front();
}

// Minimised, the window shows no meter: its loop rests while the music plays on, and the
// panel's position, lyrics and title wait; all take up again when the window is shown.
TEST_F(ApplicationIdle, AMinimisedWindowLeavesTheMeterAtRestWhileTheMusicPlays) {
    Player& player = application->player();
    QQuickWindow* window = application->window();
    QObject* panel = window->findChild<QObject*>(QStringLiteral("nowPlayingContent"));
    ASSERT_NE(panel, nullptr);
    const auto unseen = [panel] { return panel->property("unseen").toBool(); };
    player.play(application->library()->tracks(), 0, false, PlaybackContext::songs());
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isPlaying() && player.isMeterRunning(); },
                                kWaitMs));
    EXPECT_FALSE(unseen());
    window->showMinimized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !player.isMeterRunning(); }, kWaitMs));
    EXPECT_TRUE(unseen());
    EXPECT_TRUE(player.isPlaying());
    EXPECT_TRUE(player.areLoopsRunning()) << "the ticker goes on with the music";
    window->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return player.isMeterRunning(); }, kWaitMs));
    EXPECT_FALSE(unseen());
}

} // namespace
} // namespace vorrata

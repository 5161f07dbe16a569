// ui_settings_open: the time from the sidebar's selection of Settings to the first frame the
// window swaps with the settings screen in it, in the program's own window over the 50,000-song
// library (made in a private HOME at start). Run it under `xvfb-run -a`. Each of 15 rounds
// goes back to the albums screen, lets it settle, then selects Settings; prints every round
// and the median and maximum.
#include "app/Application.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "ui/kit/FontRegistry.h"
#include "ui/shell/WindowContext.h"

#include "../database/LargeLibrary.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <stdlib.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace {

constexpr int kRounds = 15;
constexpr int kTimeoutMs = 10000;

// Runs the event loop until `done` holds; false after the time-out.
// The GUI thread's own CPU time: under other load the wall time mostly measures the queue for a
// core, while this shows what the open itself costs.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

template <class Done> bool waitFor(Done done) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > kTimeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Lets every pending frame and background read land.
void settle(QQuickWindow& window) {
    for (int i = 0; i < 10; ++i) {
        window.update();
        QElapsedTimer pause;
        pause.start();
        while (pause.elapsed() < 30) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
}

// Screens come through loaders, which parent them in the item tree only: walk that tree. A
// screen kept while hidden does not count.
bool hasItemNamed(QQuickItem* item, const QString& name) {
    if (item == nullptr || !item->isVisible()) {
        return false;
    }
    if (item->objectName() == name) {
        return true;
    }
    const QList<QQuickItem*> children = item->childItems();
    return std::any_of(children.begin(), children.end(),
                       [&](QQuickItem* child) { return hasItemNamed(child, name); });
}

} // namespace

int main(int argc, char** argv) {
    QTemporaryDir home;
    if (!home.isValid()) {
        std::fprintf(stderr, "ui_settings_open: no private folder\n");
        return 1;
    }
    ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    {
        const std::filesystem::path file = vorrata::LibraryPaths::databaseFile();
        std::filesystem::create_directories(file.parent_path());
        vorrata::DesktopLibraryWriter writer(file.string());
        writer.write(vorrata::fillLargeLibrary);
    }

    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Vorrata"));
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    vorrata::FontRegistry::registerAll();

    vorrata::Application::Options options;
    options.memoryKeyStore = true;
    vorrata::Application application(std::move(options));
    if (!application.start() || application.window() == nullptr) {
        std::fprintf(stderr, "ui_settings_open: the window did not start\n");
        return 1;
    }
    QQuickWindow& window = *application.window();
    window.resize(1360, 900);
    window.show();
    if (!waitFor([&] { return application.isLibraryShown(); })) {
        std::fprintf(stderr, "ui_settings_open: the library did not load\n");
        return 1;
    }
    vorrata::WindowContext& context = *application.windowContext();

    std::vector<double> rounds;
    std::vector<double> cpuRounds;
    for (int round = 0; round < kRounds; ++round) {
        context.select(vorrata::Destination::Kind::Albums);
        settle(window);
        bool swapped = false;
        QElapsedTimer clock;
        auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, [&] {
            // The first frame with the screen in the scene.
            if (!swapped && hasItemNamed(window.contentItem(), QStringLiteral("SettingsScreen"))) {
                swapped = true;
            }
        });
        const double cpuStart = threadCpuMs();
        clock.start();
        context.select(vorrata::Destination::Kind::Settings);
        const bool shown = waitFor([&] { return swapped; });
        const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        const double cpuMs = threadCpuMs() - cpuStart;
        QObject::disconnect(connection);
        if (!shown) {
            std::fprintf(stderr, "ui_settings_open: no frame with the settings screen\n");
            return 1;
        }
        rounds.push_back(ms);
        cpuRounds.push_back(cpuMs);
        std::printf("round %2d: %.1f ms (GUI thread CPU %.1f ms)\n", round + 1, ms, cpuMs);
    }
    std::sort(rounds.begin(), rounds.end());
    std::sort(cpuRounds.begin(), cpuRounds.end());
    std::printf("settings open: median %.1f ms, max %.1f ms over %d rounds; GUI thread CPU median "
                "%.1f ms, max %.1f ms\n",
                rounds[rounds.size() / 2], rounds.back(), kRounds, cpuRounds[cpuRounds.size() / 2],
                cpuRounds.back());
    return 0;
}

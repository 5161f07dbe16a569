// ui_glow_frames: the frame time of a gallery of 100 glowing labels, glow on and then off, in a
// real window (run it under `xvfb-run -a` for GL). For each setting it times frames that only
// repaint and frames where every label's glow changes, and prints mean, p50, p99 and max ms.
// It never waits for ever: a frame that does not arrive within 5 s ends the run with an error.
#include "ui/kit/Env.h"
#include "ui/kit/FontRegistry.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickView>
#include <QQuickWindow>
#include <QSurfaceFormat>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>
#include <vector>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace {

constexpr int kFrames = 300;
constexpr int kFrameTimeoutMs = 5000;

constexpr char kGallery[] = R"qml(
import QtQuick
import Vorrata

Grid {
    property int tick: 0
    columns: 10
    spacing: 12
    Repeater {
        model: 100
        NeonText {
            text: "Label " + index
            role: Fonts.BodyLarge
            glowAlpha: 0.4 + ((tick + index) % 2) * 0.2
        }
    }
}
)qml";

// Waits for the next frame the window swaps; false when none comes in time.
bool nextFrame(QQuickWindow& window) {
    QEventLoop loop;
    bool swapped = false;
    auto connection = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, [&] {
        swapped = true;
        loop.quit();
    });
    QTimer::singleShot(kFrameTimeoutMs, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(connection);
    return swapped;
}

bool measure(QQuickWindow& window, QQuickItem& gallery, bool changing, const char* name) {
    std::vector<double> ms;
    ms.reserve(kFrames);
    for (int i = 0; i < 20; ++i) { // warm-up: shaders, glyph caches, layers
        if (!nextFrame(window)) {
            std::fprintf(stderr, "ui_glow_frames: no frame within %d ms\n", kFrameTimeoutMs);
            return false;
        }
    }
    QElapsedTimer timer;
    for (int i = 0; i < kFrames; ++i) {
        if (changing) {
            gallery.setProperty("tick", i);
        }
        timer.start();
        if (!nextFrame(window)) {
            std::fprintf(stderr, "ui_glow_frames: no frame within %d ms\n", kFrameTimeoutMs);
            return false;
        }
        ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    const double mean = std::accumulate(ms.begin(), ms.end(), 0.0) / static_cast<double>(ms.size());
    std::printf("%-28s frames %d  mean %.2f ms  p50 %.2f ms  p99 %.2f ms  max %.2f ms\n", name,
                kFrames, mean, ms[ms.size() / 2], ms[ms.size() * 99 / 100], ms.back());
    return true;
}

} // namespace

int main(int argc, char** argv) {
    // Frames are timed one by one on this thread, without waiting for a display refresh.
    qputenv("QSG_RENDER_LOOP", "basic");
    QSurfaceFormat format = QSurfaceFormat::defaultFormat();
    format.setSwapInterval(0);
    QSurfaceFormat::setDefaultFormat(format);

    QGuiApplication app(argc, argv);
    vorrata::FontRegistry::registerAll();
    vorrata::Env& env = vorrata::Env::instance();

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickView view(&engine, nullptr);
    view.setColor(Qt::black);
    view.resize(1200, 400);
    QQmlComponent component(&engine);
    component.setData(kGallery, QUrl());
    std::unique_ptr<QQuickItem> gallery(qobject_cast<QQuickItem*>(component.create()));
    if (!gallery) {
        std::fprintf(stderr, "ui_glow_frames: %s\n", qPrintable(component.errorString()));
        return 1;
    }
    gallery->setParentItem(view.contentItem());
    view.show();

    std::printf("ui_glow_frames: 100 glowing labels, %s, %dx%d\n",
                qPrintable(QGuiApplication::platformName()), view.width(), view.height());
    for (bool glow : {true, false}) {
        env.setNeonGlow(glow);
        const char* still = glow ? "glow on, repaint" : "glow off, repaint";
        const char* changing =
            glow ? "glow on, every glow changes" : "glow off, every glow changes";
        if (!measure(view, *gallery, false, still) || !measure(view, *gallery, true, changing)) {
            return 1;
        }
    }
    gallery.reset();
    return 0;
}

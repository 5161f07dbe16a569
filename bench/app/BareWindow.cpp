// The floor the program's start is held to: a Qt Quick window of the program's size holding one
// text, and nothing else. It writes "[Floor] first frame" when its first frame has been swapped
// onto the screen and quits at once; startup-time runs it beside the program in the same X
// server set-up and session bus.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>

#include <atomic>
#include <cstdio>

int main(int argc, char* argv[]) {
    QGuiApplication app(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(R"(
import QtQuick
Window {
    width: 1360
    height: 768
    visible: true
    color: "#101014"
    Text { anchors.centerIn: parent; text: "Vorrata"; color: "white"; font.pixelSize: 24 }
}
)");
    auto* window = engine.rootObjects().isEmpty()
                       ? nullptr
                       : qobject_cast<QQuickWindow*>(engine.rootObjects().constFirst());
    if (window == nullptr) {
        std::fputs("bare window: the window did not load\n", stderr);
        return 1;
    }
    // Swapped on the render thread, where the threaded loop runs: the moment is written there,
    // as the program's own "first frame" is.
    std::atomic<bool> swapped{false};
    QObject::connect(
        window, &QQuickWindow::frameSwapped, window,
        [&swapped] {
            if (!swapped.exchange(true)) {
                std::fputs("[Floor] first frame\n", stderr);
                QMetaObject::invokeMethod(qApp, &QCoreApplication::quit, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
    return QGuiApplication::exec();
}

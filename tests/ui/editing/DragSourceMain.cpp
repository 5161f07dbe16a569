// drag-source FILE X Y: a 200 × 200 window at (X, Y) that drags FILE's address out when the
// left button is pressed in it and moved, as a file manager does. It prints "ready" once the
// window is on screen, "dragging" when the drag begins and "dropped N" (the drop action, 0 for
// none) when it ends. It quits when its standard input closes: the drop's target asks for the
// data after the drag has ended here, so the source has to stay to answer.
#include <QDrag>
#include <QGuiApplication>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QRasterWindow>
#include <QStyleHints>
#include <QSocketNotifier>
#include <QUrl>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

namespace {

class DragSource final : public QRasterWindow {
public:
    explicit DragSource(QString file) : mFile(std::move(file)) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter(this).fillRect(QRect(QPoint(), size()), QColor(40, 120, 200));
    }

    void exposeEvent(QExposeEvent* event) override {
        QRasterWindow::exposeEvent(event);
        if (isExposed() && !mAnnounced) {
            mAnnounced = true;
            say("ready");
        }
    }

    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            mPressedAt = event->position().toPoint();
            mPressed = true;
        }
    }

    void mouseMoveEvent(QMouseEvent* event) override {
        if (!mPressed || mDragged || !(event->buttons() & Qt::LeftButton) ||
            (event->position().toPoint() - mPressedAt).manhattanLength() <
                QGuiApplication::styleHints()->startDragDistance()) {
            return;
        }
        mDragged = true;
        auto* data = new QMimeData;
        data->setUrls({QUrl::fromLocalFile(mFile)});
        auto* drag = new QDrag(this);
        drag->setMimeData(data);
        say("dragging");
        const Qt::DropAction action = drag->exec(Qt::CopyAction);
        say(("dropped " + std::to_string(static_cast<int>(action))).c_str());
    }

private:
    static void say(const char* line) {
        std::printf("%s\n", line);
        std::fflush(stdout);
    }

    QString mFile;
    QPoint mPressedAt;
    bool mPressed = false;
    bool mDragged = false;
    bool mAnnounced = false;
};

} // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 4) {
        std::fprintf(stderr, "usage: drag-source FILE X Y\n");
        return 2;
    }
    DragSource window(QString::fromLocal8Bit(argv[1]));
    window.setFlag(Qt::FramelessWindowHint);
    window.setGeometry(std::atoi(argv[2]), std::atoi(argv[3]), 200, 200);
    window.show();
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QCoreApplication::quit();
        }
    });
    return app.exec();
}

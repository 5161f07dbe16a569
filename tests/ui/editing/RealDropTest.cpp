// A picture file dragged from another program's window into the album info sheet's cover
// tile: the X server's own drag and drop between two processes, the pointer moved and the
// button pressed and let go with xdotool. Runs through tests/ui/editing/real-drop, which gives
// it an X server of its own; elsewhere it skips.
#include "../shell/LibraryModelTestSupport.h"

#include "ui/editing/AlbumInfoDialogModel.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/editing/ImageDropArea.h"
#include "ui/kit/FontRegistry.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQmlEngineExtensionPlugin>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

namespace vorrata {
namespace {

constexpr int kWaitMs = 30000; // generous: the machine may be busy many times over

// Runs xdotool to its end while this thread keeps serving its window, which the drag's
// messages reach through the X server.
bool xdotool(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForStarted(kWaitMs)) {
        ADD_FAILURE() << "xdotool did not start";
        return false;
    }
    const bool ended =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, kWaitMs);
    EXPECT_TRUE(ended && process.exitCode() == 0)
        << "xdotool " << arguments.join(' ').toStdString() << ": "
        << process.readAllStandardError().toStdString();
    return ended && process.exitCode() == 0;
}

bool movePointer(QPoint to) {
    return xdotool({QStringLiteral("mousemove"), QString::number(to.x()),
                    QString::number(to.y())});
}

// The drag source's lines so far ("ready", "dragging", "dropped N").
class DragSource {
public:
    DragSource(const QString& program, const QString& file, QPoint at) {
        QObject::connect(&mProcess, &QProcess::readyReadStandardOutput, [this] {
            while (mProcess.canReadLine()) {
                mLines.push_back(QString::fromUtf8(mProcess.readLine()).trimmed());
            }
        });
        mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        mProcess.start(program, {file, QString::number(at.x()), QString::number(at.y())});
    }
    ~DragSource() {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(kWaitMs);
        }
    }
    DragSource(const DragSource&) = delete;
    DragSource& operator=(const DragSource&) = delete;

    bool waitFor(const QString& line) {
        return QTest::qWaitFor([&] { return mLines.contains(line); }, kWaitMs);
    }
    [[nodiscard]] bool said(const QString& line) const { return mLines.contains(line); }
    [[nodiscard]] std::string lines() const { return mLines.join(QStringLiteral(", ")).toStdString(); }
    QProcess& process() { return mProcess; }

private:
    QProcess mProcess;
    QStringList mLines;
};

QQuickItem* findItem(QQuickItem* root, const QString& name) {
    if (root == nullptr) {
        return nullptr;
    }
    if (root->objectName() == name) {
        return root;
    }
    for (QQuickItem* child : root->childItems()) {
        if (QQuickItem* found = findItem(child, name)) {
            return found;
        }
    }
    return nullptr;
}

class RealDrop : public test::LibraryModelTest {};

TEST_F(RealDrop, APictureFileDraggedFromAnotherProgramBecomesThePendingCover) {
    if (QGuiApplication::platformName() != u"xcb") {
        GTEST_SKIP() << "needs an X server: run it through tests/ui/editing/real-drop";
    }
    test::song(music, "one", "One", "Ann", "Harbour");
    test::scanInto(music);
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    test::await(library->reload());
    ASSERT_EQ(library->albums().size(), 1U);

    // A picture whose bytes the well keeps as they are (PNG is stored unchanged).
    const QString picture = QString::fromStdString((home.path() / "dragged cover.png").string());
    QImage image(120, 90, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor(200, 40, 120));
    painter.fillRect(10, 10, 50, 30, QColor(250, 220, 0));
    painter.end();
    ASSERT_TRUE(image.save(picture, "PNG"));
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray pictureBytes = file.readAll();

    QQuickStyle::setStyle(QStringLiteral("Basic"));
    FontRegistry::registerAll();
    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/"));
    QQuickWindow window;
    window.setFlag(Qt::FramelessWindowHint);
    window.setColor(Qt::black);
    window.setGeometry(0, 0, 800, 700);
    QQmlComponent component(&engine,
                            QUrl(QStringLiteral("qrc:/Vorrata/qml/editing/AlbumInfoDialog.qml")));
    ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
    std::unique_ptr<QObject> sheet(component.createWithInitialProperties(
        {{QStringLiteral("runner"), QVariant::fromValue<QObject*>(&libraryRoads->runner)},
         {QStringLiteral("parent"), QVariant::fromValue<QQuickItem*>(window.contentItem())},
         {QStringLiteral("albumId"), QString::fromStdString(library->albums().front().id)}}));
    ASSERT_NE(sheet, nullptr) << component.errorString().toStdString();
    auto* info = sheet->property("model").value<AlbumInfoDialogModel*>();
    ASSERT_NE(info, nullptr);
    ArtWellModel& well = *info->artWell();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, kWaitMs));
    auto* area = qobject_cast<ImageDropArea*>(
        findItem(window.contentItem(), QStringLiteral("dropArea")));
    ASSERT_NE(area, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return info->loaded() && area->isVisible(); }, kWaitMs));
    // The sheet opens with a transition; the tile's place counts once it has settled.
    QPoint target;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            const QPoint now =
                area->mapToGlobal(QPointF(area->width() / 2, area->height() / 2)).toPoint();
            const bool settled = now == target && sheet->property("opened").toBool();
            target = now;
            return settled;
        },
        kWaitMs));
    ASSERT_TRUE(QRect(0, 0, 800, 700).contains(target));

    const QPoint sourceAt(1200, 300);
    DragSource source(QString::fromLocal8Bit(VORRATA_DRAG_SOURCE), picture, sourceAt);
    ASSERT_TRUE(source.waitFor(QStringLiteral("ready")))
        << "the drag source did not show its window";
    const QPoint grab = sourceAt + QPoint(100, 100);

    // Press in the source and move past the drag distance, as a hand does.
    ASSERT_TRUE(movePointer(grab));
    ASSERT_TRUE(xdotool({QStringLiteral("mousedown"), QStringLiteral("1")}));
    for (int step = 1; step <= 4 && !source.said(QStringLiteral("dragging")); ++step) {
        ASSERT_TRUE(movePointer(grab - QPoint(8 * step, 0)));
        QTest::qWait(50);
    }
    ASSERT_TRUE(source.waitFor(QStringLiteral("dragging")));

    // Across to the tile; every move is one position message to the window under the
    // pointer, so a move that crossed before the window answered is simply made again.
    const QPoint from = grab - QPoint(32, 0);
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(movePointer(from + (target - from) * step / 10));
    }
    bool lit = false;
    for (int nudge = 0; nudge < 30 && !lit; ++nudge) {
        ASSERT_TRUE(movePointer(target + QPoint(nudge % 2, 0)));
        lit = QTest::qWaitFor([&] { return well.dropTargeted(); }, 1000);
    }
    ASSERT_TRUE(lit) << "the tile never lit while the file hovered over it";
    EXPECT_FALSE(well.hasPending()) << "nothing is taken before the drop";

    ASSERT_TRUE(xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return well.hasPending(); }, kWaitMs))
        << "the source said: " << source.lines();
    EXPECT_EQ(well.pendingArtData(), pictureBytes);
    EXPECT_FALSE(well.dropTargeted()) << "the tile goes back to its plain border after the drop";
    ASSERT_TRUE(source.waitFor(QStringLiteral("dropped %1").arg(int(Qt::CopyAction))))
        << "the source did not learn the copy was taken";
    source.process().closeWriteChannel();
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return source.process().state() == QProcess::NotRunning; }, kWaitMs));
    EXPECT_EQ(source.process().exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(source.process().exitCode(), 0);
}

} // namespace
} // namespace vorrata

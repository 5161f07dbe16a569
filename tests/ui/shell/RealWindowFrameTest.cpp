// The window's frame as the window manager keeps it: Ctrl+Alt+M pressed quickly, over and over,
// with real keys, and the window's size and place over a restart. Runs through
// tests/ui/search/real-keys with REAL_KEYS_WM=openbox, which gives it an X server, a window
// manager on it and a session bus of its own; elsewhere it skips. Where the frame stands is read
// from the X server (xwininfo, and the manager's frame extents through xprop), not from Qt.
#include "app/Application.h"
#include "support/OfflineServices.h"
#include "support/RealInput.h"
#include "support/ToolRun.h"
#include "ui/shell/MiniMode.h"

#include <QGuiApplication>
#include <QProcess>
#include <QQmlEngineExtensionPlugin>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QRegularExpression>
#include <QTest>
#include <gtest/gtest.h>

#include <optional>
#include <utility>

Q_IMPORT_QML_PLUGIN(VorrataPlugin)

// Rectangles and points as xwininfo writes them, in the failures.
inline void PrintTo(const QRect& rect, std::ostream* out) {
    *out << rect.width() << "x" << rect.height() << "+" << rect.x() << "+" << rect.y();
}
inline void PrintTo(const QPoint& point, std::ostream* out) {
    *out << "(" << point.x() << ", " << point.y() << ")";
}

namespace vorrata {
namespace {

using test::kRealWaitMs;
using test::runReal;
using test::xdotool;

bool underAWindowManager() {
    if (QGuiApplication::platformName() != u"xcb") {
        return false;
    }
    const test::ToolRun ran =
        runReal(QStringLiteral("xprop"),
                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    return ran.exitCode == 0 && ran.output.contains(QStringLiteral("window id"));
}

/** Where the X server shows a top-level window: its content and the manager's frame. */
struct OnScreen {
    QRect content;
    QRect frame;
    friend bool operator==(const OnScreen&, const OnScreen&) = default;
};

std::ostream& operator<<(std::ostream& out, const OnScreen& shown) {
    out << "content ";
    PrintTo(shown.content, &out);
    out << ", frame ";
    PrintTo(shown.frame, &out);
    return out;
}

int field(const QString& text, const char* label) {
    const QRegularExpression pattern(QString::fromLatin1(label) + QStringLiteral(":\\s+(-?\\d+)"));
    const auto found = pattern.match(text);
    return found.hasMatch() ? found.captured(1).toInt() : -1;
}

std::optional<OnScreen> onScreen(const QString& window) {
    const test::ToolRun info = runReal(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    const test::ToolRun extents =
        runReal(QStringLiteral("xprop"),
                {QStringLiteral("-id"), window, QStringLiteral("_NET_FRAME_EXTENTS")});
    const auto numbers =
        QRegularExpression(QStringLiteral("=\\s*(\\d+),\\s*(\\d+),\\s*(\\d+),\\s*(\\d+)"))
            .match(extents.output);
    if (info.exitCode != 0 || !numbers.hasMatch()) {
        return std::nullopt;
    }
    const QRect content(field(info.output, "Absolute upper-left X"),
                        field(info.output, "Absolute upper-left Y"), field(info.output, "Width"),
                        field(info.output, "Height"));
    const QMargins margins(numbers.captured(1).toInt(), numbers.captured(3).toInt(),
                           numbers.captured(2).toInt(), numbers.captured(4).toInt());
    return OnScreen{content, content.marginsAdded(margins)};
}

/** Where the window stands once the X server has shown it in one place for half a second. */
std::optional<OnScreen> settledOnScreen(const QString& window) {
    std::optional<OnScreen> last = onScreen(window);
    std::optional<OnScreen> now;
    (void)QTest::qWaitFor(
        [&] {
            QTest::qWait(500);
            now = onScreen(window);
            const bool same = now && now == last;
            last = now;
            return same;
        },
        kRealWaitMs);
    return now;
}

QPoint topRight(const QRect& frame) {
    return {frame.x() + frame.width(), frame.y()};
}

// Waits until the window has carried out the last wish and stopped moving.
std::optional<OnScreen> settledMode(MiniMode& mode, const QString& window) {
    const bool carriedOut = QTest::qWaitFor(
        [&] {
            return mode.phase() == (mode.isOn() ? MiniMode::Phase::Mini : MiniMode::Phase::Full);
        },
        kRealWaitMs);
    EXPECT_TRUE(carriedOut) << "the window never ended its moves";
    return settledOnScreen(window);
}

TEST(RealWindowFrame, CtrlAltMPressedQuicklyKeepsTheTopRightCorner) {
    if (!underAWindowManager()) {
        GTEST_SKIP() << "needs an X server with a window manager: run it through "
                        "tests/ui/search/real-keys with REAL_KEYS_WM=openbox";
    }
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    Application::Options options;
    options.services = test::offlineServices(QUrl(QStringLiteral("http://127.0.0.1:9")));
    options.memoryKeyStore = true;
    Application application(std::move(options));
    ASSERT_TRUE(application.start());
    ASSERT_TRUE(QTest::qWaitFor([&] { return application.isLibraryShown(); }, kRealWaitMs));
    QQuickWindow& shown = *application.window();
    const QString window = QString::number(shown.winId());
    // Room on every side, so that no move is cut short by the screen's edge.
    shown.setFramePosition(QPoint(120, 90));
    const std::optional<OnScreen> full = settledOnScreen(window);
    ASSERT_TRUE(full);
    ASSERT_GT(full->frame.height(), full->content.height()) << "the manager drew no title bar";
    const QPoint corner = topRight(full->frame);
    ASSERT_TRUE(test::focusWindow(shown));
    MiniMode& mode = application.miniMode();

    // Presses while the window moves, right as a move ends, and once it rests; odd counts leave
    // the mini player, even ones the full window.
    struct Row {
        const char* name;
        int presses;
        int delayMs;
    };
    const Row rows[] = {
        {"one press", 1, 0},
        {"one press back", 1, 0},
        {"five presses mid-move", 5, 60},
        {"three presses mid-move", 3, 110},
        {"four presses as each move ends", 4, 330},
        {"two presses after the move", 2, 700},
    };
    for (int round = 0; round < 2; ++round) {
        for (const Row& row : rows) {
            SCOPED_TRACE(std::string(round == 0 ? "first round, " : "second round, ") + row.name);
            QStringList keys{QStringLiteral("key"), QStringLiteral("--delay"),
                             QString::number(row.delayMs)};
            for (int i = 0; i < row.presses; ++i) {
                keys << QStringLiteral("ctrl+alt+m");
            }
            const bool wasOn = mode.isOn();
            xdotool(keys);
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return mode.isOn() == (wasOn != (row.presses % 2 == 1)); }, kRealWaitMs))
                << "the keys did not reach the window";
            const std::optional<OnScreen> now = settledMode(mode, window);
            ASSERT_TRUE(now);
            EXPECT_EQ(topRight(now->frame), corner) << *now;
            if (mode.isOn()) {
                EXPECT_EQ(now->content.width(), 320) << *now;
            } else {
                EXPECT_EQ(now->frame, full->frame) << *now;
            }
        }
    }
}

// Starts the program and waits for its window to show; the window's id, or empty.
QString startProgram(QProcess& vorrata) {
    vorrata.setProcessChannelMode(QProcess::ForwardedChannels);
    vorrata.start(qEnvironmentVariable("VORRATA_PROGRAM"), {});
    if (!vorrata.waitForStarted(kRealWaitMs)) {
        return {};
    }
    QString window;
    (void)QTest::qWaitFor(
        [&] {
            const test::ToolRun found =
                runReal(QStringLiteral("xdotool"),
                        {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                         QStringLiteral("--pid"), QString::number(vorrata.processId())});
            window = found.output.section('\n', 0, 0);
            return !window.isEmpty();
        },
        2 * kRealWaitMs);
    return window;
}

bool quitProgram(QProcess& vorrata, const QString& window) {
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+q")});
    const bool ended =
        QTest::qWaitFor([&] { return vorrata.state() == QProcess::NotRunning; }, kRealWaitMs);
    if (!ended) {
        vorrata.kill();
        vorrata.waitForFinished(kRealWaitMs);
    }
    return ended && vorrata.exitCode() == 0;
}

// The pointer presses at `from`, moves a step and then on by `by`, and lets go: the manager
// starts a drag on the first motion and follows the second.
void drag(QPoint from, QPoint by) {
    const QPoint step = from + QPoint(by.x() > 0 ? 5 : -5, by.y() > 0 ? 5 : -5);
    const QPoint to = from + by;
    xdotool({QStringLiteral("mousemove"), QString::number(from.x()), QString::number(from.y()),
             QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("sleep"),
             QStringLiteral("0.2"), QStringLiteral("mousemove"), QString::number(step.x()),
             QString::number(step.y()), QStringLiteral("sleep"), QStringLiteral("0.1"),
             QStringLiteral("mousemove"), QString::number(to.x()), QString::number(to.y()),
             QStringLiteral("sleep"), QStringLiteral("0.2"), QStringLiteral("mouseup"),
             QStringLiteral("1")});
}

// Resizes by the frame's bottom-right corner and moves by the title bar, as a person does.
void resizeAndMove(const QString& window, QPoint grow, QPoint move) {
    const std::optional<OnScreen> before = settledOnScreen(window);
    ASSERT_TRUE(before);
    drag(before->frame.bottomRight() - QPoint(1, 1), grow);
    const std::optional<OnScreen> grown = settledOnScreen(window);
    ASSERT_TRUE(grown);
    // Left of the middle of the title bar: the manager draws there, the program nothing.
    drag(QPoint(grown->frame.x() + grown->frame.width() / 3,
                grown->frame.y() + (grown->content.y() - grown->frame.y()) / 2),
         move);
}

TEST(RealWindowFrame, TheWindowComesBackWithItsSizeAndPlace) {
    if (!underAWindowManager()) {
        GTEST_SKIP() << "needs an X server with a window manager: run it through "
                        "tests/ui/search/real-keys with REAL_KEYS_WM=openbox";
    }
    ASSERT_FALSE(qEnvironmentVariable("VORRATA_PROGRAM").isEmpty())
        << "VORRATA_PROGRAM names the program";
    struct Row {
        const char* name;
        QPoint grow;
        QPoint move;
        bool quitInMiniMode;
    };
    const Row rows[] = {
        {"shrunk and moved", QPoint(-160, 34), QPoint(60, 40), false},
        {"grown, quit as the mini player", QPoint(90, 24), QPoint(-40, -30), true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QProcess first;
        const QString window = startProgram(first);
        ASSERT_FALSE(window.isEmpty()) << "the window never showed";
        const std::optional<OnScreen> started = settledOnScreen(window);
        ASSERT_TRUE(started);
        resizeAndMove(window, row.grow, row.move);
        const std::optional<OnScreen> placed = settledOnScreen(window);
        ASSERT_TRUE(placed);
        EXPECT_EQ(placed->content.size(),
                  started->content.size() + QSize(row.grow.x(), row.grow.y()))
            << "the drag did not resize the window";
        EXPECT_EQ(placed->frame.topLeft(), started->frame.topLeft() + row.move)
            << "the drag did not move the window";
        if (row.quitInMiniMode) {
            xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), window});
            xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+m")});
            const std::optional<OnScreen> mini = settledOnScreen(window);
            ASSERT_TRUE(mini);
            ASSERT_EQ(mini->content.width(), 320) << "the mini player did not come";
        }
        ASSERT_TRUE(quitProgram(first, window));

        QProcess second;
        const QString again = startProgram(second);
        ASSERT_FALSE(again.isEmpty()) << "the window never showed after the restart";
        const std::optional<OnScreen> restored = settledOnScreen(again);
        ASSERT_TRUE(restored);
        EXPECT_EQ(*restored, *placed);
        ASSERT_TRUE(quitProgram(second, again));
    }
}

} // namespace
} // namespace vorrata

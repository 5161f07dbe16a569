// The whole program quits whatever it still waits on. vorrata-run (the program with its online
// services out of reach) starts in an X server with a window manager, on a session bus whose
// Secret Service takes every call and never answers (tests/app/quit-session gives both; the
// stand-in is vorrata-fake-silent-secrets). Its window is closed with Alt+F4, or it is sent
// SIGTERM, while the sign-in and the LAN server's start wait on that keyring; or the keyring's
// deadline is let pass first. Elsewhere it skips.
#include "support/TestEnvironment.h"
#include "support/ToolRun.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace vorrata {
namespace {

constexpr int kWaitMs = 60000; // generous: the machine may be busy many times over

// What the program logs when the keyring's own deadline, not the quit, ended a wait.
constexpr const char* kDeadlinePassed = "the keyring did not answer in time";

bool inQuitSession() {
    return QGuiApplication::platformName() == u"xcb" && qEnvironmentVariableIsSet("DISPLAY") &&
           qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS");
}

/** A child whose output (both channels) is kept as it arrives. */
class Child {
public:
    Child(const QString& program, const QStringList& arguments,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        mProcess.setProcessEnvironment(environment);
        mProcess.setProcessChannelMode(QProcess::MergedChannels);
        QObject::connect(&mProcess, &QProcess::readyRead,
                         [this] { mOutput += mProcess.readAll(); });
        mProcess.start(program, arguments);
        mStarted = mProcess.waitForStarted(kWaitMs);
    }
    ~Child() {
        if (mProcess.state() != QProcess::NotRunning) {
            mProcess.kill();
            mProcess.waitForFinished(kWaitMs);
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    [[nodiscard]] bool started() const { return mStarted; }
    [[nodiscard]] qint64 pid() const { return mProcess.processId(); }
    [[nodiscard]] bool said(const char* text) const { return mOutput.contains(text); }
    [[nodiscard]] bool waitFor(const char* text) const {
        return QTest::qWaitFor([&] { return said(text); }, kWaitMs);
    }
    [[nodiscard]] bool running() const { return mProcess.state() != QProcess::NotRunning; }
    [[nodiscard]] const QProcess& process() const { return mProcess; }
    [[nodiscard]] std::string output() const { return mOutput.toStdString(); }

private:
    QProcess mProcess;
    QByteArray mOutput;
    bool mStarted = false;
};

QString xdotool(const QStringList& arguments) {
    const test::ToolRun ran = test::runTool(QStringLiteral("xdotool"), arguments, kWaitMs);
    EXPECT_TRUE(ran.finished && ran.exitCode == 0)
        << "xdotool " << arguments.join(' ').toStdString() << ": " << ran.errors.toStdString();
    return ran.output;
}

class Quit : public testing::Test {
protected:
    void SetUp() override {
        if (!inQuitSession()) {
            GTEST_SKIP() << "needs an X server and a bus of its own: run it through "
                            "tests/app/quit-session";
        }
        keyring = std::make_unique<Child>(QStringLiteral(VORRATA_SILENT_SECRETS), QStringList());
        ASSERT_TRUE(keyring->started());
        ASSERT_TRUE(keyring->waitFor("ready")) << keyring->output();
        // No update feed: nothing is asked outside the machine.
        const QString folder = QDir::homePath() + QStringLiteral("/.vorrata");
        ASSERT_TRUE(QDir().mkpath(folder));
        QFile settings(folder + QStringLiteral("/update.json"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(R"({"feed": ""})");
        settings.close();
        // The leak checker stays as the run set it: what a quit cuts off (a lyrics pass, a
        // sync loop, a start-up step still awaiting the keyring) must end, not stay suspended.
        program = std::make_unique<Child>(QStringLiteral(VORRATA_RUN), QStringList());
        ASSERT_TRUE(program->started());
        // The window is up, and the keyring has been asked (the sign-in's read comes first).
        ASSERT_TRUE(program->waitFor("[Application] first frame")) << program->output();
        ASSERT_TRUE(keyring->waitFor("call ")) << keyring->output();
    }

    // Waits for the program's end; how long it took from `since` is printed.
    void expectCleanExit(const QElapsedTimer& since, const char* how) {
        const bool ended = QTest::qWaitFor([&] { return !program->running(); }, kWaitMs);
        const qint64 took = since.elapsed();
        ASSERT_TRUE(ended) << "the program was still running " << kWaitMs << " ms after " << how
                           << "\n"
                           << program->output();
        std::printf("%s: the program ended %lld ms after\n", how, static_cast<long long>(took));
        EXPECT_EQ(program->process().exitStatus(), QProcess::NormalExit) << program->output();
        EXPECT_EQ(program->process().exitCode(), 0) << program->output();
        EXPECT_TRUE(program->said("[Application] quit")) << program->output();
    }

    std::unique_ptr<Child> keyring;
    std::unique_ptr<Child> program;
};

TEST_F(Quit, ClosingTheWindowEndsTheProgramWhileTheKeyringHoldsItsAnswers) {
    const bool waitedOut = program->said(kDeadlinePassed);
    const QString window = xdotool({QStringLiteral("search"), QStringLiteral("--sync"),
                                    QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                                    QString::number(program->pid())})
                               .split(u'\n')
                               .constFirst();
    ASSERT_FALSE(window.isEmpty());
    xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
    QElapsedTimer closed;
    closed.start();
    xdotool({QStringLiteral("key"), QStringLiteral("alt+F4")});
    expectCleanExit(closed, "Alt+F4");
    if (!waitedOut) {
        EXPECT_FALSE(program->said(kDeadlinePassed)) << "the quit waited for the keyring";
    }
}

TEST_F(Quit, SigtermEndsTheProgramWhileTheKeyringHoldsItsAnswers) {
    const bool waitedOut = program->said(kDeadlinePassed);
    QElapsedTimer signalled;
    signalled.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
    expectCleanExit(signalled, "SIGTERM");
    if (!waitedOut) {
        EXPECT_FALSE(program->said(kDeadlinePassed)) << "the quit waited for the keyring";
    }
}

TEST_F(Quit, AKeyringThatNeverAnswersFailsTheServerStartAndTheProgramStillQuits) {
    ASSERT_TRUE(program->waitFor("LAN sync server did not start")) << program->output();
    EXPECT_TRUE(program->said("The Vorrata sync server has no TLS certificate, so it did not "
                              "start."))
        << program->output();
    EXPECT_TRUE(program->said(kDeadlinePassed)) << program->output();
    QElapsedTimer signalled;
    signalled.start();
    ASSERT_EQ(::kill(static_cast<pid_t>(program->pid()), SIGTERM), 0);
    expectCleanExit(signalled, "SIGTERM after the keyring's deadline");
}

} // namespace
} // namespace vorrata

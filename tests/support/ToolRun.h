#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTest>

namespace vorrata::test {

/** How a desktop tool's run ended. */
struct ToolRun {
    bool finished = false;
    int exitCode = -1;
    QString output; // trimmed
    QString errors;
};

/**
 * Runs a tool to its end while this thread keeps serving its events: playerctl asks this
 * process over the bus, xclip asks it for the clipboard, and a blocking wait would leave them
 * unanswered. Gives up after `waitMs`.
 */
inline ToolRun runTool(const QString& program, const QStringList& arguments, int waitMs,
                       const QProcessEnvironment& environment =
                           QProcessEnvironment::systemEnvironment()) {
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    ToolRun ran;
    if (!process.waitForStarted(waitMs)) {
        ran.errors = program + QStringLiteral(" did not start");
        return ran;
    }
    ran.finished =
        QTest::qWaitFor([&] { return process.state() == QProcess::NotRunning; }, waitMs);
    if (!ran.finished) {
        process.kill();
        process.waitForFinished(waitMs);
    }
    ran.exitCode = process.exitCode();
    ran.output = QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    ran.errors = QString::fromUtf8(process.readAllStandardError()).trimmed();
    return ran;
}

} // namespace vorrata::test

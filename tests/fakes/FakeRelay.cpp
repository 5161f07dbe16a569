#include "fakes/FakeRelay.h"

#include <QStringList>

#include <stdexcept>

namespace vorrata::test {

FakeRelay::FakeRelay(Options options) : mOptions(std::move(options)) {
    QStringList arguments{QStringLiteral(VORRATA_FAKE_RELAY_SCRIPT)};
    for (const auto& [token, account] : mOptions.tokens) {
        arguments << QStringLiteral("--token") << QString::fromStdString(token + "=" + account);
    }
    if (!mOptions.certFile.isEmpty()) {
        arguments << QStringLiteral("--cert") << mOptions.certFile << QStringLiteral("--key")
                  << mOptions.keyFile;
    }
    if (!mOptions.logFile.isEmpty()) {
        arguments << QStringLiteral("--log") << mOptions.logFile;
    }
    mProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The system interpreter holds the WebSocket package the setup installs.
    mProcess.start(QStringLiteral("/usr/bin/python3"), arguments);
    if (!mProcess.waitForStarted(10000)) {
        throw std::runtime_error("fake relay did not start");
    }
}

FakeRelay::~FakeRelay() {
    mProcess.closeWriteChannel();
    if (!mProcess.waitForFinished(1000)) {
        mProcess.kill();
        mProcess.waitForFinished(5000);
    }
}

nlohmann::json FakeRelay::command(const nlohmann::json& command) {
    mProcess.write(QByteArray::fromStdString(command.dump() + "\n"));
    mProcess.waitForBytesWritten(5000);
    while (!mProcess.canReadLine()) {
        if (!mProcess.waitForReadyRead(30000)) {
            return nullptr;
        }
    }
    return nlohmann::json::parse(mProcess.readLine().toStdString(), nullptr, false);
}

int FakeRelay::listen() {
    const auto answer = command({{"cmd", "listen"}, {"port", mPort}});
    mPort = answer.value("port", 0);
    return mPort;
}

QString FakeRelay::base() const {
    return QStringLiteral("%1://127.0.0.1:%2")
        .arg(mOptions.certFile.isEmpty() ? QStringLiteral("ws") : QStringLiteral("wss"))
        .arg(mPort);
}

QUrl FakeRelay::url(const std::string& token) const {
    return QUrl(base() + QStringLiteral("/ws/sync?token=") + QString::fromStdString(token));
}

int FakeRelay::connections() {
    return command({{"cmd", "connections"}}).value("count", -1);
}

} // namespace vorrata::test

/*
 * Drives the relay process in lockstep: command() writes one JSON line and reads one line back,
 * and listen() and connections() are built on it. base() and url() only format the port that
 * listen() stored, so listen() has to come first.
 */
#include "fakes/FakeRelay.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace vorrata::test {

namespace {

std::vector<std::string> relayArguments(const FakeRelay::Options& options) {
    // The system interpreter holds the WebSocket package the setup installs.
    std::vector<std::string> arguments{"/usr/bin/python3", VORRATA_FAKE_RELAY_SCRIPT};
    for (const auto& [token, account] : options.tokens) {
        arguments.push_back("--token");
        // The pair "token-a", "a" becomes "--token token-a=a".
        arguments.push_back(token + "=" + account);
    }
    if (!options.certFile.isEmpty()) {
        arguments.insert(arguments.end(), {"--cert", options.certFile.toStdString(), "--key",
                                           options.keyFile.toStdString()});
    }
    if (!options.logFile.isEmpty()) {
        arguments.insert(arguments.end(), {"--log", options.logFile.toStdString()});
    }
    return arguments;
}

} // namespace

// `mOptions` is declared before `mProcess`, so it is already filled when the arguments are built
// from it.
FakeRelay::FakeRelay(Options options)
    : mOptions(std::move(options)), mProcess(relayArguments(mOptions)) {}

FakeRelay::~FakeRelay() = default;

nlohmann::json FakeRelay::command(const nlohmann::json& command) {
    if (!mProcess.write(command.dump() + "\n")) {
        return nullptr;
    }
    const std::optional<std::string> answer = mProcess.readLine(std::chrono::seconds(30));
    if (!answer) {
        return nullptr;
    }
    // Malformed JSON gives a discarded value here, not null and not an exception.
    return nlohmann::json::parse(*answer, nullptr, false);
}

int FakeRelay::listen() {
    // The first call sends port 0; later calls send the port the relay reported.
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
    // -1 means an answer without "count". A null answer makes value() throw.
    return command({{"cmd", "connections"}}).value("count", -1);
}

} // namespace vorrata::test

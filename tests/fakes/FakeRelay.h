#pragma once

#include "support/Process.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QUrl>

#include <string>
#include <utility>
#include <vector>

namespace vorrata::test {

/**
 * The sync relay stand-in (fake_relay.py) in a child process, driven by JSON lines. Every
 * command waits for its answer. Listens on 127.0.0.1 only. Main thread.
 */
class FakeRelay {
public:
    struct Options {
        /** token → account; any other token gets 401 at the upgrade. */
        std::vector<std::pair<std::string, std::string>> tokens{{"token-a", "a"}};
        /** PEM files for TLS; plain ws without them. */
        QString certFile;
        QString keyFile;
        /** Every frame as a JSON line; none when empty. */
        QString logFile;
    };

    explicit FakeRelay(Options options);
    ~FakeRelay();
    FakeRelay(const FakeRelay&) = delete;
    FakeRelay& operator=(const FakeRelay&) = delete;

    /** Sends one command and returns its answer; a null value when the process gave none. */
    nlohmann::json command(const nlohmann::json& command);

    /** Listens (again, on the same port after the first time); returns the port. */
    int listen();
    /** "ws://127.0.0.1:PORT" or "wss://..." by whether TLS was given; no path. */
    [[nodiscard]] QString base() const;
    /** base() + "/ws/sync?token=" + token. */
    [[nodiscard]] QUrl url(const std::string& token) const;
    /** The number of open WebSocket connections. */
    int connections();

private:
    Options mOptions;
    ChildProcess mProcess;
    int mPort = 0;
};

} // namespace vorrata::test

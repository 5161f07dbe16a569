#pragma once

// What the sync benchmarks share: the relay stand-in over loopback TLS with a certificate made
// by openssl, coordinators on real sockets trusting it, a bounded wait, and percentiles; the
// coroutine wait and the stall probe are the UI benchmarks'.

#include "base/Clock.h"
#include "base/SecureRandom.h"
#include "database/DesktopLibraryWriter.h"
#include "fakes/FakeRelay.h"
#include "sync/BootLoopClock.h"
#include "sync/PlaybackSyncCoordinator.h"
#include "sync/QtSyncSocket.h"

#include "../ui/UiBenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace vorrata::bench {

/**
 * Runs events until `done` or `timeoutMs`; false on timeout. The thread sleeps in the event
 * loop between events as the application's GUI thread does: a loop that spins takes a core
 * from the socket and database threads it is timing. The tick looks again at conditions no
 * event announces (the relay's frame log).
 */
inline bool pumpUntil(const std::function<bool()>& done, int timeoutMs = 60000) {
    QElapsedTimer timer;
    timer.start();
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.start(2);
    while (!done()) {
        if (timer.elapsed() > timeoutMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

/** The value below which `share` of `values` lie (nearest rank). */
inline double percentile(std::vector<double> values, double share) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    const auto rank = static_cast<size_t>(share * static_cast<double>(values.size()) + 0.999999);
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

inline void report(const char* name, const std::vector<double>& ms) {
    std::printf("%-44s n=%zu p50=%.1f ms p99=%.1f ms max=%.1f ms\n", name, ms.size(),
                percentile(ms, 0.5), percentile(ms, 0.99), percentile(ms, 1.0));
    std::fflush(stdout);
}

/** The relay stand-in on 127.0.0.1 over TLS, its certificate made here by openssl. */
class TlsRelay {
public:
    TlsRelay() {
        const std::string cert = mDir.filePath("cert.pem").toStdString();
        const std::string key = mDir.filePath("key.pem").toStdString();
        const std::string command =
            "openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + key + "' -out '" + cert +
            "' -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
        if (std::system(command.c_str()) != 0) {
            std::fprintf(stderr, "openssl could not make the certificate\n");
            std::exit(1);
        }
        test::FakeRelay::Options options;
        options.certFile = QString::fromStdString(cert);
        options.keyFile = QString::fromStdString(key);
        options.logFile = mDir.filePath("frames.jsonl");
        relay = std::make_unique<test::FakeRelay>(options);
        if (relay->listen() <= 0) {
            std::fprintf(stderr, "the relay stand-in did not listen\n");
            std::exit(1);
        }
    }

    [[nodiscard]] QtSyncSocket::Options socketOptions() const {
        QtSyncSocket::Options options;
        QFile pem(mDir.filePath("cert.pem"));
        if (pem.open(QIODevice::ReadOnly)) {
            options.ssl.setCaCertificates(QSslCertificate::fromData(pem.readAll(), QSsl::Pem));
        }
        return options;
    }

    [[nodiscard]] QString logFile() const { return mDir.filePath("frames.jsonl"); }

    QTemporaryDir mDir;
    std::unique_ptr<test::FakeRelay> relay;
};

/** One computer's coordinator with the shipped intervals, over a library file. */
struct SyncNode {
    SyncNode(const std::string& databasePath, DeviceIdentity identity, const TlsRelay& relay,
             PlaybackSyncCoordinator::Settings settings = {})
        : writer(databasePath), socket(relay.socketOptions()) {
        settings.baseUrl = relay.relay->base();
        coordinator = std::make_unique<PlaybackSyncCoordinator>(
            writer, std::move(identity), socket,
            []() -> QCoro::Task<std::optional<std::string>> { co_return "token-a"; }, settings,
            clock, [] { return nowMillis(); }, [] { return randomUuid(UuidCase::Upper); });
    }

    ~SyncNode() {
        await(coordinator->stop());
        coordinator.reset();
    }

    DesktopLibraryWriter writer;
    BootLoopClock clock;
    QtSyncSocket socket;
    std::unique_ptr<PlaybackSyncCoordinator> coordinator;
};

} // namespace vorrata::bench

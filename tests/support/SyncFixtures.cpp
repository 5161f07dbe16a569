/*
 * Prepares what sync tests need to talk to a local relay, and winds a coordinator down. The path
 * from makeRelayCertificate is what trustingSocketOptions loads; both record a failure on the
 * running test instead of throwing.
 */
#include "support/SyncFixtures.h"

#include "support/Process.h"
#include "sync/PlaybackSyncCoordinator.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QTest>

namespace vorrata::test {

QtSyncSocket::Options loopbackSocketOptions() {
    QtSyncSocket::Options options;
    options.allowLoopbackWs = true;
    return options;
}

std::optional<QString> makeRelayCertificate(const QTemporaryDir& dir) {
    // The key gets no passphrase, so openssl never prompts, and the IP entry in subjectAltName is
    // what a client checks when it connects by address.
    const auto made = runProcess({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                  "-keyout", dir.filePath("key.pem").toStdString(), "-out",
                                  dir.filePath("cert.pem").toStdString(), "-days", "2", "-subj",
                                  "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"});
    if (made.exitCode != 0) {
        ADD_FAILURE() << made.output;
        return std::nullopt;
    }
    return dir.filePath("cert.pem");
}

QtSyncSocket::Options trustingSocketOptions(const QString& certFile) {
    auto options = loopbackSocketOptions();
    QFile pem(certFile);
    if (!pem.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << certFile.toStdString();
        return options;
    }
    options.ssl.setCaCertificates(QSslCertificate::fromData(pem.readAll(), QSsl::Pem));
    return options;
}

bool stopAndWait(PlaybackSyncCoordinator& coordinator, int timeoutMs) {
    bool stopped = false;
    // The coordinator and flag are parameters because a coroutine's frame keeps those; captures
    // would live in the lambda object, gone after this statement.
    auto stopping = [](PlaybackSyncCoordinator& sync, bool& done) -> QCoro::Task<void> {
        auto ending = sync.stop();
        co_await std::move(ending);
        done = true;
    }(coordinator, stopped);
    return QTest::qWaitFor([&] { return stopped; }, timeoutMs);
}

} // namespace vorrata::test

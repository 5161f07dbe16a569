#pragma once

#include "sync/QtSyncSocket.h"

#include <QString>

#include <optional>

class QTemporaryDir;

namespace vorrata {
class PlaybackSyncCoordinator;
}

namespace vorrata::test {

/** Socket options for the relay stand-in: plain ws to 127.0.0.1 allowed. */
[[nodiscard]] QtSyncSocket::Options loopbackSocketOptions();

/**
 * A certificate for 127.0.0.1, its own authority, made by openssl in `dir` (cert.pem beside
 * key.pem): the relay stand-in's TLS. The certificate's path, or absent (a test failure
 * added) when openssl failed.
 */
[[nodiscard]] std::optional<QString> makeRelayCertificate(const QTemporaryDir& dir);

/** loopbackSocketOptions that trust the certificate in `certFile` alone. */
[[nodiscard]] QtSyncSocket::Options trustingSocketOptions(const QString& certFile);

/**
 * Stops the coordinator and runs events until its loops have ended; false when they did not
 * within `timeoutMs`. Main thread.
 */
[[nodiscard]] bool stopAndWait(PlaybackSyncCoordinator& coordinator, int timeoutMs = 30000);

} // namespace vorrata::test

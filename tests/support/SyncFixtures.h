#pragma once

#include "sync/QtSyncSocket.h"

namespace vorrata {
class PlaybackSyncCoordinator;
}

namespace vorrata::test {

/** Socket options for the relay stand-in: plain ws to 127.0.0.1 allowed. */
[[nodiscard]] QtSyncSocket::Options loopbackSocketOptions();

/**
 * Stops the coordinator and runs events until its loops have ended; false when they did not
 * within `timeoutMs`. Main thread.
 */
[[nodiscard]] bool stopAndWait(PlaybackSyncCoordinator& coordinator, int timeoutMs = 30000);

} // namespace vorrata::test

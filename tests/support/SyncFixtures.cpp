#include "support/SyncFixtures.h"

#include "sync/PlaybackSyncCoordinator.h"

#include <QTest>

namespace vorrata::test {

QtSyncSocket::Options loopbackSocketOptions() {
    QtSyncSocket::Options options;
    options.allowLoopbackWs = true;
    return options;
}

bool stopAndWait(PlaybackSyncCoordinator& coordinator, int timeoutMs) {
    bool stopped = false;
    auto stopping = [](PlaybackSyncCoordinator& sync, bool& done) -> QCoro::Task<void> {
        auto ending = sync.stop();
        co_await std::move(ending);
        done = true;
    }(coordinator, stopped);
    return QTest::qWaitFor([&] { return stopped; }, timeoutMs);
}

} // namespace vorrata::test

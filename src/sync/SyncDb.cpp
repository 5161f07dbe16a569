#include "sync/SyncDb.h"

#include <utility>

namespace vorrata {

SyncDb::SyncDb() {
    mThread.setObjectName(QStringLiteral("sync-db"));
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    QObject::connect(
        this, &SyncDb::workQueued, mWorker, [this] { mWork.runAll(); }, Qt::QueuedConnection);
    QObject::connect(
        this, &SyncDb::reportQueued, this, [this] { mReports.runAll(); }, Qt::QueuedConnection);
    mThread.start();
}

SyncDb::~SyncDb() {
    close();
}

void SyncDb::close() {
    if (mClosed) {
        return;
    }
    mClosed = true;
    // Quitting from the worker's own queue runs every call asked for before it: a play stored
    // just before the window closes is kept. The worker comes home first and is deleted here:
    // deleted on its own thread as that thread ends, it would let go of its connection to this
    // object after the join, which happens inside Qt, out of the thread checker's sight.
    post([worker = mWorker, home = thread()] {
        worker->moveToThread(home);
        QThread::currentThread()->quit();
    });
    mThread.wait();
    {
        // The worker's last touch of its queue, and so everything before it, is ordered before
        // the queue goes by taking its lock once more.
        const std::lock_guard lock(mWork.mutex);
    }
    delete std::exchange(mWorker, nullptr);
    // What the calls handed back is told to their waiters before the close returns; the
    // wake-ups still queued for them find nothing left.
    mReports.runAll();
}

void SyncDb::Queue::push(std::function<void()> item) {
    const std::lock_guard lock(mutex);
    items.push_back(std::move(item));
}

void SyncDb::Queue::runAll() {
    for (;;) {
        std::function<void()> item;
        {
            const std::lock_guard lock(mutex);
            if (items.empty()) {
                return;
            }
            item = std::move(items.front());
            items.pop_front();
        }
        item();
    }
}

void SyncDb::post(std::function<void()> work) {
    mWork.push(std::move(work));
    emit workQueued();
}

void SyncDb::deliver(std::function<void()> report) {
    mReports.push(std::move(report));
    emit reportQueued();
}

} // namespace vorrata

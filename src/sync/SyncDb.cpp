#include "sync/SyncDb.h"

#include "base/ThreadHandoff.h"

#include <QCoreApplication>
#include <QEvent>

namespace vorrata {

SyncDb::SyncDb() {
    mThread.setObjectName(QStringLiteral("sync-db"));
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    QObject::connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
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
    // just before the window closes is kept.
    QMetaObject::invokeMethod(
        mWorker, [] { QThread::currentThread()->quit(); }, Qt::QueuedConnection);
    mThread.wait();
    if (QCoreApplication::instance() != nullptr) {
        QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    }
}

void SyncDb::post(std::function<void()> work) {
    QObject* const worker = mWorker;
    auto run = [worker, work = std::move(work)] {
        takeOver(worker);
        work();
    };
    handOver(worker);
    QMetaObject::invokeMethod(worker, std::move(run), Qt::QueuedConnection);
}

void SyncDb::deliver(std::function<void()> report) {
    auto run = [this, report = std::move(report)] {
        takeOver(this);
        report();
    };
    handOver(this);
    QMetaObject::invokeMethod(this, std::move(run), Qt::QueuedConnection);
}

} // namespace vorrata

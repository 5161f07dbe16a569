#include "sync/SyncDb.h"

namespace vorrata {

SyncDb::SyncDb() {
    mThread.setObjectName(QStringLiteral("sync-db"));
    mWorker = new QObject;
    mWorker->moveToThread(&mThread);
    QObject::connect(&mThread, &QThread::finished, mWorker, &QObject::deleteLater);
    mThread.start();
}

SyncDb::~SyncDb() {
    mThread.quit();
    mThread.wait();
}

void SyncDb::post(std::function<void()> work) {
    QMetaObject::invokeMethod(mWorker, std::move(work), Qt::QueuedConnection);
}

void SyncDb::deliver(std::function<void()> report) {
    QMetaObject::invokeMethod(this, std::move(report), Qt::QueuedConnection);
}

} // namespace vorrata

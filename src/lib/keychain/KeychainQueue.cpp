#include "lib/keychain/KeychainQueue.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace vorrata {

KeychainQueue::KeychainQueue(const QString& threadName)
    : mThread(std::make_unique<QThread>()), mContext(new QObject) {
    mThread->setObjectName(threadName);
    mContext->moveToThread(mThread.get());
    QObject::connect(mThread.get(), &QThread::finished, mContext, &QObject::deleteLater);
    mThread->start();
}

KeychainQueue::~KeychainQueue() {
    // Queued behind every job, so each one still runs.
    post([thread = mThread.get()] { thread->quit(); });
    mThread->wait();
}

void KeychainQueue::post(std::function<void()> job) {
    {
        std::lock_guard lock(mMutex);
        mJobs.push_back(std::move(job));
    }
    QMetaObject::invokeMethod(
        mContext, [this] { drain(); }, Qt::QueuedConnection);
}

// A keyring call waits in a local event loop, which would start the next job inside the
// running one; the outer drain takes every job in turn instead.
void KeychainQueue::drain() {
    if (mDraining) {
        return;
    }
    mDraining = true;
    for (;;) {
        std::function<void()> job;
        {
            std::lock_guard lock(mMutex);
            if (mJobs.empty()) {
                break;
            }
            job = std::move(mJobs.front());
            mJobs.pop_front();
        }
        job();
    }
    mDraining = false;
}

} // namespace vorrata

#include "lib/keychain/KeychainQueue.h"

#include "base/ThreadHandoff.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <deque>
#include <mutex>
#include <utility>

namespace vorrata {
namespace {

/**
 * The keyring thread and its jobs. Made once and never destroyed: the thread runs until the
 * process exits, idle in its event loop between jobs (see KeychainQueue for why it must
 * outlive every keyring call).
 */
class KeyringThread {
public:
    static KeyringThread& instance() {
        static auto* const shared = new KeyringThread;
        return *shared;
    }

    void post(std::function<void()> job) {
        bool held = false;
        {
            std::lock_guard lock(mMutex);
            mJobs.push_back(std::move(job));
            held = mHolds > 0;
        }
        if (!held) {
            wake();
        }
    }

    void hold() {
        std::lock_guard lock(mMutex);
        ++mHolds;
    }

    void release() {
        bool waiting = false;
        {
            std::lock_guard lock(mMutex);
            waiting = --mHolds == 0 && !mJobs.empty();
        }
        if (waiting) {
            wake();
        }
    }

    [[nodiscard]] bool isCurrent() const { return QThread::currentThread() == mThread; }

private:
    KeyringThread() : mThread(new QThread), mContext(new QObject) {
        mThread->setObjectName(QStringLiteral("vorrata-keyring"));
        mContext->moveToThread(mThread);
        mThread->start();
    }

    void wake() {
        QMetaObject::invokeMethod(mContext, handedOver([this] { drain(); }), Qt::QueuedConnection);
    }

    // A keyring call waits in a local event loop, which would start the next job inside the
    // running one; the outer drain takes every job in turn instead.
    void drain() {
        if (mDraining) {
            return;
        }
        mDraining = true;
        for (;;) {
            std::function<void()> job;
            {
                std::lock_guard lock(mMutex);
                if (mJobs.empty() || mHolds > 0) {
                    break;
                }
                job = std::move(mJobs.front());
                mJobs.pop_front();
            }
            job();
        }
        mDraining = false;
    }

    std::mutex mMutex; // guards mJobs and mHolds
    std::deque<std::function<void()>> mJobs;
    int mHolds = 0;
    bool mDraining = false; // the keyring thread only
    QThread* mThread;
    QObject* mContext; // lives on mThread
};

} // namespace

KeychainQueue::KeychainQueue() {
    KeyringThread::instance();
}

KeychainQueue::~KeychainQueue() {
    // Queued behind every job this queue posted, so each one has run when this returns.
    run([] {}).waitForFinished();
}

void KeychainQueue::post(std::function<void()> job) {
    KeyringThread::instance().post(std::move(job));
}

void KeychainQueue::runDetached(std::function<void()> job) {
    KeyringThread::instance().post(std::move(job));
}

bool KeychainQueue::onKeyringThread() {
    return KeyringThread::instance().isCurrent();
}

KeychainHold::KeychainHold() {
    KeyringThread::instance().hold();
}

KeychainHold::~KeychainHold() {
    release();
}

void KeychainHold::release() {
    if (std::exchange(mHeld, false)) {
        KeyringThread::instance().release();
    }
}

} // namespace vorrata

#include "lib/keychain/KeychainQueue.h"

#include <QThread>
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace vorrata {
namespace {

// Start-up holds the keyring until the window's first frame: a job posted meanwhile (the saved
// sign-in's read) must wait, not be lost or reordered, and must run once the last hold goes.
TEST(KeychainHold, JobsWaitWhileAnyHoldStandsAndThenRunInTheirOrder) {
    KeychainQueue queue;
    std::mutex lock;
    std::vector<int> ran;
    auto record = [&](int job) {
        std::lock_guard guard(lock);
        ran.push_back(job);
    };
    KeychainHold first;
    KeychainHold second;
    QFuture<void> one = queue.run([&] { record(1); });
    QFuture<void> two = queue.run([&] { record(2); });

    QThread::msleep(100);
    EXPECT_FALSE(one.isFinished());
    first.release();
    first.release(); // a second release must not let the other hold's jobs go
    QThread::msleep(100);
    EXPECT_FALSE(one.isFinished());

    second.release();
    two.waitForFinished();
    EXPECT_EQ(ran, (std::vector<int>{1, 2}));

    // With no hold left, a job runs at once; a hold that goes out of scope releases itself.
    { KeychainHold scoped; }
    queue.run([&] { record(3); }).waitForFinished();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}

} // namespace
} // namespace vorrata

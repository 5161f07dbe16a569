/*
 * Supplies repeating timers for a loop clock in two ways. The base clock's makeTimer chains
 * one-shot callAfter runs, so it works on whatever clock implements callAfter, while the system
 * clock overrides it with a QTimer. A chained run is never withdrawn once asked for; it carries a
 * run number and a shared alive flag, and does nothing if either shows it is out of date.
 */
#include "playback/LoopClock.h"

#include <QTimer>

namespace vorrata {

namespace {

// A timer made of one-shot runs on the clock: the next run is asked for after each pass.
class ChainedTimer final : public LoopTimer {
public:
    ChainedTimer(LoopClock& clock, QObject* context, std::function<void()> task)
        : mClock(clock), mContext(context), mTask(std::move(task)) {}
    ~ChainedTimer() override { *mAlive = false; }
    ChainedTimer(const ChainedTimer&) = delete;
    ChainedTimer& operator=(const ChainedTimer&) = delete;

    void setInterval(std::chrono::milliseconds interval) override {
        // Setting the same interval again leaves the waiting run alone, so repeated calls do not
        // keep pushing it back.
        if (mArmed && interval == mInterval) {
            return;
        }
        mInterval = interval;
        mArmed = true;
        // Within the task, fire arms the next run once the task returns, with the interval set
        // here.
        if (!mInTask) {
            arm();
        }
    }
    void stop() override {
        mArmed = false;
        ++mRun; // the waiting run, if any, finds itself stale
    }
    [[nodiscard]] bool isActive() const override { return mArmed; }

private:
    void arm() {
        // A new number makes earlier runs stale: if run 4 waits and the interval changes, run 5 is
        // armed and run 4 finds mRun at 5.
        const uint64_t run = ++mRun;
        std::shared_ptr<bool> alive = mAlive;
        mClock.callAfter(mInterval, mContext, [this, run, alive] {
            // The flag is read first, since mRun is gone with the timer.
            if (*alive && run == mRun) {
                fire();
            }
        });
    }
    void fire() {
        // This local share keeps the flag readable even if the task destroys the timer.
        std::shared_ptr<bool> alive = mAlive;
        mInTask = true;
        mTask();
        if (!*alive) {
            return; // the task destroyed its timer
        }
        mInTask = false;
        // False when the task called stop, which ends the chain.
        if (mArmed) {
            arm();
        }
    }

    LoopClock& mClock;
    QObject* mContext;
    std::function<void()> mTask;
    std::chrono::milliseconds mInterval{0};
    bool mArmed = false;
    bool mInTask = false;
    uint64_t mRun = 0;
    std::shared_ptr<bool> mAlive = std::make_shared<bool>(true);
};

class RepeatingTimer final : public LoopTimer {
public:
    RepeatingTimer(QObject* context, std::function<void()> task) {
        mTimer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&mTimer, &QTimer::timeout, context, std::move(task));
    }
    void setInterval(std::chrono::milliseconds interval) override {
        // Starting an active QTimer would restart its countdown.
        if (mTimer.isActive() && mTimer.intervalAsDuration() == interval) {
            return;
        }
        mTimer.start(interval);
    }
    void stop() override { mTimer.stop(); }
    [[nodiscard]] bool isActive() const override { return mTimer.isActive(); }

private:
    QTimer mTimer;
};

} // namespace

std::unique_ptr<LoopTimer> LoopClock::makeTimer(QObject* context, std::function<void()> task) {
    return std::make_unique<ChainedTimer>(*this, context, std::move(task));
}

LoopClock& systemLoopClock() noexcept {
    static SystemLoopClock clock;
    return clock;
}

LoopClock::Duration SystemLoopClock::now() const noexcept {
    return std::chrono::steady_clock::now().time_since_epoch();
}

void SystemLoopClock::callAfter(std::chrono::milliseconds delay, QObject* context,
                                std::function<void()> task) {
    // A coarse timer may fire up to 5 % late, which would stretch the meter's 33 ms rhythm.
    QTimer::singleShot(delay, Qt::PreciseTimer, context, std::move(task));
}

std::unique_ptr<LoopTimer> SystemLoopClock::makeTimer(QObject* context,
                                                      std::function<void()> task) {
    return std::make_unique<RepeatingTimer>(context, std::move(task));
}

} // namespace vorrata

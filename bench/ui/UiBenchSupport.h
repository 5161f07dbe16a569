#pragma once

// What the UI benchmarks share: stand-ins for the side effects they never measure, a blocking
// wait for a coroutine, and the GUI thread's stall probe.

#include "ui/library/Trash.h"
#include "media/AudioTagWriting.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <time.h>

#include <algorithm>
#include <filesystem>
#include <string>

namespace vorrata::bench {

// The process's application object, made on first use unless one exists already, and never
// destroyed: one destroyed among the exit handlers waits for a thread pool already gone.
inline QCoreApplication& coreApplication() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = QCoreApplication::instance() ? QCoreApplication::instance()
                                                                : new QCoreApplication(argc, argv);
    return *app;
}

class NoTagWrites final : public AudioTagWriting {
public:
    void write(const TagFields&, const std::filesystem::path&) const override {}
};

class NoTrash final : public Trash {
public:
    void moveToTrash(const std::string&) const override {}
    void prepareFor(const std::string&) const override {}
};

// Runs the event loop until `task` ends, sleeping while there is nothing to do.
template <class T> void await(QCoro::Task<T> task) {
    QEventLoop loop;
    bool done = false;
    auto finish = [](QCoro::Task<T> awaited, bool* flag, QEventLoop* waiting) -> QCoro::Task<> {
        co_await std::move(awaited);
        *flag = true;
        waiting->quit();
    };
    auto runner = finish(std::move(task), &done, &loop);
    if (!done) {
        loop.exec();
    }
}

// The longest gap between ticks of a 1 ms timer on the GUI thread, beyond its interval.
class StallProbe {
public:
    StallProbe() {
        mTimer.setTimerType(Qt::PreciseTimer);
        mTimer.setInterval(1);
        QObject::connect(&mTimer, &QTimer::timeout, [this] {
            const double gap = static_cast<double>(mClock.nsecsElapsed()) / 1e6;
            mClock.restart();
            const double cpu = threadCpuMs();
            if (gap - 1.0 > mLongest) {
                mLongest = gap - 1.0;
                mLongestEndedMs = static_cast<double>(mSinceStart.nsecsElapsed()) / 1e6;
                mLongestCpuMs = cpu - mCpuAtTick;
            }
            mCpuAtTick = cpu;
        });
    }
    void start() {
        mClock.start();
        mSinceStart.start();
        mCpuAtTick = threadCpuMs();
        mTimer.start();
    }
    double stop() {
        mTimer.stop();
        return mLongest;
    }
    /** When the longest gap ended, in ms from start(): which phase of a long run it fell in. */
    [[nodiscard]] double longestEndedMs() const { return mLongestEndedMs; }
    /**
     * The GUI thread's CPU time during the longest gap: near the gap, it was busy; near
     * nothing, it was waiting for a core (a loaded machine) or blocked.
     */
    [[nodiscard]] double longestCpuMs() const { return mLongestCpuMs; }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    QElapsedTimer mSinceStart;
    double mLongest = 0;
    double mLongestEndedMs = 0;
    double mLongestCpuMs = 0;
    double mCpuAtTick = 0;

    static double threadCpuMs() {
        timespec now{};
        ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
    }
};

} // namespace vorrata::bench

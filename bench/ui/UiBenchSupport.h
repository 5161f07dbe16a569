#pragma once

// What the UI benchmarks share: stand-ins for the side effects they never measure, a blocking
// wait for a coroutine, and the GUI thread's stall probe.

#include "ui/shell/Trash.h"
#include "media/AudioTagWriting.h"

#include <qcoro/qcorotask.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <string>

namespace vorrata::bench {

// The process's application object, made on first use unless one exists already.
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
            mLongest = std::max(mLongest, gap - 1.0);
        });
    }
    void start() {
        mClock.start();
        mTimer.start();
    }
    double stop() {
        mTimer.stop();
        return mLongest;
    }

private:
    QTimer mTimer;
    QElapsedTimer mClock;
    double mLongest = 0;
};

} // namespace vorrata::bench

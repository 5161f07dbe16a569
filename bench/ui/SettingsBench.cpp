// The Recently Added stepper on the large library: what one click costs the GUI thread, what
// the store and refill cost the write worker, and how long a burst of 20 clicks takes until
// all of them are stored, in order.

#include "ui/shell/SettingsModel.h"

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "database/SettingsStore.h"

#include "../database/LargeLibrary.h"
#include "UiBenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>

namespace vorrata {
namespace {

QCoreApplication& settingsApplication() {
    return bench::coreApplication();
}

const LargeLibrary& settingsLibrary() {
    static LargeLibrary instance(fillLargeLibrary);
    return instance;
}

SettingsBackend backendFor(const std::string& path) {
    return SettingsBackend::forLibrary(std::make_shared<DatabaseOwner>(path));
}

void BM_StepperClickOnGuiThread(benchmark::State& state) {
    settingsApplication();
    LibraryRefresh refresh({});
    SettingsModel model(backendFor(settingsLibrary().path()), refresh);
    int limit = 5;
    for (auto _ : state) {
        limit = limit >= 100 ? 5 : limit + 5;
        model.setRecentlyAddedLimit(limit);
    }
    // Outside the timed loop: the writes still queued finish before the model goes.
    model.waitForWork(600000);
}
BENCHMARK(BM_StepperClickOnGuiThread)->Unit(benchmark::kMicrosecond)->Iterations(200);

void BM_StoreAndRefillOnTheWorker(benchmark::State& state) {
    DesktopLibraryWriter writer(settingsLibrary().path());
    int limit = 5;
    for (auto _ : state) {
        limit = limit >= 100 ? 5 : limit + 5;
        writer.setSetting("recently_added_limit", std::to_string(limit));
        writer.refreshRecentlyAdded();
    }
}
BENCHMARK(BM_StoreAndRefillOnTheWorker)->Unit(benchmark::kMillisecond);

void BM_TwentyClicksStoredInOrder(benchmark::State& state) {
    settingsApplication();
    LibraryRefresh refresh({});
    SettingsModel model(backendFor(settingsLibrary().path()), refresh);
    for (auto _ : state) {
        for (int i = 0; i < 20; ++i) {
            model.setRecentlyAddedLimit(5 + 5 * (i % 20));
        }
        model.waitForWork(600000);
        state.PauseTiming();
        DatabaseOwner library(settingsLibrary().path());
        if (library.store<SettingsStore>().recentlyAddedLimit() != 100) {
            state.SkipWithError("the last click was not the one stored");
        }
        state.ResumeTiming();
    }
}
BENCHMARK(BM_TwentyClicksStoredInOrder)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

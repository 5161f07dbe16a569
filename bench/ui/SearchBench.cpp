// Search over a made-up library of 100,000 songs (8,000 albums, 2,500 artists, 400
// playlists, one of them 10,000 songs long): a keystroke end to end (the query, the rows and
// the rows model's reset), a drill into the long playlist, and the search data build off the
// GUI thread with the longest gap a 1 ms timer on the GUI thread saw meanwhile.

#include "../library/SyntheticLibrary.h"
#include "UiBenchSupport.h"
#include "library/SearchData.h"
#include "ui/search/SearchModel.h"
#include "ui/search/SearchOverlayController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace vorrata {
namespace {

using namespace bench;

const SyntheticLibrary& library() {
    static const SyntheticLibrary made = makeSyntheticLibrary();
    return made;
}

std::shared_ptr<const SearchData> buildData() {
    const SyntheticLibrary& l = library();
    return SearchData::build(l.albums, l.artists, l.tracks, l.playlists, l.playlistSongs);
}

const std::shared_ptr<const SearchData>& libraryData() {
    static const std::shared_ptr<const SearchData> data = buildData();
    return data;
}

void percentiles(benchmark::State& state, std::vector<double> millis) {
    std::sort(millis.begin(), millis.end());
    const auto at = [&](double fraction) {
        return millis[std::min(millis.size() - 1, static_cast<size_t>(fraction * millis.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = millis.back();
}

void BM_SearchKeystroke(benchmark::State& state) {
    SearchModel model;
    model.setData(libraryData());
    const auto typed = queries();
    std::vector<double> millis;
    size_t next = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const auto& query = typed[next++ % typed.size()];
        const auto start = std::chrono::steady_clock::now();
        model.setQuery(query);
        const auto end = std::chrono::steady_clock::now();
        rows += model.rows().size();
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    percentiles(state, std::move(millis));
    state.counters["rows_per_query"] =
        static_cast<double>(rows) / static_cast<double>(typed.size());
}
BENCHMARK(BM_SearchKeystroke)->Unit(benchmark::kMillisecond)->Iterations(3000);

void BM_SearchDrillLongPlaylist(benchmark::State& state) {
    SearchModel model;
    model.setData(libraryData());
    const Playlist& longest = library().playlists.front();
    std::vector<double> millis;
    for (auto _ : state) {
        model.setQuery("");
        const auto start = std::chrono::steady_clock::now();
        model.push(longest);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(model.rows().size());
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    percentiles(state, std::move(millis));
    state.counters["rows"] = static_cast<double>(model.rows().size());
}
BENCHMARK(BM_SearchDrillLongPlaylist)->Unit(benchmark::kMillisecond)->Iterations(50);

long peakKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// The build as the overlay runs it: on a pool thread, handed back by a queued call, while
// a 1 ms timer on this (the GUI) thread records the longest gap between its ticks.
void BM_SearchDataBuildOffGuiThread(benchmark::State& state) {
    vorrata::bench::coreApplication();
    const SyntheticLibrary& l = library();
    const long before = peakKiB();
    double longestGapMs = 0;
    for (auto _ : state) {
        SearchOverlayController overlay;
        overlay.setBuilder([&l](SearchOverlayController::LoadInput) {
            return SearchData::build(l.albums, l.artists, l.tracks, l.playlists, l.playlistSongs);
        });
        bool loaded = false;
        QObject::connect(&overlay, &SearchOverlayController::loaded, [&] { loaded = true; });
        QElapsedTimer sinceTick;
        QTimer probe;
        probe.setInterval(1);
        QObject::connect(&probe, &QTimer::timeout, [&] {
            longestGapMs =
                std::max(longestGapMs, static_cast<double>(sinceTick.nsecsElapsed()) / 1e6);
            sinceTick.restart();
        });
        sinceTick.start();
        probe.start();
        overlay.load();
        while (!loaded) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        probe.stop();
    }
    state.counters["gui_longest_gap_ms"] = longestGapMs;
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakKiB() - before) / 1024.0;
    state.counters["index_MiB"] =
        static_cast<double>(libraryData()->index().memoryBytes()) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchDataBuildOffGuiThread)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace vorrata

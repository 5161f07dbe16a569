// What the library model costs the GUI thread on a large library: the longest stall of a 1 ms
// probe timer while reloads run (nothing changed, and every list changed), a reload from the
// call to its raised token, the loudness look-up the player makes while a long query holds
// the shared reader, and the memory twenty reloads leave behind.

#include "ui/library/LibraryModel.h"

#include "UiBenchSupport.h"
#include "media/AudioTagWriting.h"
#include "ui/library/Trash.h"

#include "../database/LargeLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

namespace vorrata {
namespace {

using bench::await;
using bench::StallProbe;

QCoreApplication& application() {
    return bench::coreApplication();
}

const LargeLibrary& library() {
    static LargeLibrary instance(fillLargeLibrary);
    return instance;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

double currentRssMiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) /
           (1024.0 * 1024.0);
}

// Changes something in every list: a name in each table, a favourite, and newer plays of an
// album, an artist and a playlist, so every list the model publishes differs from the last.
void changeEveryList(DesktopLibraryWriter& writer, int64_t round) {
    const std::string n = std::to_string(round);
    writer.write([&](WriteTransaction& tx) {
        tx.exec("UPDATE albums SET name = 'Album 0 " + n +
                "' WHERE id = 'album0';"
                "UPDATE artists SET name = 'Artist 0 " +
                n +
                "' WHERE id = 'artist0';"
                "UPDATE songs SET title = 'Title " +
                n +
                "', isFavorite = 1 - isFavorite"
                " WHERE id = 'song1';"
                "UPDATE playlists SET name = 'Playlist " +
                n +
                "' WHERE id IN ('playlist0',"
                " 'playlist1');"
                "UPDATE albums SET lastPlayed = " +
                std::to_string(1800000000000 + round) + " WHERE id = 'album" +
                std::to_string(4 * (1 + round % 100)) +
                "';"
                "UPDATE artists SET lastPlayed = " +
                std::to_string(1800000000000 + round) + " WHERE id = 'artist" +
                std::to_string(3 * (1 + round % 100)) +
                "';"
                "UPDATE playlists SET lastPlayed = " +
                std::to_string(1800000000000 + round) + " WHERE id = 'playlist" +
                std::to_string(1 + 2 * (round % 90)) + "'");
    });
}

void runReloads(benchmark::State& state, bool changeAll) {
    application();
    const std::string& path = library().path();
    LibraryModel model(std::make_shared<DatabaseOwner>(path));
    await(model.reload());
    DesktopLibraryWriter writer(path);
    int64_t round = 0;
    int changedSignals = 0;
    QObject::connect(&model, &LibraryModel::albumsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::artistsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::tracksChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::playlistsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::archivedPlaylistsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::recentAlbumsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::recentArtistsChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::playlistsByRecencyChanged, [&] { ++changedSignals; });
    QObject::connect(&model, &LibraryModel::favoriteIdsChanged, [&] { ++changedSignals; });

    double longestStall = 0;
    double guiCpuMs = 0;
    double longestGuiCpuMs = 0;
    int reloads = 0;
    for (auto _ : state) {
        if (changeAll) {
            state.PauseTiming();
            changeEveryList(writer, ++round);
            state.ResumeTiming();
        }
        StallProbe probe;
        probe.start();
        const double cpuBefore = threadCpuMs();
        await(model.reload());
        // All the GUI thread did meanwhile: the probe's ticks, the event loop and the publish.
        const double cpu = threadCpuMs() - cpuBefore;
        longestStall = std::max(longestStall, probe.stop());
        guiCpuMs += cpu;
        longestGuiCpuMs = std::max(longestGuiCpuMs, cpu);
        ++reloads;
    }
    state.counters["longestStallMs"] = longestStall;
    state.counters["guiCpuMsPerReload"] = reloads > 0 ? guiCpuMs / reloads : 0;
    state.counters["longestGuiCpuMs"] = longestGuiCpuMs;
    state.counters["listsChangedPerReload"] =
        reloads > 0 ? static_cast<double>(changedSignals) / reloads : 0;
    state.counters["songs"] = static_cast<double>(model.tracks().size());
    state.counters["peakRssMiB"] = peakRssMiB();
}

void BM_ModelReloadUnchanged(benchmark::State& state) {
    runReloads(state, false);
}
BENCHMARK(BM_ModelReloadUnchanged)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

void BM_ModelReloadEveryListChanged(benchmark::State& state) {
    runReloads(state, true);
}
BENCHMARK(BM_ModelReloadEveryListChanged)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

// The probe alone, for as long as a reload takes: the stalls the machine itself causes.
void BM_ProbeWithoutReloads(benchmark::State& state) {
    application();
    double longestStall = 0;
    for (auto _ : state) {
        StallProbe probe;
        probe.start();
        QEventLoop loop;
        QTimer::singleShot(700, &loop, &QEventLoop::quit);
        loop.exec();
        longestStall = std::max(longestStall, probe.stop());
    }
    state.counters["longestStallMs"] = longestStall;
}
BENCHMARK(BM_ProbeWithoutReloads)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

// The player asks for a song's loudness on the GUI thread; a long query on the shared reader
// must not make it wait.
void measureLoudness(benchmark::State& state, bool withLongQuery) {
    application();
    LibraryModel model(std::make_shared<DatabaseOwner>(library().path()));
    await(model.reload());
    std::vector<double> micros;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        // A query that holds the shared reader for the whole measurement.
        auto longQuery = model.query([&stop, withLongQuery](DesktopLibraryReader& reader) {
            size_t total = 0;
            while (withLongQuery && !stop.load()) {
                total += reader.songs().size();
            }
            return total;
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        for (int i = 0; i < 2000; ++i) {
            const auto start = std::chrono::steady_clock::now();
            auto loudness = model.currentLoudness(largeSongKey(i * 25));
            benchmark::DoNotOptimize(loudness);
            micros.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                    .count());
        }
        stop = true;
        await(std::move(longQuery));
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50Us"] = micros[micros.size() / 2];
    state.counters["p99Us"] = micros[micros.size() * 99 / 100];
    state.counters["maxUs"] = micros.back();
}

void BM_CurrentLoudnessDuringLongQuery(benchmark::State& state) {
    measureLoudness(state, true);
}
BENCHMARK(BM_CurrentLoudnessDuringLongQuery)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same look-ups with the shared reader idle, for comparison.
void BM_CurrentLoudnessIdle(benchmark::State& state) {
    measureLoudness(state, false);
}
BENCHMARK(BM_CurrentLoudnessIdle)->Unit(benchmark::kMillisecond)->Iterations(3);

// Memory after the first reload and after every tenth up to forty, each changing every list:
// replaced lists and readers must be freed, so the peak must not climb.
void BM_RssOverReloads(benchmark::State& state) {
    application();
    LibraryModel model(std::make_shared<DatabaseOwner>(library().path()));
    DesktopLibraryWriter writer(library().path());
    for (auto _ : state) {
        await(model.reload());
        // Let the pool threads free what the reload replaced.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        QCoreApplication::processEvents();
        state.counters["rssAfter1MiB"] = currentRssMiB();
        for (int i = 2; i <= 40; ++i) {
            changeEveryList(writer, 1000 + i);
            await(model.reload());
            if (i % 10 == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
                QCoreApplication::processEvents();
                state.counters["rssAfter" + std::to_string(i) + "MiB"] = currentRssMiB();
            }
        }
        state.counters["peakRssMiB"] = peakRssMiB();
    }
}
BENCHMARK(BM_RssOverReloads)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace vorrata

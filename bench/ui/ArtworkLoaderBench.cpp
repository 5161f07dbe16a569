// The artwork loader on the covers of a large library: 2,500 albums' art, half 1,000-pixel
// JPEGs and half 500-pixel PNGs, made once under /tmp (VORRATA_BENCH_COVERS=FOLDER reuses
// or places them). Every figure is taken with the files in the page cache.
#include "UiBenchSupport.h"
#include "ui/kit/ArtworkLoader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <QtConcurrent/QtConcurrentMap>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using vorrata::ArtworkCache;
using vorrata::ArtworkKey;
using vorrata::ArtworkLoader;

// Times ArtworkLoader and ArtworkCache, from a single decode up to a whole library of covers.
// covers() has cover() draw whatever images are not yet on disk and hands their paths to the
// decode and load benchmarks; the cache-hit benchmark fills its own cache and needs no files. The
// two load benchmarks send their requests, then turn the event loop in spin() until the callbacks
// have counted an arrival for each request, and report wall time they take themselves. statusKiB()
// supplies the memory figures for the full load.
constexpr int kCovers = 2500;
constexpr int kPixels = 256;

/** Cover `index`: gradients, rings and fine grain, so it compresses like real art. */
QImage cover(int index, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, side, side);
    // The factors spread neighbouring covers around the colour wheel: index 10 gives hue 370 % 360
    // = 10 here and 910 % 360 = 190 for the other end.
    gradient.setColorAt(0, QColor::fromHsv(index * 37 % 360, 200, 220));
    gradient.setColorAt(1, QColor::fromHsv(index * 91 % 360, 180, 60));
    painter.fillRect(image.rect(), gradient);
    painter.setRenderHint(QPainter::Antialiasing);
    for (int ring = 0; ring < 12; ++ring) {
        painter.setPen(
            QPen(QColor::fromHsv((index + ring * 30) % 360, 255, 255, 160), side / 80.0));
        painter.drawEllipse(QPointF(side * (0.3 + 0.04 * ring), side * 0.5), side * 0.03 * ring,
                            side * 0.04 * ring);
    }
    // Painting has to be finished before the loop below reads and writes the same pixels directly
    // through scanLine().
    painter.end();
    // The seed depends on the index alone and the state runs on from row to row, so a cover of a
    // given size gets the same grain whenever it is made.
    uint32_t state = static_cast<uint32_t>(index) * 2654435761u + 1;
    for (int y = 0; y < side; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            state = state * 1664525u + 1013904223u;
            // The top three bits give 0 to 7, so the grain runs from -4 to 3.
            const int grain = static_cast<int>(state >> 29) - 4;
            const QRgb p = line[x];
            // qRgb() keeps just the low eight bits of each channel, so without the clamp 254 + 3 =
            // 257 would wrap round to 1 and leave dark specks in bright areas.
            line[x] =
                qRgb(std::clamp(qRed(p) + grain, 0, 255), std::clamp(qGreen(p) + grain, 0, 255),
                     std::clamp(qBlue(p) + grain, 0, 255));
        }
    }
    return image;
}

/** The covers' paths, even indexes JPEG and odd PNG; made on first use. */
const std::vector<QString>& covers() {
    static const std::vector<QString> paths = [] {
        const char* given = std::getenv("VORRATA_BENCH_COVERS");
        const fs::path folder = given ? fs::path(given) : fs::path("/tmp/vorrata-bench-covers");
        fs::create_directories(folder);
        std::vector<int> indexes(kCovers);
        std::iota(indexes.begin(), indexes.end(), 0);
        std::vector<QString> made(kCovers);
        for (int i = 0; i < kCovers; ++i) {
            made[static_cast<size_t>(i)] = QString::fromStdString(
                (folder / ("cover-" + std::to_string(i) + (i % 2 == 0 ? ".jpg" : ".png")))
                    .string());
        }
        // The names are all in place before the workers start; they read `made` and each writes a
        // different file, so no lock is needed.
        QtConcurrent::blockingMap(indexes, [&](int i) {
            const QString& path = made[static_cast<size_t>(i)];
            // A non-empty file is kept as it is, which is what lets a later run, or a folder of
            // one's own covers, skip the drawing.
            if (fs::exists(path.toStdString()) && fs::file_size(path.toStdString()) > 0) {
                return;
            }
            // The image is written under another name and renamed when complete, so an interrupted
            // run leaves no half-written cover that the check above would accept. The .part suffix
            // says nothing about the format, hence the explicit one in save().
            const QString partial = path + ".part";
            const bool jpeg = i % 2 == 0;
            cover(i, jpeg ? 1000 : 500).save(partial, jpeg ? "JPEG" : "PNG", jpeg ? 90 : -1);
            fs::rename(partial.toStdString(), path.toStdString());
        });
        for (const QString& path : made) { // into the page cache
            std::ifstream in(path.toStdString(), std::ios::binary);
            std::string bytes((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
            benchmark::DoNotOptimize(bytes);
        }
        return made;
    }();
    return paths;
}

/** Runs the event loop until `done` holds. */
template <typename Done> void spin(Done done) {
    // There is no timeout: a condition that never comes true keeps the benchmark here.
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// The value of one line of /proc/self/status, or 0 if no line starts with `field`. Pass the colon
// too: for "VmRSS:" the rest of the line is blanks, a number and "kB", and std::stol skips the
// blanks and stops after the number.
long statusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0) {
            return std::stol(line.substr(std::string(field).size()));
        }
    }
    return 0;
}

// One decode at 256 pixels, the gate and the scaling included.
void BM_DecodeCover(benchmark::State& state) {
    const bool jpeg = state.range(0) == 0;
    // Called ahead of the timed loop, so drawing the covers and reading them in stay out of the
    // figure.
    const auto& paths = covers();
    size_t next = jpeg ? 0 : 1;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ArtworkLoader::decode(paths[next], kPixels, false));
        // Steps of two stay within one format, also across the end, because the number of covers
        // is even: 2498 goes to 0 and 2499 to 1.
        next = (next + 2) % paths.size();
    }
    state.SetLabel(jpeg ? "1000-px JPEG" : "500-px PNG");
}
BENCHMARK(BM_DecodeCover)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A screenful: 40 distinct covers asked for at once reach the main thread.
void BM_ScreenfulOf40(benchmark::State& state) {
    vorrata::bench::coreApplication();
    const auto& paths = covers();
    int round = 0;
    for (auto _ : state) {
        // A new cache and loader for each pass, so no cover is answered from an earlier one. The
        // loader refers to the cache and is declared after it, so it is destroyed first.
        ArtworkCache cache;
        ArtworkLoader loader(&ArtworkLoader::decode, cache);
        int arrived = 0;
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 40; ++i) {
            // Twenty rounds of 40 use covers 0 to 799, so no path comes up twice in a run.
            const QString& path = paths[static_cast<size_t>((round * 40 + i) % kCovers)];
            loader.load(ArtworkKey{path, kPixels, false, 0}, nullptr,
                        [&](const QImage&) { ++arrived; });
        }
        spin([&] { return arrived == 40; });
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        ++round;
    }
}
BENCHMARK(BM_ScreenfulOf40)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// What a tile does in its first frame: the key's text and a cache lookup that hits.
void BM_CacheHitOnTheMainThread(benchmark::State& state) {
    ArtworkCache cache;
    QImage tile(kPixels, kPixels, QImage::Format_ARGB32_Premultiplied);
    tile.fill(Qt::darkMagenta);
    for (int i = 0; i < 300; ++i) {
        cache.insert(ArtworkKey{QStringLiteral("/home/someone/.vorrata/art/album-%1.jpg").arg(i),
                                kPixels, false, 7}
                         .cacheKey(),
                     tile);
    }
    int i = 0;
    for (auto _ : state) {
        // The key must match the inserted one in all four fields for the lookup to hit; building
        // its path is deliberately inside the timed loop.
        const ArtworkKey key{QStringLiteral("/home/someone/.vorrata/art/album-%1.jpg").arg(i % 300),
                             kPixels, false, 7};
        benchmark::DoNotOptimize(cache.find(key.cacheKey()));
        ++i;
    }
}
BENCHMARK(BM_CacheHitOnTheMainThread);

// All 2,500 asked for at once: the main thread's longest stall (lateness of a 1 ms timer),
// the cache's largest cost, and the peak RSS growth.
void BM_LoadAll2500(benchmark::State& state) {
    vorrata::bench::coreApplication();
    const auto& paths = covers();
    for (auto _ : state) {
        std::ofstream("/proc/self/clear_refs") << "5"; // peak RSS starts again from here
        const long rssBefore = statusKiB("VmRSS:");
        ArtworkCache cache;
        ArtworkLoader loader(&ArtworkLoader::decode, cache);
        int arrived = 0;
        qsizetype largestCost = 0;
        double worstLateMs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        ticker.setInterval(1);
        QElapsedTimer sinceTick;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            // A tick is due 1 ms after the last, so a gap of 9 ms counts as 8 ms late.
            worstLateMs = std::max(worstLateMs, sinceTick.nsecsElapsed() / 1e6 - 1.0);
            sinceTick.restart();
        });
        const auto start = std::chrono::steady_clock::now();
        sinceTick.start();
        ticker.start();
        // No events run during this loop, so the time taken to send the requests shows up as
        // lateness of the first tick.
        for (const QString& path : paths) {
            loader.load(ArtworkKey{path, kPixels, false, 0}, nullptr, [&](const QImage&) {
                ++arrived;
                largestCost = std::max(largestCost, cache.totalCost());
            });
        }
        // The callbacks hold references to locals of this pass, so all of them must have run
        // before it ends.
        spin([&] { return arrived == kCovers; });
        ticker.stop();
        state.SetIterationTime(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.counters["worst_stall_ms"] = worstLateMs;
        state.counters["largest_cache_MiB"] = largestCost / 1048576.0;
        // VmHWM is the peak since the reset above; both values are in KiB, so 1024 turns the
        // difference into MiB.
        state.counters["peak_rss_growth_MiB"] = (statusKiB("VmHWM:") - rssBefore) / 1024.0;
    }
}
BENCHMARK(BM_LoadAll2500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

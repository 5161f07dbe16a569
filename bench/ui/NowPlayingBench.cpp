// The now-playing panel's per-frame work on the GUI thread:
//
// - BM_MeterFrame: one meter frame as the player's loop runs it: the tap's newest 1,024
//   samples of a generated signal, their band analysis, the meter's smoothing and segment
//   counts, the sink into the grid, the grid's node update with all 16 columns changing,
//   and the loop's re-arm. Reports
//   p99 and the heap allocations per frame after warm-up (a replaced operator new counts).
// - BM_LyricsFollowTick: one follow step of the timed lyrics over a 2,000-line LRC: the
//   position, the binary search for the current line and the row update.
#include "audio/MeterTap.h"
#include "audio/SpectrumAnalyzer.h"
#include "audio/SyncedMeter.h"
#include "lyrics_text/LRC.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "ui/nowplaying/MeterGrid.h"
#include "ui/nowplaying/TimedLyricsController.h"

#include <QGuiApplication>
#include <QSGNode>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

std::atomic<long long> gAllocations{0};

} // namespace

void* operator new(std::size_t size) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}

namespace {

using namespace vorrata;
using Clock = std::chrono::steady_clock;

// The grid is a Qt Quick item: it needs a GUI application, made once for the process.
void app() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "bench_ui";
        static char* argv[] = {name, nullptr};
        qputenv("QT_QPA_PLATFORM", "offscreen");
        new QGuiApplication(argc, argv);
    }
}

// Reaches the grid's node update the scene graph would run.
class BenchGrid final : public MeterGrid {
public:
    QSGNode* frame(QSGNode* old) { return updatePaintNode(old, nullptr); }
};

void reportPercentile(benchmark::State& state, std::vector<double>& micros) {
    if (micros.empty()) {
        return;
    }
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_MeterFrame(benchmark::State& state) {
    app();
    // A ring of two seconds of a chord with a beat, as the tap holds the newest output.
    constexpr int kRate = 44100;
    std::vector<float> ring(static_cast<size_t>(kRate) * 2);
    for (size_t i = 0; i < ring.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double beat = std::fmod(t, 0.5) < 0.05 ? 1.0 : 0.4;
        ring[i] = static_cast<float>(
            beat * (0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 277 * t) +
                    0.2 * std::sin(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 3000 * t)));
    }
    // The pass as the player runs it: the tap's newest block into a kept buffer, the bands,
    // the smoothing and lit counts into kept buffers, the sink, the loop's re-arm.
    MeterTap tap;
    SpectrumAnalyzer analyzer(Player::kMeterBands, Player::kMeterFftSize, kRate);
    SyncedMeter meter(Player::kMeterBands);
    SystemLoopClock clock;
    QObject loopOwner;
    const std::unique_ptr<LoopTimer> loop = clock.makeTimer(&loopOwner, [] {});
    loop->setInterval(std::chrono::milliseconds(33));
    BenchGrid grid;
    grid.setSize(QSizeF(280, 40));
    QSGNode* root = grid.frame(nullptr);
    std::vector<float> samples;
    std::optional<std::vector<float>> input(std::vector<float>(Player::kMeterBands));
    std::vector<int> lit;
    std::vector<int> drawn;
    std::vector<float> alternate(Player::kMeterBands);
    constexpr int kRender = 1470; // 33 ms at 44.1 kHz
    size_t at = 0;
    long frame = 0;
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long long allocations = 0;
    long measuredFrames = 0;
    for (auto _ : state) {
        // The render thread's share, outside the frame.
        AudioBuffer rendered{1, kRender * 4, ring.data() + at};
        tap.process(&rendered, 1, kRender, false);
        at = (at + kRender) % (ring.size() - kRender);

        const auto start = Clock::now();
        const long long before = gAllocations.load(std::memory_order_relaxed);
        const bool sampled = tap.latestSamples(Player::kMeterFftSize, 0.02, kRate, samples);
        if (sampled) {
            for (float& sample : samples) {
                sample *= 1.0f; // the volume taken back out
            }
            analyzer.analyze(samples, *input);
        }
        static const std::optional<std::vector<float>> kNoInput;
        meter.advance(sampled ? input : kNoInput, 0.033);
        meter.litSegments(lit);
        if (lit != drawn) {
            drawn.swap(lit);
        }
        benchmark::DoNotOptimize(drawn.data());
        // Every column changes: the smoothed levels alternate with their complement.
        for (size_t band = 0; band < alternate.size(); ++band) {
            alternate[band] = frame % 2 == 0 ? meter.levels[band] : 1.0f - meter.levels[band];
        }
        grid.setLevels(alternate.data(), alternate.size());
        root = grid.frame(root);
        loop->setInterval(std::chrono::milliseconds(33));
        ++frame;
        const long long spent = gAllocations.load(std::memory_order_relaxed) - before;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        if (frame > 100) {
            allocations += spent;
            ++measuredFrames;
        }
    }
    reportPercentile(state, micros);
    state.counters["allocs_per_frame"] =
        measuredFrames > 0 ? static_cast<double>(allocations) / measuredFrames : 0;
    delete root;
}
BENCHMARK(BM_MeterFrame)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// The grid's own part of a frame: the sink and the node update, 16 columns changing.
void BM_MeterGridFrame(benchmark::State& state) {
    app();
    BenchGrid grid;
    grid.setSize(QSizeF(280, 40));
    QSGNode* root = grid.frame(nullptr);
    const std::vector<float> low(16, 0.1f);
    const std::vector<float> high(16, 0.9f);
    long frame = 0;
    std::vector<double> micros;
    micros.reserve(1 << 20);
    long long allocations = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const long long before = gAllocations.load(std::memory_order_relaxed);
        grid.setLevels(frame % 2 == 0 ? high : low);
        root = grid.frame(root);
        allocations += gAllocations.load(std::memory_order_relaxed) - before;
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        ++frame;
    }
    reportPercentile(state, micros);
    state.counters["allocs_per_frame"] = static_cast<double>(allocations) / std::max(frame, 1L);
    delete root;
}
BENCHMARK(BM_MeterGridFrame)->Unit(benchmark::kMicrosecond)->Iterations(100000);

void BM_LyricsFollowTick(benchmark::State& state) {
    app();
    std::string lrc;
    for (int i = 0; i < 2000; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "[%02d:%02d.%02d]line number %d\n", i / 60 / 60 % 100,
                      i * 2 / 100 % 60, i % 100, i);
        lrc += line;
    }
    const auto lines = LRC::parse(lrc);
    if (!lines || lines->size() != 2000) {
        state.SkipWithError("the LRC did not parse into 2,000 lines");
        return;
    }
    const double end = lines->back().time + 5;
    double position = 0;
    TimedLyricsController timed;
    timed.setPosition([&] { return position; });
    timed.setLines(*lines);
    std::vector<double> micros;
    micros.reserve(1 << 20);
    for (auto _ : state) {
        const auto start = Clock::now();
        position += 0.1;
        if (position > end) {
            position = 0;
        }
        timed.refresh();
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    reportPercentile(state, micros);
}
BENCHMARK(BM_LyricsFollowTick)->Unit(benchmark::kMicrosecond)->Iterations(200000);

} // namespace

#include "ui/kit/AccentColor.h"
#include "ui/kit/NowPlayingScroll.h"
#include "ui/kit/RowClick.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace vorrata;

// The settings model parses the stored accent once per read of the settings row.
void BM_AccentFromStoredText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(AccentColors::fromStoredText("white"));
    }
}
BENCHMARK(BM_AccentFromStoredText);

// A Shift click across the whole songs list of a 50,000-song library, from the anchor on the
// first row to the last, into a selection that already holds a thousand rows.
void BM_RowClickShiftAcrossTheSongsList(benchmark::State& state) {
    constexpr int kRows = 50'000;
    std::vector<std::string> ids;
    ids.reserve(kRows);
    for (int i = 0; i < kRows; ++i) {
        // Song ids are 32-character hex digests in the library.
        char id[33];
        std::snprintf(id, sizeof id, "%016x%016x", i * 2654435761u, i);
        ids.emplace_back(id);
    }
    RowSelection existing;
    for (int i = 0; i < kRows; i += 50) {
        existing.insert(ids[static_cast<size_t>(i)]);
    }
    for (auto _ : state) {
        state.PauseTiming();
        RowSelection selection = existing;
        std::optional<int> anchor = 0;
        state.ResumeTiming();
        benchmark::DoNotOptimize(
            RowClick::apply(kRows - 1, ids, selection, anchor, RowClick::Kind::Shift));
        benchmark::DoNotOptimize(selection.size());
        state.PauseTiming();
        selection = {};
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RowClickShiftAcrossTheSongsList)->Unit(benchmark::kMillisecond);

// One tick of the now-playing walk as the screens' 60 Hz loop runs it, over a 1,000-row move.
void walkTick(benchmark::State& state, NowPlayingScroll::OvershootStyle style) {
    namespace NPS = NowPlayingScroll;
    const NPS::Plan plan = *NPS::plan(0, 1000, true, style);
    const double end = NPS::settleDuration(plan);
    constexpr double kRowHeight = 44;
    constexpr double kViewport = 700;
    double t = 0;
    for (auto _ : state) {
        t += 1.0 / 60;
        if (t > end) {
            t = 0;
        }
        const double lift = NPS::lift(t, plan);
        const double progress = NPS::progress(t, plan);
        const double velocity = NPS::velocity(t, plan);
        const NPS::WalkStep step =
            NPS::walkStep(1000, progress, velocity, 0, 0, kRowHeight, kViewport, 50'000 * 44.0);
        const NPS::Anchor anchor = NPS::anchor(50'000, step.scrollOffset, kRowHeight, kViewport);
        const double trail = NPS::trailOffset(step.scrollSpeed);
        benchmark::DoNotOptimize(lift);
        benchmark::DoNotOptimize(anchor);
        benchmark::DoNotOptimize(trail);
    }
}

void BM_WalkTickGroove(benchmark::State& state) {
    walkTick(state, NowPlayingScroll::OvershootStyle::Groove);
}
BENCHMARK(BM_WalkTickGroove);

void BM_WalkTickRelative(benchmark::State& state) {
    walkTick(state, NowPlayingScroll::OvershootStyle::Relative);
}
BENCHMARK(BM_WalkTickRelative);

} // namespace

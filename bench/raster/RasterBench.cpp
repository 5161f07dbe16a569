#include "library/CoverPile.h"
#include "raster/PileRenderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace vorrata {
namespace {

// A pile of 16 sleeves without its title, straight into a cover's pixels, each sleeve's art
// 256 pixels square and opaque (the shared cache's decoded art): the renderer's own share of a
// grid cover, without the window's title and corner cut.
void BM_ComposePile16(benchmark::State& state) {
    const double side = static_cast<double>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    const int pixels = static_cast<int>(std::ceil(side * scale));
    std::vector<std::vector<Argb>> arts(16);
    for (size_t i = 0; i < arts.size(); ++i) {
        arts[i].resize(256 * 256);
        for (size_t p = 0; p < arts[i].size(); ++p) {
            arts[i][p] = argb(255, static_cast<uint32_t>(i * 15), static_cast<uint32_t>(p % 256),
                              static_cast<uint32_t>(p / 256));
        }
    }
    const std::vector<CoverPile::Sleeve> sleeves =
        CoverPile::layout(16, CoverPile::seed("bench-playlist"));
    std::vector<Argb> cover(static_cast<size_t>(pixels) * static_cast<size_t>(pixels));
    for (auto _ : state) {
        std::fill(cover.begin(), cover.end(), 0);
        PileRenderer::compose({cover.data(), pixels, pixels, static_cast<size_t>(pixels)}, sleeves,
                              arts.size(), side, scale, [&](size_t index, int64_t) -> ArgbView {
                                  return {arts[index].data(), 256, 256, 256, true};
                              });
        benchmark::DoNotOptimize(cover.data());
    }
}
BENCHMARK(BM_ComposePile16)->Args({200, 2})->Args({150, 1})->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

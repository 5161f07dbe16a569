#include "ui/kit/AccentColor.h"

#include <benchmark/benchmark.h>

namespace {

// The settings model parses the stored accent once per read of the settings row.
void BM_AccentFromStoredText(benchmark::State& state) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorrata::AccentColors::fromStoredText("white"));
    }
}
BENCHMARK(BM_AccentFromStoredText);

} // namespace

// Ids of albums and artists and device-key checks hash short texts on hot paths.
#include "lib/openssl/Digest.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

void BM_Md5HexShortName(benchmark::State& state) {
    std::string name = "the velvet underground & nico";
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorrata::md5Hex(name));
    }
}
BENCHMARK(BM_Md5HexShortName);

void BM_Sha256HexDeviceKey(benchmark::State& state) {
    std::string key(43, 'k');
    for (auto _ : state) {
        benchmark::DoNotOptimize(vorrata::sha256Hex(key));
    }
}
BENCHMARK(BM_Sha256HexDeviceKey);

} // namespace

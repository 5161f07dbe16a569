// Hot paths of the audio engine: decoding per format, rendering two decks with the limiter
// on, the rings and the spectrum FFT. Inputs are made in setup, outside the timings.
#include "audio/AudioEngine.h"
#include "audio/AudioFile.h"
#include "audio/MeterTap.h"
#include "audio/OfflineOutput.h"
#include "audio/PlayerDecks.h"
#include "audio/SampleRing.h"
#include "audio/SpectrumAnalyzer.h"
#include "audio/SpscRing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <map>
#include <random>

namespace vorrata {
namespace {

const std::filesystem::path& benchFolder() {
    static const std::filesystem::path folder = [] {
        auto dir = std::filesystem::temp_directory_path() / "vorrata-bench-audio";
        std::filesystem::create_directories(dir);
        return dir;
    }();
    return folder;
}

// A 30 s (or 60 s) stereo file of the format, made once per run.
std::filesystem::path fixture(const std::string& format, double seconds, int rate = 44100) {
    static std::map<std::string, std::filesystem::path> made;
    const std::string key = format + std::to_string(seconds) + "@" + std::to_string(rate);
    auto it = made.find(key);
    if (it != made.end()) {
        return it->second;
    }
    auto path = benchFolder() / ("bench-" + std::to_string(made.size()) + "." + format);
    // Our own fixed arguments and a path under our temporary folder: nothing from outside.
    const std::string command =
        "ffmpeg -nostdin -loglevel error -y -f lavfi -i 'sine=frequency=440:sample_rate=" +
        std::to_string(rate) + ":duration=" + std::to_string(seconds) + "' -ac 2 '" +
        path.string() + "'";
    if (std::system(command.c_str()) != 0) {
        throw std::runtime_error("ffmpeg could not make " + path.string());
    }
    made.emplace(key, path);
    return path;
}

// Decoding a whole file to float, as a deck's decoder thread does; reported as the audio
// seconds decoded per CPU second ("x real time").
void decodeFormat(benchmark::State& state, const std::string& format) {
    auto file = AudioFile::open(fixture(format, 30.0));
    std::vector<float> buffer(4096 * 2);
    int64_t frames = 0;
    for (auto _ : state) {
        file->seek(0);
        while (size_t n = file->read(buffer.data(), 4096)) {
            frames += static_cast<int64_t>(n);
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(frames) / 44100.0, benchmark::Counter::kIsRate);
}
BENCHMARK_CAPTURE(decodeFormat, flac, std::string("flac"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFormat, mp3, std::string("mp3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFormat, aac_mp4, std::string("m4a"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(decodeFormat, wav, std::string("wav"))->Unit(benchmark::kMillisecond);

// Opening measures the length; formats without an exact count in the container are scanned.
void openFile(benchmark::State& state, const std::string& format) {
    auto path = fixture(format, 30.0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AudioFile::open(path));
    }
}
BENCHMARK_CAPTURE(openFile, flac, std::string("flac"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openFile, mp3_scan, std::string("mp3"))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(openFile, aac_mp4, std::string("m4a"))->Unit(benchmark::kMillisecond);

// One minute of two decks at 48 kHz, both playing with the limiter on, through the meter
// tap. The CPU time is the render thread's work; the decoders run on their own threads and
// the timed thread only waits for them.
void renderTwoDecksOneMinute(benchmark::State& state) {
    auto a = AudioFile::open(fixture("wav", 61.0, 48000));
    auto b = AudioFile::open(fixture("flac", 61.0, 48000));
    for (auto _ : state) {
        state.PauseTiming();
        auto* output = new OfflineOutput;
        AudioEngine engine{std::unique_ptr<AudioOutput>(output)};
        PlayerDecks decks;
        MeterTap tap;
        decks.attach(engine);
        tap.attach(engine);
        decks.connect(a->processingFormat());
        engine.start();
        decks.schedule(a, 0);
        decks.setActiveGain(true, 6.0);
        decks.activePlayer().play();
        decks.player(1).schedule(b, 0, b->length(), {});
        decks.stage(1).apply(true, 9.0);
        decks.player(1).play();
        state.ResumeTiming();
        for (int i = 0; i < 60 * 48000 / 960; ++i) {
            benchmark::DoNotOptimize(output->render(960).data());
        }
    }
}
BENCHMARK(renderTwoDecksOneMinute)->Unit(benchmark::kMillisecond)->Iterations(3);

void spscRingTransfer(benchmark::State& state) {
    SpscRing<float> ring(96000 * 2);
    std::vector<float> in(1024 * 2, 0.5f), out(1024 * 2);
    for (auto _ : state) {
        ring.write(in.data(), in.size());
        benchmark::DoNotOptimize(ring.read(out.data(), out.size()));
    }
    state.SetItemsProcessed(state.iterations() * 1024);
}
BENCHMARK(spscRingTransfer);

void sampleRingWriteAndRead(benchmark::State& state) {
    SampleRing ring(32768);
    std::vector<float> block(512, 0.25f);
    std::vector<float> out;
    for (auto _ : state) {
        ring.write(block.data(), 512);
        benchmark::DoNotOptimize(ring.read(ring.written(), 1024, out));
    }
    state.SetItemsProcessed(state.iterations() * 512);
}
BENCHMARK(sampleRingWriteAndRead);

void spectrumAnalyze(benchmark::State& state) {
    SpectrumAnalyzer analyzer(16, 1024, 44100);
    std::mt19937 random(3);
    std::normal_distribution<float> noise(0.0f, 0.2f);
    std::vector<float> block(1024);
    for (float& v : block) {
        v = noise(random);
    }
    for (auto _ : state) {
        benchmark::DoNotOptimize(analyzer.analyze(block).data());
    }
}
BENCHMARK(spectrumAnalyze);

} // namespace
} // namespace vorrata

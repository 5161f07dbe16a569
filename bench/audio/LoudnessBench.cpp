// Loudness measurement of a library: 200 generated files of mixed formats, three at a time
// as the background job measures them, side by side with two outside measuring programs run
// with the same parallelism on the same files. Reported as files per second and as audio
// seconds measured per wall-clock second ("x_real_time"). The meter alone is timed too.
#include "audio/LoudnessFileMeasurer.h"
#include "audio/LoudnessJob.h"
#include "audio/LoudnessMeter.h"
#include "database/DatabaseOwner.h"
#include "database/LibraryDatabase.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// POSIX leaves declaring this to the program; runQuietly hands it to posix_spawnp so a child
// inherits this process's environment.
extern char** environ;

namespace vorrata {
namespace {

// One pass covers 200 * 20 = 4000 seconds of audio. The corpus is kept under file names that do
// not carry these values, so after changing the length delete the corpus folder, or the old files
// are used again.
constexpr int kFiles = 200;
constexpr int kSecondsPerFile = 20;
constexpr int kParallel = 3;

// Runs a program with its output discarded and returns its exit status (-1 when it could
// not run). Arguments are our own; no shell is involved.
int runQuietly(const std::vector<std::string>& args) {
    // The pointers borrow the strings in args, which must stay unchanged until the spawn has
    // returned; the null pointer marks the end of the list.
    std::vector<char*> argv;
    for (const auto& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The name is looked up in PATH, and a failure comes back as the return value, not through
    // errno.
    int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    int status = 0;
    // Waiting also reaps the child. One ended by a signal has no exit status and counts as -1,
    // like one that did not start.
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs work(i) for i in [0, count) on `threads` threads.
template <class Work> void inParallel(int count, int threads, Work work) {
    // Workers draw the next index from this counter, so a slow file does not hold up the others.
    // Each worker stops on its first index past the end: with 200 items and 3 threads the counter
    // finishes at 203.
    std::atomic<int> next = 0;
    // Declared after the counter, so the threads are joined before it goes away and the call
    // returns with all work done. They share one `work` by reference, so it must bear concurrent
    // calls, and an exception leaving it would end the process.
    std::vector<std::jthread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            for (int i = next++; i < count; i = next++) {
                work(i);
            }
        });
    }
}

// The corpus: pink noise under a melody of sines, a different mix per file, encoded to each
// format in turn. Made once and kept between runs in the temporary folder.
const std::vector<std::filesystem::path>& corpus() {
    // Built on the first call; if making it throws, the next call tries again.
    static const std::vector<std::filesystem::path> files = [] {
        auto folder = std::filesystem::temp_directory_path() / "vorrata-bench-loudness";
        std::filesystem::create_directories(folder);
        // File i takes entry i % 6, so 200 files give 34 each of flac and mp3 and 33 of each other
        // format. The order decides the file names too: song7 is an mp3.
        const std::vector<std::pair<std::string, std::vector<std::string>>> formats = {
            {"flac", {"-c:a", "flac"}},
            {"mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
            {"m4a", {"-c:a", "aac", "-b:a", "192k"}},
            {"ogg", {"-c:a", "libvorbis", "-q:a", "5"}},
            {"opus", {"-c:a", "libopus", "-b:a", "128k"}},
            {"wav", {"-c:a", "pcm_s16le"}},
        };
        // Sized beforehand so that each worker writes its own element and no lock is needed.
        std::vector<std::filesystem::path> paths(kFiles);
        // A worker cannot throw to the caller, so it raises this flag and the exception is thrown
        // once the threads have been joined.
        std::atomic<bool> failed = false;
        inParallel(kFiles, kParallel, [&](int i) {
            const auto& [extension, codec] = formats[static_cast<size_t>(i) % formats.size()];
            auto path = folder / ("song" + std::to_string(i) + "." + extension);
            paths[static_cast<size_t>(i)] = path;
            if (std::filesystem::exists(path)) {
                return;
            }
            const std::string seconds = std::to_string(kSecondsPerFile);
            // Opus encodes at 48 kHz only.
            const std::string rate = i % 5 == 0 || extension == "opus" ? "48000" : "44100";
            // Seed and pitch follow from i, so a file can be made again alike: file 8 gets seed 9
            // and a 110 * 2 = 220 Hz sine. normalize=0 keeps amix from scaling the inputs down;
            // the final volume sets the level instead.
            std::vector<std::string> args{
                "ffmpeg",
                "-nostdin",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "anoisesrc=color=pink:amplitude=0.25:seed=" + std::to_string(i + 1) +
                    ":sample_rate=" + rate + ":duration=" + seconds,
                "-f",
                "lavfi",
                "-i",
                "sine=frequency=" + std::to_string(110 * (1 + i % 7)) + ":sample_rate=" + rate +
                    ":duration=" + seconds,
                "-filter_complex",
                "[1]volume=3,tremolo=f=2:d=0.7[m];[0][m]amix=inputs=2:normalize=0,"
                "volume=0.6",
                "-ac",
                "2",
                "-ar",
                rate};
            args.insert(args.end(), codec.begin(), codec.end());
            // Encoded under a name such as song0.flac.part.flac and renamed when complete, so an
            // interrupted run leaves no half-written file that the exists check would accept. The
            // extension stays last because ffmpeg picks the container by it.
            auto partial = path;
            partial += ".part." + extension;
            args.push_back(partial.string());
            if (runQuietly(args) != 0) {
                failed = true;
                return;
            }
            std::filesystem::rename(partial, path);
        });
        if (failed) {
            throw std::runtime_error("ffmpeg could not make the loudness corpus");
        }
        return paths;
    }();
    return files;
}

// Both values are per pass; the library multiplies them by the passes and divides by the time. A
// pass of 40 s gives 5 files per second and 4000 / 40 = 100 times real time.
void report(benchmark::State& state) {
    state.counters["files_per_second"] = benchmark::Counter(
        static_cast<double>(kFiles), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["x_real_time"] =
        benchmark::Counter(static_cast<double>(kFiles * kSecondsPerFile),
                           benchmark::Counter::kIsIterationInvariantRate);
}

// What the program answers to -h does not matter, just whether it ran. The error keeps the
// caller's timing loop from running a pass.
void skipWithout(benchmark::State& state, const char* program) {
    if (runQuietly({program, "-h"}) < 0) {
        state.SkipWithError((std::string(program) + " is not installed").c_str());
    }
}

// The measurer alone, three files at a time.
void BM_Loudness_Measurer(benchmark::State& state) {
    // Fetched before the loop, so encoding the files is not timed.
    const auto& files = corpus();
    for (auto _ : state) {
        inParallel(kFiles, kParallel, [&](int i) {
            benchmark::DoNotOptimize(LoudnessFileMeasurer::measure(files[static_cast<size_t>(i)]));
        });
    }
    report(state);
}

// The whole job: work list, measurements three at a time, saves and progress, on a real
// library database.
void BM_Loudness_Job(benchmark::State& state) {
    const auto& files = corpus();
    // Apart from the corpus folder, since it is wiped before each pass so that results saved by
    // the last one cannot shorten the work.
    auto folder = std::filesystem::temp_directory_path() / "vorrata-bench-loudness-db";
    for (auto _ : state) {
        state.PauseTiming();
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        auto database = folder / "library.db";
        {
            // The block releases this owner before the job gets its own on the same file.
            DatabaseOwner libraryOwner(database.string());
            LibraryDatabase& library = libraryOwner.database();
            library.write([&](WriteTransaction& tx) {
                for (int i = 0; i < kFiles; ++i) {
                    tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId,"
                               " artistId, durationMs, filePath, fileSize, lastModified)"
                               " VALUES (?, 'Song', 'Artist', 'Album', 'a', 'b', ?, ?, ?, 0)")
                        .bindAll("song" + std::to_string(1000 + i), kSecondsPerFile * 1000,
                                 files[static_cast<size_t>(i)].string(),
                                 static_cast<int64_t>(
                                     std::filesystem::file_size(files[static_cast<size_t>(i)])))
                        .run();
                }
            });
        }
        // Declared before the job, whose callback refers to them, so they outlive it.
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<std::function<void()>> tasks;
        LoudnessJob job(std::make_shared<DatabaseOwner>(database), [&](std::function<void()> task) {
            std::lock_guard lock(mutex);
            tasks.push_back(std::move(task));
            wake.notify_one();
        });
        state.ResumeTiming();

        job.start();
        // This thread stands in for the program's main loop and runs what the job posts. The wait
        // has no timeout, so the job's end must reach it through a posted task.
        while (job.isRunning()) {
            std::unique_lock lock(mutex);
            wake.wait(lock, [&] { return !tasks.empty(); });
            auto task = std::move(tasks.front());
            tasks.pop_front();
            // Released first, because the callback takes the same mutex and a task that posts
            // another would deadlock.
            lock.unlock();
            task();
        }
        // The rates assume all 200 files, so a pass that measured fewer would look too fast.
        if (job.done() != kFiles) {
            state.SkipWithError("the job did not measure every file");
        }
    }
    report(state);
}

void BM_Loudness_FfmpegEbur128(benchmark::State& state) {
    skipWithout(state, "ffmpeg");
    const auto& files = corpus();
    for (auto _ : state) {
        // Starts one process per file, three at a time; the null output discards the decoded
        // audio.
        inParallel(kFiles, kParallel, [&](int i) {
            runQuietly({"ffmpeg", "-nostdin", "-hide_banner", "-nostats", "-i",
                        files[static_cast<size_t>(i)].string(), "-af", "ebur128=peak=true", "-f",
                        "null", "-"});
        });
    }
    report(state);
}

// The outside scanner in its usual use: one process per share of the files, tags untouched.
void BM_Loudness_Loudgain(benchmark::State& state) {
    skipWithout(state, "loudgain");
    const auto& files = corpus();
    for (auto _ : state) {
        // Share 0 takes files 0, 3, 6 and so on: 67, 67 and 66 files. As the stride divides the
        // six formats, each share holds two of them (share 0 flac and ogg), and the pass lasts as
        // long as its slowest share.
        inParallel(kParallel, kParallel, [&](int share) {
            std::vector<std::string> args{"loudgain", "-q", "-s", "s", "-O"};
            for (int i = share; i < kFiles; i += kParallel) {
                args.push_back(files[static_cast<size_t>(i)].string());
            }
            runQuietly(args);
        });
    }
    report(state);
}

// The meter on its own: one minute of stereo 44.1 kHz noise per iteration.
void BM_Loudness_Meter(benchmark::State& state) {
    constexpr size_t kFrames = 44100 * 60;
    std::vector<float> samples(kFrames * 2);
    // A fixed seed gives every run the same noise.
    std::mt19937 random(1);
    std::uniform_real_distribution<float> noise(-0.5f, 0.5f);
    for (auto& sample : samples) {
        sample = noise(random);
    }
    for (auto _ : state) {
        // A new meter per pass, so no pass carries over audio from the one before. process takes
        // the count of samples over both channels, 5,292,000, not of frames.
        LoudnessMeter meter(44100, 2);
        meter.process(samples.data(), samples.size());
        benchmark::DoNotOptimize(meter.result());
    }
    state.counters["x_real_time"] =
        benchmark::Counter(60.0, benchmark::Counter::kIsIterationInvariantRate);
}

BENCHMARK(BM_Loudness_Meter)->Unit(benchmark::kMillisecond);
// Real time, because the work runs on other threads or in child processes, which the CPU time of
// the benchmark's own thread would miss. The meter above works on that thread and keeps the
// default.
BENCHMARK(BM_Loudness_Measurer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Loudness_Job)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Loudness_FfmpegEbur128)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Loudness_Loudgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

} // namespace
} // namespace vorrata

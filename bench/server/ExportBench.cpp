// What a phone's sync costs the desktop: the manifest and catalog of the 50,000-song library
// over TLS from request to last byte, with the real server in-process; and converting a
// five-minute FLAC to AAC beside `ffmpeg -c:a aac -b:a 256k -f ipod` in the same run.

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceStore.h"
#include "database/EditLogStore.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "lib/ffmpeg/AacTranscode.h"
#include "server/AudioTranscoder.h"
#include "server/LibraryServer.h"
#include "server/ServerTLSKeyStore.h"
#include "support/TlsTestClient.h"

#include "LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

// Measures document requests against a LibraryServer running in this process, and FLAC to AAC
// conversion beside the ffmpeg program. One ExportLibrary, built on first use, serves all the
// benchmarks: it fills the database, starts the server and keeps the phone's key that the requests
// send. The document benchmarks time each request themselves and report the median and 95th
// percentile. The conversion benchmark forks a child for each run, so that time, memory and CPU
// belong to that run alone.
extern char** environ;

namespace vorrata {
namespace {

namespace fs = std::filesystem;

/** A private HOME holding the large library, an art file per album and an image per artist. */
struct ExportLibrary {
    // The order matters: HOME is changed before the first LibraryPaths call, so paths taken from
    // it land in the temporary folder, and the database is filled before the server starts.
    ExportLibrary() {
        std::string pattern = "/tmp/vorrata-bench-export.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        home = pattern;
        ::setenv("HOME", home.c_str(), 1);
        // The folders must exist before the art is written below, because ofstream does not create
        // missing parents and would fail silently.
        fs::create_directories(LibraryPaths::artDirectory());
        fs::create_directories(LibraryPaths::artistImagesDirectory());
        // The server's own stores, as the app hands them over.
        owner = std::make_unique<DatabaseOwner>(LibraryPaths::databaseFile());
        devices = std::make_unique<DeviceStore>(owner->database());
        edits = std::make_unique<EditLogStore>(owner->database());
        owner->database().write([](WriteTransaction& tx) {
            fillLargeLibrary(tx);
            // Half the library is lossless, so the conversion rules run on real rows.
            tx.exec("UPDATE songs SET mimeType = 'audio/flac', filePath = "
                    "replace(filePath, '.mp3', '.flac') WHERE rowid % 2 = 0");
        });
        reader = std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned,
                                                        LibraryPaths::databaseFile().string());
        devices->registerDevice("phone", "Phone", 1);
        // The UPDATE has no WHERE, so it changes every device. It has to follow registerDevice, or
        // there would be no phone row to change.
        owner->database().write([](WriteTransaction& tx) {
            tx.exec("UPDATE devices SET convertLossless = 1, convertBitrate = 256");
        });
        // Each file holds one word instead of an image. The benchmarks request only the manifest
        // and the catalog, so no picture is ever fetched.
        for (int i = 0; i < kLargeAlbums; ++i)
            std::ofstream(LibraryPaths::artDirectory() / (largeAlbumKey(i) + ".jpg")) << "art";
        for (int i = 0; i < kLargeArtists; ++i)
            std::ofstream(LibraryPaths::artistImagesDirectory() / (largeArtistKey(i) + ".jpg"))
                << "image";
        transcoder = std::make_unique<AudioTranscoder>(LibraryPaths::convertedDirectory());
        LibraryServerOptions options;
        options.bindAddress = "127.0.0.1";
        options.publishBonjour = false;
        options.inhibitSleep = false;
        // Each call opens a new reader on the same database file instead of handing out the one
        // above.
        options.openReader = [] {
            return std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned,
                                                          LibraryPaths::databaseFile().string());
        };
        // The transcoder goes in as a bare pointer and stays owned by this struct, so it has to
        // outlive the server.
        server = std::make_unique<LibraryServer>(
            *reader, *devices, *edits, keys, nullptr, LibraryPaths::artDirectory(),
            LibraryPaths::artistImagesDirectory(), transcoder.get(), options);
        // Port 0 lets the system pick a free port, which the benchmarks read back through
        // boundPort().
        server->startAndWait(0);
        // The first start drops keys from before paired devices had their own; the phone's key
        // is stored after it, as pairing would.
        key = devices->storeDeviceKey("phone", kAllKeyPermissions, 1);
    }
    // The server goes first, so it is not running while its files are deleted. The other members
    // are destroyed after this body, in reverse order of declaration.
    ~ExportLibrary() {
        server.reset();
        fs::remove_all(home);
    }

    fs::path home;
    // Declared before the stores built on its database, so it is destroyed after them.
    std::unique_ptr<DatabaseOwner> owner;
    std::unique_ptr<DeviceStore> devices;
    std::unique_ptr<EditLogStore> edits;
    std::unique_ptr<DesktopLibraryReader> reader;
    InMemoryServerTLSKeyStore keys;
    std::unique_ptr<AudioTranscoder> transcoder;
    std::unique_ptr<LibraryServer> server;
    // Sent as the bearer token of every request below.
    std::string key;
};

// The first caller pays for building the library. Each benchmark calls this before its loop, which
// keeps that cost out of the timings.
ExportLibrary& library() {
    static ExportLibrary instance;
    return instance;
}

// User and system time of the whole process (server threads and client): on a loaded machine
// a steadier figure than the wall clock.
double processCpuMillis() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto millis = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1000 + static_cast<double>(t.tv_usec) / 1000;
    };
    return millis(usage.ru_utime) + millis(usage.ru_stime);
}

// ru_maxrss is in KiB on Linux and never falls, so the figure also covers building the library and
// any benchmark run earlier in this process.
double peakRssMiB() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

// One client is made before the loop and reused for every request, so setting it up is not part of
// any sample.
void timeDocument(benchmark::State& state, const std::string& target) {
    ExportLibrary& lib = library();
    test::TlsTestClient client(*lib.server->boundPort());
    std::vector<double> millis;
    size_t bytes = 0;
    const double cpuBefore = processCpuMillis();
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        client.sendRaw("GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " +
                       lib.key + "\r\n\r\n");
        std::optional<test::TestResponse> answer = client.readResponse();
        auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start);
        // Returning here also skips the counters below, which divide by the number of samples and
        // index into them.
        if (!answer || answer->status != 200) {
            state.SkipWithError("no document");
            return;
        }
        bytes = answer->body.size();
        millis.push_back(elapsed.count() * 1000);
        state.SetIterationTime(elapsed.count());
    }
    // An average per request: 800 ms of CPU over 40 requests gives 20.
    state.counters["process_cpu_ms"] =
        (processCpuMillis() - cpuBefore) / static_cast<double>(millis.size());
    std::sort(millis.begin(), millis.end());
    // With an even count this is the upper of the two middle values: index 20 of 40 samples.
    state.counters["median_ms"] = millis[millis.size() / 2];
    // For 40 samples the index is 40 * 95 / 100 = 38, the second slowest. For 20 it is 19, the
    // slowest.
    state.counters["p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["bytes"] = static_cast<double>(bytes);
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

void BM_ManifestOverTls(benchmark::State& state) {
    timeDocument(state, "/manifest/phone?offDevice=1");
}
BENCHMARK(BM_ManifestOverTls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

void BM_CatalogOverTls(benchmark::State& state) {
    timeDocument(state, "/catalog/phone");
}
BENCHMARK(BM_CatalogOverTls)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The same request through curl, which sets up its own connection each time: the outside
// cross-check of the figures above.
void BM_ManifestWithCurl(benchmark::State& state) {
    ExportLibrary& lib = library();
    // The -w format prints status, seconds and size in the order fscanf reads them below.
    // time_total includes connecting and the TLS handshake, but not starting the curl process.
    const std::string command =
        "curl -sk -o /dev/null -w '%{http_code} %{time_total} %{size_download}' -H "
        "'Authorization: Bearer " +
        lib.key + "' 'https://127.0.0.1:" + std::to_string(*lib.server->boundPort()) +
        "/manifest/phone?offDevice=1'";
    std::vector<double> millis;
    double bytes = 0;
    for (auto _ : state) {
        FILE* pipe = ::popen(command.c_str(), "r");
        int status = 0;
        double seconds = -1;
        if (pipe) {
            // An incomplete line resets the status, so the single check below catches it along
            // with a failed popen and any answer other than 200.
            if (std::fscanf(pipe, "%d %lf %lf", &status, &seconds, &bytes) != 3) {
                status = 0;
            }
            ::pclose(pipe);
        }
        if (status != 200) {
            state.SkipWithError("curl got no document");
            return;
        }
        millis.push_back(seconds * 1000);
        state.SetIterationTime(seconds);
    }
    std::sort(millis.begin(), millis.end());
    state.counters["curl_median_ms"] = millis[millis.size() / 2];
    state.counters["curl_p95_ms"] = millis[std::min(millis.size() - 1, millis.size() * 95 / 100)];
    state.counters["bytes"] = bytes;
}
BENCHMARK(BM_ManifestWithCurl)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The -1 defaults mark a failed run, which callers detect by negative seconds.
struct ChildCost {
    double seconds = -1;
    double peakMiB = -1;
    // User and system time: on a loaded machine the fairer comparison of the two.
    double cpuSeconds = -1;
};

/** Runs `work` in a child process; its wall time, peak RSS and CPU time. */
template <typename Work> ChildCost inChild(Work work) {
    auto start = std::chrono::steady_clock::now();
    // Only the calling thread exists in the child, so work must not depend on the server's
    // threads.
    pid_t child = ::fork();
    // _exit skips static destructors. With a normal exit the child would destroy its copy of the
    // library and delete the home folder the parent is still using.
    if (child == 0) {
        ::_exit(work());
    }
    // wait4 reports the usage of this one child, whereas RUSAGE_CHILDREN would mix in earlier
    // ones.
    int status = 0;
    rusage usage{};
    ::wait4(child, &status, 0, &usage);
    double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A child ended by a signal or with a nonzero code gives the -1 defaults.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    auto toSeconds = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
    };
    return {seconds, static_cast<double>(usage.ru_maxrss) / 1024.0,
            toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime)};
}

// args points into the strings of argv, which must stay alive until execvp, and execvp needs the
// closing null.
int runProgram(std::vector<std::string> argv) {
    std::vector<char*> args;
    for (auto& a : argv)
        args.push_back(a.data());
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    // Reached only when execvp fails. 127 is the shell's code for a command not found, and inChild
    // treats it as a failure.
    return 127;
}

// Five minutes of 44.1 kHz stereo: a tone over independent noise in each channel.
void BM_TranscodeFiveMinuteFlac(benchmark::State& state) {
    fs::path folder = library().home / "transcode";
    fs::create_directories(folder);
    fs::path source = folder / "five.flac";
    // The source is made once and reused by later runs in the same process.
    if (!fs::exists(source)) {
        std::string make = "ffmpeg -v error -y -f lavfi -i "
                           "'aevalsrc=0.3*sin(440*2*PI*t)+0.2*random(0)|0.3*sin(660*2*PI*t)+0.2*"
                           "random(1):s=44100:d=300' '" +
                           source.string() + "'";
        if (std::system(make.c_str()) != 0) {
            state.SkipWithError("ffmpeg could not make the source");
            return;
        }
    }
    ChildCost ours, theirs;
    for (auto _ : state) {
        // Exceptions become exit code 1, because one that left the lambda would unwind into the
        // benchmark's own frames inside the child.
        ChildCost mine = inChild([&] {
            try {
                transcodeToAac(source, folder / "ours.m4a", 256);
                return 0;
            } catch (...) {
                return 1;
            }
        });
        ChildCost reference = inChild([&] {
            return runProgram({"ffmpeg", "-v", "error", "-y", "-i", source.string(), "-c:a", "aac",
                               "-b:a", "256k", "-f", "ipod", (folder / "theirs.m4a").string()});
        });
        if (mine.seconds < 0 || reference.seconds < 0) {
            state.SkipWithError("a conversion failed");
            return;
        }
        // Only our conversion counts as the benchmark's time; ffmpeg's appears in the counters.
        state.SetIterationTime(mine.seconds);
        // Each round overwrites the last, so the counters describe the final round and not an
        // average.
        ours = mine, theirs = reference;
    }
    // 300 is the length of the source in seconds and must match d=300 above. A conversion taking 3
    // seconds runs at 100 times real time.
    state.counters["x_realtime"] = 300.0 / ours.seconds;
    state.counters["ffmpeg_x_realtime"] = 300.0 / theirs.seconds;
    // Above 1 means ours was faster: 6 seconds for ffmpeg against our 3 gives 2.
    state.counters["speed_vs_ffmpeg"] = theirs.seconds / ours.seconds;
    state.counters["cpu_s"] = ours.cpuSeconds;
    state.counters["ffmpeg_cpu_s"] = theirs.cpuSeconds;
    state.counters["peak_MiB"] = ours.peakMiB;
    state.counters["ffmpeg_peak_MiB"] = theirs.peakMiB;
}
BENCHMARK(BM_TranscodeFiveMinuteFlac)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);

} // namespace
} // namespace vorrata

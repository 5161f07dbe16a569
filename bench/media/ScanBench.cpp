// The library refresh on three generated libraries: "real", 2,000 files of five seconds (MP3
// with ID3v2.3 and v2.4, FLAC, M4A and WAV in artist/album folders, covers, non-ASCII names, a
// few broken files), "large", 100,000 small files of one second (half FLAC, half MP3, text
// tags), both made by make_library.py, and "tagged", 100,000 files of half a second, half FLAC
// and half MP3, whose tags are laid out as a desktop tagger writes them (make_tagged_library.py:
// ID3v2.3 with padding and an ID3v1 tag, Vorbis comments of two dozen fields with the reference
// encoder's vendor string and a padding block, no covers), and "real-length", 2,000 songs of 5 to
// 20 seconds as a collection has them (make_real_library.py: MP3 of constant and variable bit
// rate, FLAC, M4A with the movie header first or last, WAV; embedded covers of 500 to 1000
// pixels, folder.jpg files, a few broken files; 1.7 GB). For each: a first scan into an empty
// library, and a re-scan with nothing changed, each the library refresh as the app runs it (the
// scan, the songs of new files stored while the others are read, then scan apply). Beside them, in
// the same run, a music server daemon builds its database of the same folder (its own process,
// loopback only, null output), timed from its start to the end of its first database update, and
// updates it with nothing changed, timed from the update command to its end. FFmpeg's length
// measurement, which the tag reader falls back on where a file's headers do not settle it, is
// timed on its own over every file of the real library, and the tag reader's whole read of one
// file on one thread over each library.
//
// Counters: files per second, songs and unreadable files found, and peak resident memory in
// MiB during the benchmark (this process for the scans, the daemon's own for its runs).
//
// Making the libraries takes a few minutes; set VORRATA_SCAN_LIBRARY,
// VORRATA_SCAN_LARGE_LIBRARY, VORRATA_SCAN_TAGGED_LIBRARY and VORRATA_SCAN_REAL_LENGTH_LIBRARY
// to folders made earlier (the large one with make_library.py --small, the tagged one with
// make_tagged_library.py, the real-length one with make_real_library.py) to skip that. The
// large, tagged and real-length libraries run only when VORRATA_SCAN_LARGE=1 or their folder is
// given.
#include "database/DesktopLibraryWriter.h"
#include "lib/ffmpeg/AudioStreamReader.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"

#include "../PeakMemory.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <malloc.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vorrata;

struct Library {
    const char* name;
    const char* folderVariable; // a folder made earlier
    const char* generator;      // with its flags
    int fileCount;
};

constexpr Library kLibraries[] = {
    {"real", "VORRATA_SCAN_LIBRARY", "make_library.py ", 2000},
    {"large", "VORRATA_SCAN_LARGE_LIBRARY", "make_library.py --small ", 100000},
    {"tagged", "VORRATA_SCAN_TAGGED_LIBRARY", "make_tagged_library.py ", 100000},
    {"real-length", "VORRATA_SCAN_REAL_LENGTH_LIBRARY", "make_real_library.py ", 2000},
};
constexpr int kLibraryCount = static_cast<int>(std::size(kLibraries));

fs::path makeTempFolder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

// A library made here lives in a temporary folder of its own, removed when the run ends: a
// large one takes gigabytes.
class MusicFolder {
public:
    explicit MusicFolder(const Library& library) {
        if (const char* given = std::getenv(library.folderVariable)) {
            mMusic = fs::path(given) / "music";
            return;
        }
        mMade = makeTempFolder("vorrata-scanbench");
        mMusic = mMade / "music";
        std::string command = std::string("/usr/bin/python3 ") + VORRATA_BENCH_SOURCE_DIR + "/" +
                              library.generator + "'" + mMade.string() + "' " +
                              std::to_string(library.fileCount);
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
    }
    ~MusicFolder() {
        if (!mMade.empty()) {
            std::error_code ignored;
            fs::remove_all(mMade, ignored);
        }
    }
    MusicFolder(const MusicFolder&) = delete;
    MusicFolder& operator=(const MusicFolder&) = delete;

    const fs::path& music() const { return mMusic; }

private:
    fs::path mMade;
    fs::path mMusic;
};

// Each library is made the first time a benchmark needs it, so a run of the large library's
// benchmarks alone does not make the others.
const fs::path& musicFolder(int which) {
    if (which == 0) {
        static const MusicFolder real(kLibraries[0]);
        return real.music();
    }
    if (which == 1) {
        static const MusicFolder large(kLibraries[1]);
        return large.music();
    }
    if (which == 2) {
        static const MusicFolder tagged(kLibraries[2]);
        return tagged.music();
    }
    static const MusicFolder realLength(kLibraries[3]);
    return realLength.music();
}

// The real library always runs; the large ones (the real-length one among them: 1.7 GB) when
// asked for, each alone by its folder.
bool libraryWanted(int which) {
    const char* wanted = std::getenv("VORRATA_SCAN_LARGE");
    return which == 0 || std::getenv(kLibraries[which].folderVariable) != nullptr ||
           (wanted != nullptr && std::string(wanted) == "1");
}

using vorrata::bench::peakMiB;
using vorrata::bench::resetPeak;

struct Refresh {
    size_t songs = 0;
    int64_t unreadable = 0;
};

// What the library refresh does: the songs on record, the scan and scan apply.
Refresh refresh(const fs::path& home, int which) {
    DesktopLibraryWriter writer((home / "vorrata.db").string());
    AVAudioMetadataReader reader;
    ScanResult result = LibraryScanner(reader, home / "art").scanInto(writer, {musicFolder(which)});
    return {static_cast<size_t>(result.usableCount()), result.unreadableCount};
}

bool skipUnwanted(benchmark::State& state) {
    if (!libraryWanted(static_cast<int>(state.range(0)))) {
        state.SkipWithError("the large libraries run with VORRATA_SCAN_LARGE=1");
        return true;
    }
    state.SetLabel(kLibraries[state.range(0)].name);
    return false;
}

void report(benchmark::State& state, const Refresh& last, double peak) {
    state.counters["files/s"] =
        benchmark::Counter(static_cast<double>(last.songs + last.unreadable) * state.iterations(),
                           benchmark::Counter::kIsRate);
    state.counters["songs"] = static_cast<double>(last.songs);
    state.counters["unreadable"] = static_cast<double>(last.unreadable);
    state.counters["peakMiB"] = peak;
}

void BM_FirstScan(benchmark::State& state) {
    if (skipUnwanted(state)) {
        return;
    }
    const int which = static_cast<int>(state.range(0));
    musicFolder(which);
    resetPeak();
    Refresh last;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = makeTempFolder("vorrata-scanhome");
        state.ResumeTiming();
        last = refresh(home, which);
        state.PauseTiming();
        fs::remove_all(home);
        state.ResumeTiming();
    }
    report(state, last, peakMiB());
}
BENCHMARK(BM_FirstScan)
    ->DenseRange(0, kLibraryCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(5);

void BM_UnchangedRescan(benchmark::State& state) {
    if (skipUnwanted(state)) {
        return;
    }
    const int which = static_cast<int>(state.range(0));
    fs::path home = makeTempFolder("vorrata-scanhome");
    refresh(home, which);
    // The setup's first scan leaves freed heap in its reader threads' arenas; handed back, the
    // peak is the re-scan's own, as in a process that starts with one.
    ::malloc_trim(0);
    resetPeak();
    Refresh last;
    for (auto _ : state) {
        last = refresh(home, which);
    }
    fs::remove_all(home);
    report(state, last, peakMiB());
}
BENCHMARK(BM_UnchangedRescan)
    ->DenseRange(0, kLibraryCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->MinTime(5);

// FFmpeg's length measurement alone, one thread, over every file of the real library: what the
// exact length costs a first scan per file where the headers do not state it (the counter gives
// the files per second).
void BM_MeasureLength(benchmark::State& state) {
    const auto files = LibraryScanner::audioFiles(musicFolder(0));
    int64_t measured = 0;
    for (auto _ : state) {
        measured = 0;
        for (const auto& file : files) {
            try {
                benchmark::DoNotOptimize(AudioStreamReader::measure(file.string()));
                ++measured;
            } catch (const std::exception&) {
            }
        }
    }
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(files.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["measured"] = static_cast<double>(measured);
}
BENCHMARK(BM_MeasureLength)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

// The tag reader's whole read of each file (headers, length, tags), one thread, over every file
// of a library: what a first scan costs per file before the songs are stored.
void BM_ReadTags(benchmark::State& state) {
    if (skipUnwanted(state)) {
        return;
    }
    const auto files = LibraryScanner::audioFiles(musicFolder(static_cast<int>(state.range(0))));
    AVAudioMetadataReader reader;
    int64_t read = 0;
    for (auto _ : state) {
        read = 0;
        for (const auto& file : files) {
            try {
                FileStamp stamp;
                benchmark::DoNotOptimize(reader.readStamped(file, stamp));
                ++read;
            } catch (const std::exception&) {
            }
        }
    }
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(files.size()) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["read"] = static_cast<double>(read);
}
BENCHMARK(BM_ReadTags)
    ->DenseRange(0, kLibraryCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(2);

// A minimal client of the daemon's line protocol: one command, the reply up to "OK".
class DaemonClient {
public:
    explicit DaemonClient(int port) {
        for (int attempt = 0; attempt < 500; ++attempt) {
            mFd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(static_cast<uint16_t>(port));
            address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(mFd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
                readReply(); // the greeting
                return;
            }
            ::close(mFd);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        throw std::runtime_error("the daemon did not start listening");
    }
    ~DaemonClient() { ::close(mFd); }

    std::string command(const std::string& line) {
        std::string out = line + "\n";
        if (::write(mFd, out.data(), out.size()) != static_cast<ssize_t>(out.size())) {
            throw std::runtime_error("write to the daemon failed");
        }
        return readReply();
    }

private:
    std::string readReply() {
        std::string reply;
        char buffer[4096];
        while (reply.find("OK") == std::string::npos && reply.find("ACK") == std::string::npos) {
            ssize_t n = ::read(mFd, buffer, sizeof buffer);
            if (n <= 0) {
                throw std::runtime_error("the daemon closed the connection");
            }
            reply.append(buffer, static_cast<size_t>(n));
        }
        return reply;
    }

    int mFd = -1;
};

int freeLoopbackPort() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    ::close(fd);
    return ntohs(address.sin_port);
}

// A daemon run on `music` with its database in `home`, loopback only, null output.
class Daemon {
public:
    Daemon(const fs::path& home, const fs::path& music) : mPort(freeLoopbackPort()) {
        fs::path config = home / "daemon.conf";
        std::ofstream(config) << "music_directory \"" << music.string() << "\"\n"
                              << "db_file \"" << (home / "database").string() << "\"\n"
                              << "log_file \"" << (home / "log").string() << "\"\n"
                              << "bind_to_address \"127.0.0.1\"\nport \"" << mPort << "\"\n"
                              << "zeroconf_enabled \"no\"\nauto_update \"no\"\n"
                              << "audio_output {\n  type \"null\"\n  name \"null\"\n}\n";
        std::string program = "/usr/bin/mpd";
        std::string noDaemon = "--no-daemon";
        std::string configPath = config.string();
        char* argv[] = {program.data(), noDaemon.data(), configPath.data(), nullptr};
        if (::posix_spawn(&mPid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            throw std::runtime_error("could not start the daemon");
        }
        mClient = std::make_unique<DaemonClient>(mPort);
    }
    ~Daemon() {
        mClient.reset();
        ::kill(mPid, SIGTERM);
        ::waitpid(mPid, nullptr, 0);
    }

    DaemonClient& client() { return *mClient; }

    // Waits until no database update runs and the database holds songs; returns their count.
    int64_t waitForDatabase(const fs::path& home) {
        for (;;) {
            std::string status = mClient->command("status");
            std::string stats = mClient->command("stats");
            if (status.find("updating_db:") == std::string::npos &&
                stats.find("songs: 0\n") == std::string::npos && fs::exists(home / "database")) {
                return std::strtoll(stats.c_str() + stats.find("songs: ") + 7, nullptr, 10);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    double peak() const { return peakMiB(std::to_string(mPid)); }

private:
    int mPort;
    pid_t mPid = 0;
    std::unique_ptr<DaemonClient> mClient;
};

bool daemonMissing(benchmark::State& state) {
    if (::access("/usr/bin/mpd", X_OK) != 0) {
        state.SkipWithError("the comparison daemon is not installed (scripts/setup adds it)");
        return true;
    }
    return skipUnwanted(state);
}

void reportDaemon(benchmark::State& state, int64_t songs, double peak) {
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(kLibraries[state.range(0)].fileCount) * state.iterations(),
        benchmark::Counter::kIsRate);
    state.counters["songs"] = static_cast<double>(songs);
    state.counters["peakMiB"] = peak;
}

void BM_DaemonDatabaseBuild(benchmark::State& state) {
    if (daemonMissing(state)) {
        return;
    }
    const fs::path& music = musicFolder(static_cast<int>(state.range(0)));
    double peak = 0;
    int64_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = makeTempFolder("vorrata-daemonhome");
        state.ResumeTiming();
        {
            // Without a database file the daemon starts a full update by itself.
            Daemon daemon(home, music);
            songs = daemon.waitForDatabase(home);
            state.PauseTiming();
            peak = daemon.peak();
        }
        fs::remove_all(home);
        state.ResumeTiming();
    }
    reportDaemon(state, songs, peak);
}
BENCHMARK(BM_DaemonDatabaseBuild)
    ->DenseRange(0, kLibraryCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);

void BM_DaemonUnchangedUpdate(benchmark::State& state) {
    if (daemonMissing(state)) {
        return;
    }
    const fs::path& music = musicFolder(static_cast<int>(state.range(0)));
    fs::path home = makeTempFolder("vorrata-daemonhome");
    int64_t songs = 0;
    double peak = 0;
    {
        Daemon builder(home, music);
        builder.waitForDatabase(home);
    }
    {
        // A new process that loads the database from its file, as after a restart.
        Daemon daemon(home, music);
        daemon.waitForDatabase(home);
        for (auto _ : state) {
            daemon.client().command("update");
            // The update is queued; it shows in the status until it ends.
            songs = daemon.waitForDatabase(home);
        }
        peak = daemon.peak();
    }
    fs::remove_all(home);
    reportDaemon(state, songs, peak);
}
BENCHMARK(BM_DaemonUnchangedUpdate)
    ->DenseRange(0, kLibraryCount - 1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(5);

} // namespace

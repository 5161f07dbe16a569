// The library refresh on a generated library of 2,000 files (make_library.py: MP3 with ID3v2.3
// and v2.4, FLAC, M4A and WAV in artist/album folders, covers, non-ASCII names, a few broken
// files): a first scan into an empty library, and a re-scan with nothing changed, each the
// scanner followed by scan apply. Beside them, in the same run, a music server daemon builds
// its database of the same folder (its own process, loopback only, null output), timed from
// its start to the end of its first database update.
//
// Counters: files per second, songs and unreadable files found, and peak resident memory in
// MiB (this process for the scans, the daemon's own for its build).
//
// Making the library takes a minute or so; set VORRATA_SCAN_LIBRARY to a folder made earlier
// with make_library.py to skip it.
#include "database/DesktopLibraryWriter.h"
#include "media/AVAudioMetadataReader.h"
#include "media/LibraryScanner.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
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
#include <stdexcept>
#include <string>
#include <thread>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vorrata;

constexpr int kFileCount = 2000;

fs::path makeTempFolder(const char* stem) {
    std::string pattern = (fs::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    return pattern;
}

const fs::path& musicFolder() {
    static const fs::path folder = [] {
        if (const char* given = std::getenv("VORRATA_SCAN_LIBRARY")) {
            return fs::path(given) / "music";
        }
        fs::path root = makeTempFolder("vorrata-scanbench");
        std::string command = std::string("/usr/bin/python3 ") + VORRATA_BENCH_SOURCE_DIR +
                              "/make_library.py '" + root.string() + "' " +
                              std::to_string(kFileCount);
        if (std::system(command.c_str()) != 0) {
            throw std::runtime_error("failed: " + command);
        }
        return root / "music";
    }();
    return folder;
}

// Peak resident memory of a process in MiB, from /proc (VmHWM).
double peakMiB(const std::string& pid = "self") {
    std::ifstream status("/proc/" + pid + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

struct Refresh {
    size_t songs = 0;
    int64_t unreadable = 0;
};

// What the library refresh does: the songs on record, the scan, then scan apply.
Refresh refresh(const fs::path& home) {
    DesktopLibraryWriter writer((home / "vorrata.db").string());
    AVAudioMetadataReader reader;
    ScanResult result =
        LibraryScanner(reader, home / "art").scan({musicFolder()}, writer.scannedSongsOnRecord());
    writer.applyScan(result);
    return {result.songs.size(), result.unreadableCount};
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
    musicFolder();
    Refresh last;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = makeTempFolder("vorrata-scanhome");
        state.ResumeTiming();
        last = refresh(home);
        state.PauseTiming();
        fs::remove_all(home);
        state.ResumeTiming();
    }
    report(state, last, peakMiB());
}
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

void BM_UnchangedRescan(benchmark::State& state) {
    fs::path home = makeTempFolder("vorrata-scanhome");
    refresh(home);
    Refresh last;
    for (auto _ : state) {
        last = refresh(home);
    }
    fs::remove_all(home);
    report(state, last, peakMiB());
}
BENCHMARK(BM_UnchangedRescan)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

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

void BM_DaemonDatabaseBuild(benchmark::State& state) {
    if (::access("/usr/bin/mpd", X_OK) != 0) {
        state.SkipWithError("the comparison daemon is not installed (scripts/setup adds it)");
        return;
    }
    musicFolder();
    double peak = 0;
    int64_t songs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path home = makeTempFolder("vorrata-daemonhome");
        const int port = freeLoopbackPort();
        fs::path config = home / "daemon.conf";
        std::ofstream(config) << "music_directory \"" << musicFolder().string() << "\"\n"
                              << "db_file \"" << (home / "database").string() << "\"\n"
                              << "log_file \"" << (home / "log").string() << "\"\n"
                              << "bind_to_address \"127.0.0.1\"\nport \"" << port << "\"\n"
                              << "zeroconf_enabled \"no\"\nauto_update \"no\"\n"
                              << "audio_output {\n  type \"null\"\n  name \"null\"\n}\n";
        std::string program = "/usr/bin/mpd";
        std::string noDaemon = "--no-daemon";
        std::string configPath = config.string();
        char* argv[] = {program.data(), noDaemon.data(), configPath.data(), nullptr};
        state.ResumeTiming();

        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
            state.SkipWithError("could not start the daemon");
            return;
        }
        {
            // Without a database file the daemon starts a full update by itself.
            DaemonClient client(port);
            for (;;) {
                std::string status = client.command("status");
                std::string stats = client.command("stats");
                if (status.find("updating_db:") == std::string::npos &&
                    stats.find("songs: 0\n") == std::string::npos &&
                    fs::exists(home / "database")) {
                    songs = std::strtoll(stats.c_str() + stats.find("songs: ") + 7, nullptr, 10);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        }
        state.PauseTiming();
        peak = peakMiB(std::to_string(pid));
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        fs::remove_all(home);
        state.ResumeTiming();
    }
    state.counters["files/s"] = benchmark::Counter(
        static_cast<double>(kFileCount) * state.iterations(), benchmark::Counter::kIsRate);
    state.counters["songs"] = static_cast<double>(songs);
    state.counters["peakMiB"] = peak;
}
BENCHMARK(BM_DaemonDatabaseBuild)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5);

} // namespace

// What a phone's outbox of any size costs the desktop: the release vorrata-serve in a process
// of its own over the 50,000-song library, a phone paired through its pair link, and outboxes
// of reorders of a 10,000-song playlist with a favourite at the end, each sent as a phone
// sends it (all that is left, again and again, each upload settling what it can) until it
// has drained. Reports the uploads, the time, and the server's resident memory at rest and
// at its peak (VmRSS and VmHWM of its process), beside the size of the body.

#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/LibraryDatabase.h"
#include "database/LibraryPaths.h"
#include "server/PairLink.h"
#include "support/TlsTestClient.h"

#include "LargeLibrary.h"
#include "../PeakMemory.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr int kPlaylistSongs = 10'000;
constexpr int kMembers = 100;

/** Resident memory of a process now, in MiB. */
double residentMiB(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
        }
    }
    return 0;
}

/** Whether the library holds `songId` as a favourite. */
bool isFavourite(const std::string& songId) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned,
                                LibraryPaths::databaseFile().string());
    return reader.read([&](ReadTransaction& tx) {
        Statement statement = tx.prepare("SELECT isFavorite FROM songs WHERE id = ?");
        statement.bindAll(songId);
        return statement.step() && statement.row().get<int64_t>(0) == 1;
    });
}

// The song the outbox of `reorders` favourites at its end.
std::string favouriteOf(int reorders) {
    return largeSongKey(kLargeSongs - 1 - reorders);
}

/** vorrata-serve over a private HOME holding the large library, with a phone paired. */
struct Served {
    Served() {
        std::string pattern = "/tmp/vorrata-bench-outbox.XXXXXX";
        if (!::mkdtemp(pattern.data()))
            std::abort();
        home = pattern;
        ::setenv("HOME", home.c_str(), 1);
        {
            DatabaseOwner owner(LibraryPaths::databaseFile());
            owner.database().write([](WriteTransaction& tx) { fillLargeLibrary(tx); });
        }
        int out[2];
        if (::pipe(out) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> argv{VORRATA_SERVE_TOOL, "--home", home.string(), "--port", "0",
                                      "--pair",           "Bench",  "--key-store", "memory"};
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(a.data());
        args.push_back(nullptr);
        if (posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        output = ::fdopen(out[0], "r");
        std::string link;
        char line[4096];
        while ((port == 0 || link.empty()) && std::fgets(line, sizeof line, output)) {
            std::string text(line);
            if (text.rfind("port: ", 0) == 0)
                port = static_cast<uint16_t>(std::stoi(text.substr(6)));
            if (text.rfind("pair link: ", 0) == 0)
                link = text.substr(11, text.find_last_not_of("\r\n") - 10);
        }
        const auto decoded = PairLink::decode(link);
        const auto* pairLink = std::get_if<PairLink>(&decoded);
        if (port == 0 || !pairLink)
            std::abort();
        test::TlsTestClient client(port);
        const json body{{"secret", pairLink->secret}, {"deviceId", "phone"}, {"deviceName", "P"}};
        auto answer = client.request("POST", "/pair", body.dump());
        if (!answer || answer->status != 200)
            std::abort();
        key = json::parse(answer->body).at("key").get<std::string>();
    }
    ~Served() {
        ::kill(pid, SIGTERM);
        int status = 0;
        ::waitpid(pid, &status, 0);
        std::fclose(output);
        fs::remove_all(home);
    }

    fs::path home;
    pid_t pid = 0;
    FILE* output = nullptr;
    uint16_t port = 0;
    std::string key;
};

Served& served() {
    static Served instance;
    return instance;
}

/** The outbox: a playlist, its members, `reorders` reorders of 10,000 songs, a favourite. */
std::vector<std::string> makeOutbox(int reorders) {
    // Stamped as a phone whose clock is right stamps them, a millisecond apart; ids of this
    // outbox's own.
    const int64_t start = std::chrono::duration_cast<std::chrono::milliseconds>(
                              std::chrono::system_clock::now().time_since_epoch())
                              .count();
    const std::string prefix = "edit-" + std::to_string(reorders) + "-";
    int n = 0;
    auto edit = [&](const std::string& type, const std::string& fields) {
        const int index = n++;
        return R"({"id":")" + prefix + std::to_string(index) + R"(","deviceId":"phone","at":)" +
               std::to_string(start + index) + R"(,"type":")" + type + "\"," + fields + "}";
    };
    const std::string playlist = "mix-" + std::to_string(reorders);
    std::vector<std::string> outbox;
    outbox.push_back(edit("createPlaylist", R"("playlistId":")" + playlist + R"(","name":"Mix")"));
    for (int i = 0; i < kMembers; ++i)
        outbox.push_back(edit("addToPlaylist", R"("playlistId":")" + playlist + R"(","songId":")" +
                                                   largeSongKey(i) + "\""));
    for (int turn = 0; turn < reorders; ++turn) {
        // The library's songs, moved round, among the phone's own that it has not (ids as a
        // phone makes them).
        std::string ids;
        for (int i = 0; i < kPlaylistSongs; ++i) {
            char own[40];
            std::snprintf(own, sizeof own, "%08d-0000-4000-8000-%012d", turn, i);
            ids += (i ? ",\"" : "\"") +
                   (i < kMembers ? largeSongKey((i + turn) % kMembers) : std::string(own)) + "\"";
        }
        outbox.push_back(edit("reorderPlaylist",
                              R"("playlistId":")" + playlist + R"(","trackIds":[)" + ids + "]"));
    }
    outbox.push_back(edit("favorite", R"("songId":")" + favouriteOf(reorders) + R"(","on":true)"));
    return outbox;
}

void BM_OutboxDrain(benchmark::State& state) {
    Served& server = served();
    const std::vector<std::string> outbox = makeOutbox(static_cast<int>(state.range(0)));
    size_t bodyBytes = 0;
    int uploads = 0;
    double seconds = 0;
    double restMiB = 0;
    for (auto _ : state) {
        restMiB = residentMiB(server.pid);
        // The server's peak from here on.
        std::ofstream("/proc/" + std::to_string(server.pid) + "/clear_refs") << "5";
        size_t first = 0;
        uploads = 0;
        const auto start = std::chrono::steady_clock::now();
        test::TlsTestClient client(server.port);
        while (first < outbox.size() && uploads < 100'000) {
            uint64_t length = 12; // {"edits":[ and ]}
            for (size_t i = first; i < outbox.size(); ++i)
                length += outbox[i].size() + (i > first ? 1 : 0);
            if (uploads == 0)
                bodyBytes = length;
            client.sendRaw("POST /edits/phone HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: "
                           "Bearer " +
                           server.key + "\r\nContent-Length: " + std::to_string(length) +
                           "\r\n\r\n{\"edits\":[");
            // In pieces of a few edits, as a phone's stack writes a large body.
            std::string piece;
            for (size_t i = first; i < outbox.size(); ++i) {
                if (i > first)
                    piece += ',';
                piece += outbox[i];
                if (piece.size() > 1024 * 1024) {
                    client.sendRaw(piece);
                    piece.clear();
                }
            }
            client.sendRaw(piece + "]}");
            auto answer = client.readResponse();
            ++uploads;
            if (!answer || answer->status != 200) {
                state.SkipWithError("an upload was not answered 200");
                return;
            }
            const size_t settled = json::parse(answer->body).at("done").size();
            if (settled == 0) {
                state.SkipWithError("an upload settled nothing");
                return;
            }
            first += settled;
        }
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
        if (!isFavourite(favouriteOf(static_cast<int>(state.range(0))))) {
            state.SkipWithError("the favourite at the outbox's end was not applied");
            return;
        }
    }
    state.counters["edits"] = static_cast<double>(outbox.size());
    state.counters["body_MB"] = static_cast<double>(bodyBytes) / 1e6;
    state.counters["uploads"] = uploads;
    state.counters["seconds"] = seconds;
    state.counters["server_rest_MiB"] = restMiB;
    state.counters["server_peak_MiB"] = bench::peakMiB(std::to_string(server.pid));
}
// 23 MB, 232 MB and 697 MB of outbox (VORRATA_OUTBOX_LARGE=1 adds the last).
BENCHMARK(BM_OutboxDrain)
    ->Arg(60)
    ->Arg(600)
    ->Apply([](benchmark::internal::Benchmark* b) {
        if (std::getenv("VORRATA_OUTBOX_LARGE"))
            b->Arg(1'800);
    })
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace vorrata

// relay-bench: one coordinator with the shipped intervals on the 50,000-song library, against
// the relay stand-in over loopback TLS. Prints, for 10 restarts of the relay, the time from its
// listening again to its receipt of the handshake's last message; the time from freezing the
// open connection (no pongs) to a new connection's first message; and the rates at which pages
// from other devices are applied, each with the GUI thread's longest lateness of a 1 ms timer
// while the page is handled, and while a 16 MiB message arrives.
#include "SyncBenchRig.h"

#include "../database/LargeLibrary.h"

#include <QFile>
#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace vorrata;
using namespace vorrata::bench;
using nlohmann::json;

namespace {

// Main drives one desk coordinator through relay restarts, a frozen connection and bulk messages,
// and reads the outcome from two places. What the desk sent is looked up in the relay's frame log
// by receipt time; what it applied shows in counters raised by the coordinator's callbacks. Each
// wait pumps events on this thread, so callbacks and the stall probe run while main waits. The
// steps share one relay, desk and library, and their order matters: the first handshake must end
// before the restarts, and the connection must be back before pages are sent.
const DeviceIdentity kDesk{"5C1E0C1D-0D8B-4E55-9A51-6A1C2B3D4E5F", "Desk", "macos"};

// Compared directly with the relay's frame times, so it has to be a monotonic clock and not
// wall-clock time.
double monotonicSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The relay's receipt time (monotonic seconds) of the first frame after `after` whose text
// holds `needle`, from its frame log; none yet.
std::optional<double> receivedAt(const QString& log, const std::string& needle, double after) {
    // The log is read from its beginning on each call, so a polling caller also sees the lines
    // added since its last look.
    QFile file(log);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
    while (!file.atEnd()) {
        // With exceptions off, a broken or half-written line parses to a value that is not an
        // object and is passed over; a later poll can read it whole.
        const auto line = json::parse(file.readLine().toStdString(), nullptr, false);
        if (!line.is_object() || line.value("dir", "") != "in" || line.value("t", 0.0) <= after) {
            continue;
        }
        if (line.value("data", "").find(needle) != std::string::npos) {
            return line.value("t", 0.0);
        }
    }
    return std::nullopt;
}

// The GUI thread's stall probe, started at once.
struct Probe : StallProbe {
    Probe() { start(); }
    // This ends the probe, so callers take this figure first and read longestCpuMs() afterwards.
    double longest() { return stop(); }
};

// Of the longest lateness, how much the GUI thread spent running: near all of it, work on the
// GUI thread; near none, waiting for a core.
std::string busyShare(double lateMs, double cpuMs) {
    char text[64];
    // The CPU time is capped at the lateness plus the timer's own 1 ms period: 15 ms of CPU
    // against 12 ms late prints 13.0.
    std::snprintf(text, sizeof text, " (GUI thread ran %.1f ms of it)",
                  std::min(cpuMs, lateMs + 1));
    return text;
}

// Sends `message` to the desk and times it until `done`; prints the rate of `items`.
void applyRate(TlsRelay& relay, const char* name, const json& message, int items,
               const std::function<bool()>& done) {
    // The text is made before the timer starts, so building it is not timed. The condition must
    // turn true because of this message, so callers note their counter before the call. After 120
    // s without it, a line is printed and the run goes on with the next measurement.
    const std::string text = message.dump();
    QElapsedTimer timer;
    timer.start();
    relay.relay->command({{"cmd", "send"}, {"device", kDesk.id}, {"text", text}});
    Probe probe;
    if (!pumpUntil(done, 120000)) {
        std::printf("%-44s did not finish\n", name);
        return;
    }
    const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    const double late = probe.longest();
    std::printf("%-44s %d in %.0f ms (%.0f/s), %.1f MB; probe late by up to %.1f ms%s\n", name,
                items, ms, items / (ms / 1000.0), static_cast<double>(text.size()) / 1e6, late,
                busyShare(late, probe.longestCpuMs()).c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("making the 50,000-song library...\n");
    std::fflush(stdout);
    LargeLibrary library(fillLargeLibrary);
    TlsRelay relay;
    SyncNode desk(library.path(), kDesk, relay);
    int recencyChanges = 0;
    int wishlistChanges = 0;
    int libraryEdits = 0;
    desk.coordinator->editStore = &desk.writer;
    desk.coordinator->onRecencyChanged = [&] { ++recencyChanges; };
    desk.coordinator->onWishlistChanged = [&] { ++wishlistChanges; };
    desk.coordinator->onLibraryEdited = [&] { ++libraryEdits; };
    desk.coordinator->start();
    const QString log = relay.logFile();
    if (!pumpUntil([&] { return receivedAt(log, "EditsSince", 0).has_value(); })) {
        std::fprintf(stderr, "the first handshake never ended\n");
        return 1;
    }

    std::vector<double> reconnects;
    for (int restart = 0; restart < 10; ++restart) {
        relay.relay->command({{"cmd", "stop"}});
        // The desk must have noticed the loss first, so that each round starts from a disconnected
        // coordinator.
        pumpUntil([&] { return !desk.coordinator->isConnected(); }, 30000);
        // A relay that is back a moment later, as after a deploy.
        pumpUntil([] { return false; }, 500);
        // Read before listen(), so the awaited frame cannot carry an earlier time; as the lower
        // bound it also hides the EditsSince frames of earlier rounds.
        const double listening = monotonicSeconds();
        relay.relay->listen();
        std::optional<double> done;
        if (!pumpUntil([&] { return (done = receivedAt(log, "EditsSince", listening)).has_value(); },
                       60000)) {
            std::fprintf(stderr, "restart %d: no handshake\n", restart);
            return 1;
        }
        reconnects.push_back((*done - listening) * 1000.0);
    }
    // With 10 samples the nearest-rank p50 is the fifth smallest, and the p99 is the same as the
    // maximum.
    report("relay listening -> handshake's last message", reconnects);

    {
        const double frozen = monotonicSeconds();
        relay.relay->command({{"cmd", "freeze"}});
        std::optional<double> hello;
        if (!pumpUntil([&] { return (hello = receivedAt(log, "DeviceConnect", frozen)).has_value(); },
                       120000)) {
            std::fprintf(stderr, "a frozen connection was never replaced\n");
            return 1;
        }
        std::printf("%-44s %.1f s\n", "frozen connection -> new connection", *hello - frozen);
        // DeviceConnect is received before the handshake ends, so the desk gets time to report
        // itself connected, and one more second to settle before the pages are timed.
        pumpUntil([&] { return desk.coordinator->isConnected(); }, 30000);
        pumpUntil([] { return false; }, 1000);
    }

    json events = json::array();
    for (int i = 0; i < 10000; ++i) {
        events.push_back({{"eventId", "PHONE:" + std::to_string(i)},
                          {"songId", largeSongKey((i * 7) % kLargeSongs)},
                          {"title", "Title"},
                          {"playedAt", 1800000000000 + i},
                          {"sourceDeviceId", "PHONE"},
                          {"contextType", "ALBUM"},
                          {"albumId", largeAlbumKey(i % kLargeAlbums)},
                          {"serverSeq", 1000000 + i}});
    }
    int before = recencyChanges;
    // The first recency callback after the send counts as the whole page applied, so the rate is
    // 10,000 divided by the time to it.
    applyRate(relay, "HistorySync of 10,000 plays", {{"type", "HistorySync"}, {"events", events}},
              10000, [&] { return recencyChanges > before; });

    json items = json::array();
    for (int i = 0; i < 10000; ++i) {
        items.push_back({{"entityType", i % 2 ? "ALBUM" : "ARTIST"},
                         {"entityId", i % 2 ? largeAlbumKey(i % kLargeAlbums)
                                            : largeArtistKey(i % kLargeArtists)},
                         {"lastPlayed", 1800000000000 + i},
                         {"updatedAt", 2000000 + i}});
    }
    before = recencyChanges;
    applyRate(relay, "RecencySync of 10,000", {{"type", "RecencySync"}, {"items", items}}, 10000,
              [&] { return recencyChanges > before; });

    {
        QElapsedTimer timer;
        timer.start();
        double worst = 0;
        double worstCpu = 0;
        // VORRATA_SYNC_EDIT_PAGES sends fewer pages where each takes long.
        const char* pagesText = std::getenv("VORRATA_SYNC_EDIT_PAGES");
        // Unset means 50 pages. A set value is held to 1 to 50: 80 gives 50, and 0 or a word gives
        // 1, because atoi returns 0 for both.
        const int pages = pagesText ? std::clamp(std::atoi(pagesText), 1, 50) : 50;
        int applied = 0;
        for (int page = 0; page < pages; ++page) {
            json edits = json::array();
            for (int i = 0; i < 200; ++i) {
                // The numbering runs on across pages, so no id or seq repeats: page 3 with i at 5
                // gives n 605 and seq 606.
                const int n = page * 200 + i;
                edits.push_back({{"seq", n + 1},
                                 {"fromDeviceId", "PHONE"},
                                 {"edit",
                                  {{"id", "fav-" + std::to_string(n)},
                                   {"deviceId", "PHONE"},
                                   {"at", 1800000000000 + n},
                                   {"type", "favorite"},
                                   {"songId", largeSongKey((n * 13) % kLargeSongs)},
                                   {"on", n % 3 != 0}}}});
            }
            // Noted before the send, so the next page goes out only after this one has raised the
            // counter.
            const int edited = libraryEdits;
            relay.relay->command({{"cmd", "send"},
                                  {"device", kDesk.id},
                                  {"text", json{{"type", "EditsSync"}, {"edits", edits}}.dump()}});
            Probe probe;
            if (!pumpUntil([&] { return libraryEdits > edited; }, 120000)) {
                std::printf("EditsSync page %d never applied\n", page);
                break;
            }
            // The lateness and its CPU time are kept as a pair from one page; figures from
            // different pages would give a meaningless share.
            if (const double late = probe.longest(); late > worst) {
                worst = late;
                worstCpu = probe.longestCpuMs();
            }
            applied += 200;
        }
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("%-44s %d in %.0f ms (%.0f edits/s); probe late by up to %.1f ms%s\n",
                    "EditsSync pages of 200 favourites", applied, ms, applied / (ms / 1000.0),
                    worst, busyShare(worst, worstCpu).c_str());
    }

    {
        QElapsedTimer timer;
        timer.start();
        const int changed = wishlistChanges;
        Probe probe;
        for (int i = 0; i < 1000; ++i) {
            relay.relay->command(
                {{"cmd", "send"},
                 {"device", kDesk.id},
                 {"text", json{{"type", "WishlistRemove"},
                               {"id", "w" + std::to_string(i)},
                               {"serverSeq", 3000000 + i}}
                              .dump()}});
        }
        // A timeout does not end the run, because the line below prints how many removals were
        // really counted, not the 1,000 sent.
        pumpUntil([&] { return wishlistChanges >= changed + 1000; }, 120000);
        const double ms = static_cast<double>(timer.nsecsElapsed()) / 1e6;
        std::printf("%-44s %d in %.0f ms (%.0f/s, relay round trips included)\n",
                    "WishlistRemove", wishlistChanges - changed, ms,
                    (wishlistChanges - changed) / (ms / 1000.0));
    }

    {
        relay.relay->command({{"cmd", "send"}, {"device", kDesk.id}, {"oversize", 16 * 1024 * 1024}});
        Probe probe;
        // No counter here tells when this message has been dealt with, so the probe watches a
        // fixed 3 seconds.
        pumpUntil([] { return false; }, 3000);
        const double late = probe.longest();
        std::printf("%-44s probe late by up to %.1f ms%s\n", "a 16 MiB message arriving", late,
                    busyShare(late, probe.longestCpuMs()).c_str());
    }
    return 0;
}

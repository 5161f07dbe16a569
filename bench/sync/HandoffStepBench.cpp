// The hand-off's steps on the GUI thread, on the 50,000-song library: a received session with a
// 500-id queue through the song look-up, the pick-up rules and the card's model; and one push
// step of a 5,000-track player queue (its snapshot, the broadcaster's decision with the whole
// queue, the message that goes to the socket's thread). Each reports p50 and p99.
#include "../database/LargeLibrary.h"

#include "app/SyncWiring.h"
#include "audio/OfflineOutput.h"
#include "database/DesktopLibraryReader.h"
#include "library/RandomSource.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"
#include "sync/HandoffPolicy.h"
#include "sync/SessionBroadcaster.h"
#include "sync/SyncMessage.h"
#include "ui/nowplaying/BroadcastCardModel.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace vorrata {
namespace {

using Clock = std::chrono::steady_clock;

void app() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "bench_sync";
        static char* argv[] = {name, nullptr};
        new QCoreApplication(argc, argv);
    }
}

// A clock whose tasks never run: the player's loops stay still while the queue is read.
class StillClock final : public LoopClock {
public:
    [[nodiscard]] Duration now() const noexcept override { return {}; }
    void callAfter(std::chrono::milliseconds, QObject*, std::function<void()>) override {}
};

const std::string& largePath() {
    static const LargeLibrary library(fillLargeLibrary);
    return library.path();
}

const std::vector<Track>& largeTracks() {
    static const std::vector<Track> tracks =
        DesktopLibraryReader(DesktopLibraryReader::unowned, largePath()).songs();
    return tracks;
}

void percentiles(benchmark::State& state, std::vector<double> micros) {
    std::sort(micros.begin(), micros.end());
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
}

void BM_SessionSyncToCard(benchmark::State& state) {
    app();
    const auto& tracks = largeTracks();
    PlaybackSessionDto session;
    session.sessionId = "S";
    std::vector<std::string> queue;
    for (size_t i = 0; i < 500; ++i) {
        queue.push_back(tracks[(i * 97) % tracks.size()].id);
    }
    session.queue = queue;
    session.index = 250;
    session.isPlaying = true;
    BroadcastCardModel card;
    std::vector<double> micros;
    int64_t now = 1'800'000'000'000;
    for (auto _ : state) {
        session.timestamp = now;
        const auto start = Clock::now();
        const SongsById songs = songsById(tracks, *session.queue);
        std::optional<PickupOffer> offer;
        if (HandoffPolicy::shouldOffer(session, now, std::nullopt, 0)) {
            offer = HandoffPolicy::makeOffer(session, songs, std::string("PHONE"),
                                             std::string("Phone"));
        }
        card.setOffer(offer);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        // A new position each time, so the card changes as it would.
        session.positionMs += 1000;
        ++now;
    }
    percentiles(state, std::move(micros));
}
BENCHMARK(BM_SessionSyncToCard)->Iterations(300)->Unit(benchmark::kMillisecond);

void BM_PushStep(benchmark::State& state) {
    app();
    const auto& tracks = largeTracks();
    StillClock clock;
    Player player(std::make_unique<OfflineOutput>(), clock, makeSeededRandom(3));
    std::vector<Track> queue(tracks.begin(), tracks.begin() + 5000);
    player.restore(queue, 2500, false, RepeatMode::All, PlaybackContext::playlist("playlist3"),
                   61.5);
    const std::vector<Playlist> playlists =
        DesktopLibraryReader(DesktopLibraryReader::unowned, largePath()).playlists();
    int ids = 0;
    SessionBroadcaster broadcaster([&ids] { return "S" + std::to_string(++ids); }, 5000);
    std::vector<double> micros;
    int64_t now = 1'800'000'000'000;
    for (auto _ : state) {
        // The costliest tick: a new connection, so the whole queue goes out.
        broadcaster.requestQueueResend();
        const auto start = Clock::now();
        const auto snapshot = sessionSnapshot(player, playlists);
        auto session = broadcaster.decide(snapshot, now);
        SyncMessage message{SyncMessage::SessionUpdate{std::move(*session)}};
        benchmark::DoNotOptimize(&message);
        micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        now += 1000;
    }
    percentiles(state, std::move(micros));
}
BENCHMARK(BM_PushStep)->Iterations(300)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

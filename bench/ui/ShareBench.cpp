// The add-link card on a 50,000-song library: the library match off the GUI thread, and an
// incoming link from the pending link to its settled stage against a local share service that
// answers at once, with the GUI thread's longest stall meanwhile.
#include "UiBenchSupport.h"
#include "fakes/ShareFake.h"
#include "net/QtHttpTransport.h"
#include "ui/sharing/AddLink.h"
#include "ui/sharing/AddLinkCardModel.h"
#include "ui/sharing/AddLinkOperations.h"

#include <QCoreApplication>
#include <QThreadPool>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace vorrata;

constexpr int kSongs = 50000;

/** Songs of 500 artists on 5,000 albums; the shared song is the last, on another album. */
std::shared_ptr<const std::vector<Track>> library() {
    // The list is built on the first call and kept for the process; later calls hand out another
    // pointer to the same vector. Both benchmarks call this before their loops, so making 50,000
    // tracks is not timed.
    static const auto tracks = [] {
        auto made = std::make_shared<std::vector<Track>>();
        made->reserve(kSongs);
        for (int i = 0; i < kSongs; ++i) {
            Track track{};
            track.id = "t" + std::to_string(i);
            track.title = "Song Number " + std::to_string(i);
            // 500 divides 5,000, so each album has one artist: 10 songs per album, 100 per artist.
            // Song 49,999 gets Artist 499, Album Title 4999 and track 8 (49,999 % 12 is 7, plus
            // 1).
            track.artistName = "Artist " + std::to_string(i % 500);
            track.albumName = "Album Title " + std::to_string(i % 5000);
            track.trackNumber = i % 12 + 1;
            made->push_back(std::move(track));
        }
        return std::shared_ptr<const std::vector<Track>>(std::move(made));
    }();
    return tracks;
}

ShareInfo sharedSong() {
    const Track& last = library()->back();
    ShareInfo info;
    info.title = last.title;
    info.artist = last.artistName;
    // No track in the list carries this album name, so a match has to rest on title and artist.
    info.album = "A Different Album";
    return info;
}

void BM_FindInLibraryByTitleAndArtist(benchmark::State& state) {
    const auto tracks = library();
    const ShareInfo song = sharedSong();
    for (auto _ : state) {
        auto found = AddLinkCard::findInLibrary(song, *tracks);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_FindInLibraryByTitleAndArtist)->Unit(benchmark::kMillisecond)->Iterations(20);

// handle → pending → a new card → lookup over HTTP → match on the pool → settled stage.
void BM_AddLinkToSettledStage(benchmark::State& state) {
    vorrata::bench::coreApplication();
    const ShareInfo song = sharedSong();
    nlohmann::json fixtures = test::defaultShareFixtures();
    // The key must equal the last part of the link handled below. Title and artist are those of
    // the library's last song, so the service's answer has a counterpart there.
    fixtures["info"]["BeNch01"] = {{"title", song.title}, {"artist", song.artist},
                                   {"album", *song.album}};
    test::FakeHttpServer server;
    server.setHandler(test::shareHandler(fixtures));
    OnlineServices services = OnlineServices::defaults();
    services.accountBase = server.url();
    services.allowLoopbackHttp = true;
    QtHttpTransport transport(services);
    // Declared before the loop: the card's callbacks hold references to the tracks, the transport
    // and the services, so these must outlive every card.
    const auto tracks = library();
    double longestStallMs = 0;
    for (auto _ : state) {
        AddLinkModel links(QStringLiteral("vorrata.example"));
        std::unique_ptr<SharedSongCardModel> card;
        bool settled = false;
        QObject::connect(&links, &AddLinkModel::pendingChanged, [&] {
            const AddLinkTarget target = *links.pending();
            card = std::make_unique<SharedSongCardModel>(
                target,
                [&transport, &services, target](std::stop_token stop) {
                    return AddLinkOperations::lookUp(
                        ShareLinkClient(transport, services.accountBase, {}), target, stop);
                },
                [&tracks](ShareInfo info, std::stop_token stop) {
                    return AddLinkOperations::findIn(QThreadPool::globalInstance(), tracks,
                                                     std::move(info), stop);
                },
                [](ShareInfo) -> QCoro::Task<SharedSongCardModel::AddOutcome> {
                    // The benchmark never adds the song; the card's constructor just needs a
                    // callback here.
                    co_return SharedSongCardModel::AddOutcome::Failed;
                });
            QObject::connect(card.get(), &SharedSongCardModel::stageChanged, [&] {
                // Any stage but Loading counts as settled, whatever the outcome; the check of the
                // library match after the wait tells whether the song was found.
                settled = !std::holds_alternative<SharedSongCardModel::Loading>(card->stage());
            });
            // Loading starts after the connection is made, so even a stage change emitted inside
            // load() is seen.
            card->load();
        });
        bench::StallProbe probe;
        probe.start();
        links.handle(QStringLiteral("vorrata://add/BeNch01"));
        // The probe's timer ticks are delivered here too, so a long callback on this thread shows
        // up as a gap between two ticks.
        while (!settled) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        longestStallMs = std::max(longestStallMs, probe.stop());
        // The id expected is t49999. SkipWithError does not leave the loop by itself, hence the
        // break.
        if (!card->libraryMatch() || card->libraryMatch()->id != library()->back().id) {
            state.SkipWithError("the song was not found in the library");
            break;
        }
    }
    state.counters["gui_longest_stall_ms"] = longestStallMs;
}
BENCHMARK(BM_AddLinkToSettledStage)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// handoff-latency: two coordinators on the relay stand-in over loopback TLS, with the shipped
// intervals. Times, over 20 changes of A's session (play, pause, next track), the change to
// B's pending offer showing it; and over 20 hand-offs, B's accept to A's remote pause.
#include "SyncBenchRig.h"

#include <QTemporaryDir>

#include <cstdio>

using namespace vorrata;
using namespace vorrata::bench;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    TlsRelay relay;
    SyncNode a(dir.filePath("a.db").toStdString(),
               {"5C1E0C1D-0D8B-4E55-9A51-6A1C2B3D4E5F", "Studio", "macos"}, relay);
    SyncNode b(dir.filePath("b.db").toStdString(),
               {"9A0B1C2D-3E4F-4A5B-8C6D-7E8F90A1B2C3", "Kitchen", "macos"}, relay);

    // A's player as the coordinator reads it each push tick.
    PlaybackSessionSnapshot snapshot;
    for (int i = 0; i < 12; ++i) {
        snapshot.queueIds.push_back("song" + std::to_string(i));
    }
    snapshot.isPlaying = true;
    snapshot.positionMs = 30000;
    a.coordinator->snapshotProvider = [&snapshot] {
        return std::optional<PlaybackSessionSnapshot>(snapshot);
    };
    int remotePauses = 0;
    a.coordinator->onRemotePause = [&] {
        ++remotePauses;
        snapshot.isPlaying = false;
    };
    b.coordinator->songsById = [](const std::vector<std::string>& ids) {
        SongsById songs;
        for (const auto& id : ids) {
            Track track{};
            track.id = id;
            track.title = "Title " + id;
            songs.emplace(id, track);
        }
        return songs;
    };
    b.coordinator->onResumeSession = [](const ResumePlan&, const PlaybackSessionDto&) {};

    a.coordinator->start();
    b.coordinator->start();
    if (!pumpUntil([&] { return a.coordinator->isConnected() && b.coordinator->isConnected(); })) {
        std::fprintf(stderr, "the coordinators did not connect\n");
        return 1;
    }
    const auto shows = [&] {
        const auto& offer = b.coordinator->pendingOffer();
        return offer && offer->session.index == snapshot.index &&
               offer->session.isPlaying == snapshot.isPlaying;
    };
    if (!pumpUntil(shows)) {
        std::fprintf(stderr, "no first offer\n");
        return 1;
    }

    std::vector<double> toOffer;
    for (int change = 0; change < 20; ++change) {
        switch (change % 3) {
        case 0:
            snapshot.isPlaying = false;
            break;
        case 1:
            snapshot.isPlaying = true;
            break;
        default:
            snapshot.index = (snapshot.index + 1) % static_cast<int64_t>(snapshot.queueIds.size());
            break;
        }
        QElapsedTimer timer;
        timer.start();
        if (!pumpUntil(shows, 30000)) {
            std::fprintf(stderr, "change %d never reached B\n", change);
            return 1;
        }
        toOffer.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
        // Changes come at a person's pace, not all within one push tick.
        pumpUntil([] { return false; }, 300);
    }
    report("A's change -> B's pending offer", toOffer);

    std::vector<double> toPause;
    for (int handoff = 0; handoff < 20; ++handoff) {
        // A new queue is a new session, which B has not handled yet.
        snapshot.queueIds.push_back("extra" + std::to_string(handoff));
        snapshot.isPlaying = true;
        if (!pumpUntil([&] { return shows() && b.coordinator->pendingOffer()->session.queue &&
                                    b.coordinator->pendingOffer()->session.queue->size() ==
                                        snapshot.queueIds.size(); },
                       30000)) {
            std::fprintf(stderr, "hand-off %d: no offer\n", handoff);
            return 1;
        }
        const int before = remotePauses;
        QElapsedTimer timer;
        timer.start();
        await(b.coordinator->acceptOffer());
        if (!pumpUntil([&] { return remotePauses > before; }, 30000)) {
            std::fprintf(stderr, "hand-off %d: A never paused\n", handoff);
            return 1;
        }
        toPause.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    report("B's accept -> A's remote pause", toPause);
    return 0;
}

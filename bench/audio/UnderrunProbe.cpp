// underrun_probe [--skips N] [--latency-ms MS] FILE...: the player on the desktop output, as
// the app plays, for bench/audio/underrun-under-load. --latency-ms overrides the output's
// buffer, to compare sizes.
//   Without --skips: plays FILE... once as a queue (gapless where the formats allow), then
//   prints the output's underflow count and the stream latency it reported while playing.
//   With --skips N: plays the queue with repeat all and skips N times, 2 s apart; prints the
//   time from each `next` to the first frame of the new track reaching the listener (when
//   more of it has been rendered than the stream's reported latency holds).
#include "audio/AudioEngine.h"
#include "audio/PlayerDecks.h"
#include "audio/PlayerNode.h"
#include "audio/PulseOutput.h"
#include "library/RandomSource.h"
#include "library/Track.h"
#include "playback/LoopClock.h"
#include "playback/Player.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

using namespace vorrata;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int skips = 0;
    int latencyMs = 0;
    std::vector<Track> tracks;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--skips" && i + 1 < argc) {
            skips = std::stoi(argv[++i]);
        } else if (arg == "--latency-ms" && i + 1 < argc) {
            latencyMs = std::stoi(argv[++i]);
        } else {
            Track track{};
            track.id = std::to_string(tracks.size());
            track.title = arg;
            track.durationMs = 0;
            track.filePath = arg;
            tracks.push_back(track);
        }
    }
    if (tracks.empty()) {
        std::fprintf(stderr, "usage: underrun_probe [--skips N] [--latency-ms MS] FILE...\n");
        return 2;
    }

    SystemLoopClock clock;
    auto* output = latencyMs > 0 ? new PulseOutput(latencyMs) : new PulseOutput();
    Player player(std::unique_ptr<AudioOutput>(output), clock);

    double latencySum = 0;
    double latencyMax = 0;
    int latencySamples = 0;
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        if (player.isPlaying()) {
            const double latency = output->latencySeconds();
            latencySum += latency;
            latencyMax = std::max(latencyMax, latency);
            ++latencySamples;
        }
    });
    sampler.start(50);

    int skipsDone = 0;
    int expectIndex = -1;
    Clock::time_point skippedAt;
    std::vector<double> nextToSound;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (player.currentIndex() != expectIndex) {
            return;
        }
        // Heard once the new track has been rendered further than the output holds: the
        // latency the server reports is that of the last frame written.
        PlayerNode& node = player.decks().activePlayer();
        const auto rendered = node.lastRenderTime();
        const auto at = rendered ? node.playerTimeForNodeTime(*rendered) : std::nullopt;
        const double rate = player.engine().sampleRate();
        if (!at || static_cast<double>(*at) / rate < output->latencySeconds()) {
            return;
        }
        const double ms =
            std::chrono::duration<double, std::milli>(Clock::now() - skippedAt).count();
        nextToSound.push_back(ms);
        std::printf("next-to-sound-ms %.1f\n", ms);
        std::fflush(stdout);
        poll.stop();
    });
    QTimer skipper;
    QObject::connect(&skipper, &QTimer::timeout, [&] {
        if (skipsDone == skips) {
            app.quit();
            return;
        }
        ++skipsDone;
        expectIndex = (player.currentIndex() + 1) % static_cast<int>(tracks.size());
        skippedAt = Clock::now();
        player.next();
        poll.start(1);
    });

    if (skips > 0) {
        player.cycleRepeat(); // off -> all
        skipper.start(2000);
    } else {
        QObject::connect(&player, &Player::isStoppedChanged, [&] {
            if (player.isStopped()) {
                app.quit();
            }
        });
    }
    player.play(tracks, 0, false, std::nullopt);
    app.exec();

    std::printf("underflows %lld\n", static_cast<long long>(output->underflows()));
    std::printf("latency-ms mean %.1f max %.1f\n",
                latencySamples ? 1000.0 * latencySum / latencySamples : 0.0, 1000.0 * latencyMax);
    if (!nextToSound.empty()) {
        std::sort(nextToSound.begin(), nextToSound.end());
        std::printf("next-to-sound-ms median %.1f max %.1f\n", nextToSound[nextToSound.size() / 2],
                    nextToSound.back());
    }
    return 0;
}

// ui_preview_sound [ROUNDS]: click to sound of a wishlist preview on the real sound server. A
// local server hands out a 30 s AAC clip at once; each round toggles a preview as the artwork's
// click does and times, from the click, the clip's fetch, the moment the clip player starts
// (fetched, opened, first frames handed to the output) and the first audible samples that
// parec records from the sink's monitor ($PULSE_SINK, else the default sink). Needs ffmpeg,
// parec and a PulseAudio server (source "$(scripts/services env)" first). Not a Google
// Benchmark: each round waits on the sound server, and the figure is the spread of rounds.
#include "audio/PulseOutput.h"
#include "fakes/FakeHttpServer.h"
#include "net/HttpRequest.h"
#include "net/OnlineServices.h"
#include "net/QtHttpTransport.h"
#include "ui/wishlist/PreviewPlayer.h"
#include "ui/wishlist/SongPreview.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

using vorrata::PreviewPlayer;
using vorrata::SongPreview;

constexpr int kWaitMs = 20000;
constexpr int kAudible = 1000; // of 32767: far above the idle sink's silence

// Runs the loop until `done` holds or the bound passes.
template <class Done> bool spinUntil(Done done, int boundMs = kWaitMs) {
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > boundMs) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return true;
}

// The sink's monitor as parec reads it, noting when the first loud sample arrived.
class Monitor {
public:
    explicit Monitor(const QString& source) {
        QObject::connect(&mParec, &QProcess::readyReadStandardOutput, [this] { take(); });
        mParec.start(QStringLiteral("parec"),
                     {QStringLiteral("-d"), source, QStringLiteral("--raw"),
                      QStringLiteral("--format=s16le"), QStringLiteral("--rate=48000"),
                      QStringLiteral("--channels=1"), QStringLiteral("--latency-msec=2")});
    }
    ~Monitor() {
        mParec.kill();
        mParec.waitForFinished(kWaitMs);
    }
    [[nodiscard]] bool running() {
        return spinUntil([this] { return mBytes > 0; }) && mParec.state() == QProcess::Running;
    }
    void arm(const QElapsedTimer& clock) {
        mClock = &clock;
        mHeardAt.reset();
    }
    [[nodiscard]] std::optional<int64_t> heardAt() const { return mHeardAt; }
    // Waits for a spell of silence (the last round's tail gone).
    [[nodiscard]] bool quiet() {
        mLoudInSpell = false;
        QElapsedTimer spell;
        spell.start();
        return spinUntil([&] {
            if (mLoudInSpell) {
                mLoudInSpell = false;
                spell.restart();
            }
            return spell.elapsed() > 300;
        });
    }

private:
    void take() {
        const QByteArray data = mParec.readAllStandardOutput();
        mBytes += data.size();
        mCarry += data;
        const qsizetype whole = mCarry.size() / 2 * 2;
        for (qsizetype i = 0; i < whole; i += 2) {
            int16_t sample = 0;
            std::memcpy(&sample, mCarry.constData() + i, 2);
            if (std::abs(int(sample)) > kAudible) {
                mLoudInSpell = true;
                if (mClock != nullptr && !mHeardAt) {
                    mHeardAt = mClock->elapsed();
                }
            }
        }
        mCarry.remove(0, whole);
    }

    QProcess mParec;
    QByteArray mCarry;
    int64_t mBytes = 0;
    const QElapsedTimer* mClock = nullptr;
    std::optional<int64_t> mHeardAt;
    bool mLoudInSpell = false;
};

QCoro::Task<std::optional<QUrl>> given(QUrl url) {
    co_return url;
}

QCoro::Task<> fetchOnce(vorrata::HttpTransport& transport, QUrl url, bool* done) {
    vorrata::HttpRequest request;
    request.url = std::move(url);
    request.maxBodyBytes = PreviewPlayer::kMaxClipBytes;
    auto sending = transport.send(std::move(request), {});
    (void)co_await std::move(sending);
    *done = true;
}

struct Round {
    double fetch;
    double started;
    double heard;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
    QTemporaryDir folder;
    const QString clipPath = folder.filePath(QStringLiteral("clip.m4a"));
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-f"),
                  QStringLiteral("lavfi"), QStringLiteral("-i"),
                  QStringLiteral("sine=frequency=880:sample_rate=44100:duration=30"),
                  QStringLiteral("-af"), QStringLiteral("volume=0.5"), QStringLiteral("-c:a"),
                  QStringLiteral("aac"), QStringLiteral("-b:a"), QStringLiteral("256k"), clipPath});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitCode() != 0) {
        std::fprintf(stderr, "ui_preview_sound: ffmpeg could not make the clip\n");
        return 1;
    }
    QFile clipFile(clipPath);
    if (!clipFile.open(QIODevice::ReadOnly)) {
        return 1;
    }
    const QByteArray clip = clipFile.readAll();

    vorrata::test::FakeHttpServer server;
    server.setHandler([clip](const vorrata::test::FakeRequest&) {
        vorrata::test::FakeReply reply;
        reply.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("audio/mp4")));
        reply.body = clip;
        return reply;
    });
    const QUrl url(server.url().toString() + QStringLiteral("/clip.m4a"));
    vorrata::OnlineServices services = vorrata::OnlineServices::defaults();
    services.allowLoopbackHttp = true;
    vorrata::QtHttpTransport transport(services);

    const QString sink = qEnvironmentVariable("PULSE_SINK");
    Monitor monitor(sink.isEmpty() ? QStringLiteral("@DEFAULT_MONITOR@")
                                   : sink + QStringLiteral(".monitor"));
    if (!monitor.running()) {
        std::fprintf(stderr, "ui_preview_sound: parec records nothing (is a sound server up?)\n");
        return 1;
    }

    std::vector<Round> results;
    for (int round = 0; round < rounds; ++round) {
        if (!monitor.quiet()) {
            std::fprintf(stderr, "ui_preview_sound: the sink never fell quiet\n");
            return 1;
        }
        QElapsedTimer clock;
        // The fetch alone, on its own, as the first step of the click's way.
        bool fetched = false;
        clock.start();
        auto fetching = fetchOnce(transport, url, &fetched);
        spinUntil([&] { return fetched; });
        const double fetch = double(clock.nsecsElapsed()) / 1e6;

        std::optional<double> started;
        SongPreview preview([&](QUrl address, float volume) {
            auto player = std::make_unique<PreviewPlayer>(
                transport, true, std::move(address), volume,
                [] { return std::make_unique<vorrata::PulseOutput>(); });
            QObject::connect(player.get(), &PreviewPlayer::started,
                             [&] { started = double(clock.nsecsElapsed()) / 1e6; });
            return player;
        });
        clock.restart();
        monitor.arm(clock);
        preview.toggle(QStringLiteral("clip"), nullptr, [url] { return given(url); });
        if (!spinUntil([&] { return monitor.heardAt().has_value(); })) {
            std::fprintf(stderr, "ui_preview_sound: round %d made no sound\n", round);
            return 1;
        }
        results.push_back({fetch, started.value_or(-1), double(*monitor.heardAt())});
        preview.stop(false);
        std::printf("round %d: fetch %.1f ms, playing %.1f ms, heard %.0f ms\n", round, fetch,
                    results.back().started, results.back().heard);
    }
    std::vector<double> fetch;
    std::vector<double> started;
    std::vector<double> heard;
    for (const Round& r : results) {
        fetch.push_back(r.fetch);
        started.push_back(r.started);
        heard.push_back(r.heard);
    }
    std::printf("median of %d: fetch %.1f ms, click to playing %.1f ms, click to heard %.0f ms "
                "(max %.0f ms)\n",
                rounds, median(fetch), median(started), median(heard),
                *std::max_element(heard.begin(), heard.end()));
    return 0;
}

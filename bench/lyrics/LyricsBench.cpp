// Lyrics pass and job figures: candidate page reads and a lookup-off pass on a large library,
// the time from prioritize to the service's request, and the pace of lookups against a service
// that answers at once. Run with a QCoreApplication, as the job needs an event loop.
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryReader.h"
#include "database/DeviceStore.h"
#include "database/LibraryDatabase.h"
#include "database/LyricsReadStore.h"
#include "database/LyricsResultStore.h"
#include "library/RandomSource.h"
#include "lyrics/LyricsJob.h"
#include "lyrics/LyricsPass.h"

#include "fakes/FakeHttpServer.h"

#include <QCoreApplication>
#include <QTest>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kLargeSongs = 50000;
constexpr int64_t kNow = 1700000000;

class BenchLibrary {
public:
    // `songs` songs "s00000" ..., 500 albums and 200 artists; with `withLyricsTag` every song
    // carries plain words in its tag. A phone syncs some albums, artists and songs.
    BenchLibrary(int songs, bool withLyricsTag) {
        std::string pattern = "/tmp/vorrata-lyrics-bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        mFolder = pattern;
        mPath = (mFolder / "vorrata.db").string();
        DatabaseOwner owner(mPath);
        LibraryDatabase& database = owner.database();
        database.write([&](WriteTransaction& tx) {
            auto insert = tx.prepare(
                "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId,"
                " durationMs, filePath, dateAdded, lastModified, isFavorite, fileSize, lyrics)"
                " VALUES (?, ?, ?, ?, ?, ?, ?, ?, 0, 0, 0, 1000, ?)");
            for (int i = 0; i < songs; ++i) {
                insert.reset();
                const std::string id = songId(i);
                insert.bindAll(
                    id, "Title " + id, "Artist " + std::to_string(i % 200),
                    "Album " + std::to_string(i % 500), "al" + std::to_string(i % 500),
                    "ar" + std::to_string(i % 200), 180000 + i % 60000, "/music/" + id + ".mp3",
                    withLyricsTag ? std::optional<std::string>("words " + id) : std::nullopt);
                insert.run();
            }
        });
        DeviceStore devices(database);
        devices.registerDevice("phone", "Phone", kNow);
        std::vector<SyncConfigRow> rows;
        for (int i = 0; i < 20; ++i) {
            rows.push_back({"phone", SyncTargetType::Album, "al" + std::to_string(i * 7)});
            rows.push_back({"phone", SyncTargetType::Song, songId(i * 977 % songs)});
        }
        rows.push_back({"phone", SyncTargetType::Artist, "ar5"});
        devices.replaceSyncConfig("phone", rows);
    }
    ~BenchLibrary() { std::filesystem::remove_all(mFolder); }

    static std::string songId(int i) {
        char id[16];
        std::snprintf(id, sizeof id, "s%05d", i);
        return id;
    }
    [[nodiscard]] const std::string& path() const { return mPath; }

private:
    std::filesystem::path mFolder;
    std::string mPath;
};

BenchLibrary& largeLibrary() {
    static BenchLibrary library(kLargeSongs, false);
    return library;
}

// A candidate page as a pass reads it with `handled` songs already settled in the run: the
// page after the one that ended with the last of them.
void BM_CandidatePage(benchmark::State& state) {
    DesktopLibraryReader reader(DesktopLibraryReader::unowned, largeLibrary().path());
    const int64_t handled = state.range(0);
    std::optional<LyricsCandidatePlace> after;
    if (handled > 0) {
        after = LyricsReadStore(reader).lyricsCandidates(kNow, handled, true, true, {}).end;
    }
    for (auto _ : state) {
        auto page = LyricsReadStore(reader).lyricsCandidates(kNow, LyricsPass::kPageSize, true,
                                                             true, after);
        benchmark::DoNotOptimize(page);
    }
}
BENCHMARK(BM_CandidatePage)->Arg(0)->Arg(25000)->Unit(benchmark::kMillisecond);

// A pass with lookups off. Over songs whose tags hold plain words (words 1) every song is one
// candidate read, one check and one checked write. Over songs with nothing of their own
// (words 0), as most of a library is at each start, nothing is written and every song stays a
// candidate, which the pages must step past.
void BM_LookupOffPass(benchmark::State& state) {
    const int songs = static_cast<int>(state.range(0));
    const bool words = state.range(1) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        BenchLibrary library(songs, words);
        DatabaseOwner owner(library.path());
        LibraryDatabase& database = owner.database();
        LyricsResultStore results(database);
        DesktopLibraryReader reader(DesktopLibraryReader::unowned, library.path());
        LyricsReadStore candidates(reader);
        auto random = makeSeededRandom(1);
        LyricsPriorityQueue queue;
        LyricsPass pass({
            .results = results,
            .reader = candidates,
            .readSidecar = [](const std::string&) { return std::optional<std::string>(); },
            .lookup = {},
            .requestGap = 350ms,
            .sleep = [](std::chrono::nanoseconds, std::stop_token) -> QCoro::Task<void> {
                co_return;
            },
            .now = [] { return kNow; },
            .random = *random,
        });
        state.ResumeTiming();
        const auto ending = QCoro::waitFor(pass.run(queue, {}, {}));
        benchmark::DoNotOptimize(ending);
    }
    state.SetItemsProcessed(state.iterations() * songs);
}
BENCHMARK(BM_LookupOffPass)
    ->ArgNames({"songs", "words"})
    ->Args({10000, 1})
    ->Args({10000, 0})
    ->Args({50000, 0})
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

LyricsJobEnvironment jobEnvironment(const std::string& path, const test::FakeHttpServer& fake) {
    LyricsJobEnvironment environment;
    environment.openDatabase = [path] {
        auto owner = std::make_shared<DatabaseOwner>(path);
        return std::shared_ptr<LibraryDatabase>(owner, &owner->database());
    };
    environment.openReader = [path] {
        return std::make_unique<DesktopLibraryReader>(DesktopLibraryReader::unowned, path);
    };
    environment.services.allowLoopbackHttp = true;
    environment.services.lrclibBase = fake.url();
    environment.readSidecar = [](const std::string&) { return std::optional<std::string>(); };
    return environment;
}

void waitIdle(LyricsJob& job) {
    while (job.isRunning()) {
        QTest::qWait(5);
    }
}

// From prioritize on an idle job to the service receiving that song's request.
void BM_TimeToLyrics(benchmark::State& state) {
    test::FakeHttpServer fake;
    fake.setHandler(
        [](const test::FakeRequest&) { return test::FakeReply::json(R"({"code":404})", 404); });
    LyricsJob job(jobEnvironment(largeLibrary().path(), fake));
    int next = 31337;
    for (auto _ : state) {
        const std::string id = BenchLibrary::songId(next);
        next = (next + 7919) % kLargeSongs;
        const QByteArray wanted = "track_name=Title%20" + QByteArray::fromStdString(id) + "&";
        const size_t before = fake.requests().size();
        const auto start = Clock::now();
        job.prioritize({id});
        bool seen = false;
        while (!seen && Clock::now() - start < 10s) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            const auto requests = fake.requests();
            for (size_t i = before; i < requests.size() && !seen; ++i) {
                seen = requests[i].target.contains(wanted);
            }
        }
        const auto elapsed = Clock::now() - start;
        state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
        if (!seen) {
            state.SkipWithError("the request never came");
            break;
        }
        job.cancel();
        QTest::qWait(50);
    }
}
BENCHMARK(BM_TimeToLyrics)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

// 100 songs looked up against a service that answers at once: half found by the first request,
// half after a miss and a search. The pace comes from the 350 ms gap alone.
void BM_LookupPace(benchmark::State& state) {
    constexpr int kSongs = 100;
    test::FakeHttpServer fake;
    // The fake calls a copy of its handler, so the count lives outside it; only the fake's
    // thread touches it.
    auto gets = std::make_shared<int>(0);
    fake.setHandler([gets](const test::FakeRequest& request) {
        if (request.target.startsWith("/api/get") && ++*gets % 2 == 0) {
            return test::FakeReply::json(
                R"({"id":1,"trackName":"x","artistName":"y","duration":1,"instrumental":false,)"
                R"("syncedLyrics":"[00:01.00]la"})");
        }
        if (request.target.startsWith("/api/search")) {
            return test::FakeReply::json("[]");
        }
        return test::FakeReply::json(R"({"code":404})", 404);
    });
    for (auto _ : state) {
        BenchLibrary library(kSongs, false);
        LyricsJob job(jobEnvironment(library.path(), fake));
        const size_t before = fake.requests().size();
        const auto start = Clock::now();
        job.start();
        QTest::qWait(1);
        waitIdle(job);
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        const double requests = static_cast<double>(fake.requests().size() - before);
        state.counters["songs_per_s"] = job.done() / seconds;
        state.counters["requests_per_s"] = requests / seconds;
        state.counters["requests"] = requests;
        state.counters["songs"] = static_cast<double>(job.done());
    }
}
BENCHMARK(BM_LookupPace)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vorrata

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

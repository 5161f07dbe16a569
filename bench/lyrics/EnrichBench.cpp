// Library enricher figures: its own work per item over 800 artists and 2,500 albums without
// pictures when the lookups answer at once, the same through the HTTP transport against the
// local catalogue fake, and the pace of searches under the default intervals. Runs under the
// QCoreApplication of bench_lyrics' main.
#include "database/DesktopLibraryWriter.h"
#include "lyrics/LibraryEnricher.h"
#include "lyrics/TimerSleep.h"
#include "net/QtHttpTransport.h"

#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"

#include <QBuffer>
#include <QImage>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using Clock = std::chrono::steady_clock;

// Both loopback and own-work runs build this library and report kArtists + kAlbums = 3,300 items,
// so their per-item figures can be compared.
constexpr int kArtists = 800;
constexpr int kAlbums = 2500;

// Gives a 32-character id when kind has two letters: the prefix, then n in hex padded with zeros
// to 30 digits. hexId("ar", 255) is "ar", 28 zeros and "ff". The same kind and n give the same id,
// which is how the song rows below refer to their album and artist.
std::string hexId(const char* kind, int n) {
    char id[40];
    std::snprintf(id, sizeof id, "%s%030x", kind, n);
    return id;
}

// Linux gives ru_maxrss in KiB, so 204800 becomes 200 MiB. It is the highest value since the
// process started and never falls, so library set-up and benchmarks run earlier in the same
// process count too.
double peakRssMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

QByteArray photo(int side, const char* format) {
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // The blue channel repeats less simply than the other two: at x = 100, y = 10 the
            // pixel is red 100, green 10, blue 1000 % 256 = 232.
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format, 85);
    return bytes;
}

// A home folder with a library of `artists` artists and `albums` albums (one song each), none
// with a picture; HOME points at it while it lives.
class EnrichLibrary {
public:
    EnrichLibrary(int artists, int albums) {
        std::string pattern = "/tmp/vorrata-enrich-bench.XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::abort();
        }
        // mkdtemp has replaced the X's in place, so pattern now holds the real folder name.
        mHome = pattern;
        // Must be read before HOME is overwritten; the destructor puts this value back.
        mOldHome = std::getenv("HOME") != nullptr ? std::getenv("HOME") : "";
        ::setenv("HOME", mHome.c_str(), 1);
        mWriter = std::make_unique<DesktopLibraryWriter>((mHome / ".vorrata/vorrata.db").string());
        // Every row goes in through this one write call, so the library is filled as a single
        // transaction.
        mWriter->write([&](WriteTransaction& tx) {
            auto artist = tx.prepare("INSERT INTO artists (id, name) VALUES (?, ?)");
            for (int i = 0; i < artists; ++i) {
                artist.reset();
                artist.bindAll(hexId("ar", i), "Artist " + std::to_string(i));
                artist.run();
            }
            auto album = tx.prepare("INSERT INTO albums (id, name, artistName) VALUES (?, ?, ?)");
            auto song =
                tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId, artistId,"
                           " durationMs, filePath, dateAdded, lastModified, isFavorite, fileSize)"
                           " VALUES (?, ?, ?, ?, ?, ?, 180000, ?, 0, 0, 0, 1000)");
            for (int i = 0; i < albums; ++i) {
                // Albums go round the artists in turn. With 2,500 albums and 800 artists, artists
                // 0 to 99 get four albums and the others three; with 12 albums and 40 artists,
                // artists 12 to 39 have no album or song. artists must not be 0 when there are
                // albums.
                const std::string artistName = "Artist " + std::to_string(i % artists);
                album.reset();
                album.bindAll(hexId("al", i), "Album " + std::to_string(i), artistName);
                album.run();
                song.reset();
                // The names and ids are built with the same expressions as in the artist and album
                // rows; a change to one must be made in the others, or the songs no longer match
                // them.
                song.bindAll("s" + std::to_string(i), "Song", artistName,
                             "Album " + std::to_string(i), hexId("al", i), hexId("ar", i % artists),
                             "/music/" + std::to_string(i) + ".mp3");
                song.run();
            }
        });
    }
    ~EnrichLibrary() {
        // The writer goes first, so the database is closed before its folder is deleted.
        mWriter.reset();
        std::filesystem::remove_all(mHome);
        ::setenv("HOME", mOldHome.c_str(), 1);
    }
    DesktopLibraryWriter& writer() { return *mWriter; }
    // Only builds the path; nothing is created here.
    std::filesystem::path folder(const char* name) const { return mHome / ".vorrata" / name; }

private:
    std::filesystem::path mHome;
    std::string mOldHome;
    std::unique_ptr<DesktopLibraryWriter> mWriter;
};

// Called once per iteration, with seconds above 0 as it is a divisor. 3,300 items in 6.6 s give
// 500 items per second and 2 ms per item.
void report(benchmark::State& state, int items, double seconds) {
    state.SetIterationTime(seconds);
    state.counters["items"] = items;
    state.counters["items_per_s"] = items / seconds;
    state.counters["ms_per_item"] = seconds * 1000.0 / items;
    state.counters["peak_rss_MiB"] = peakRssMiB();
}

// The enricher's own work: the lookups hand back a 1000 px JPEG photo and a 600 px JPEG cover at
// once, so what is timed is the reads, the image checks, the file writes and the row updates.
void BM_EnrichOwnWork(benchmark::State& state) {
    // Encoded once, outside the timed part. The lookups below hold both images by reference, so
    // they must outlive the enricher.
    const QByteArray artistPhoto = photo(1000, "JPEG");
    const QByteArray cover = photo(600, "JPEG");
    for (auto _ : state) {
        EnrichLibrary library(kArtists, kAlbums);
        LibraryEnricher enricher(
            library.writer(), library.folder("artist-images"), library.folder("art"),
            [](std::string name, std::stop_token) -> QCoro::Task<std::optional<std::string>> {
                // Just text to hand on: the photo lookup below ignores its argument, so no address
                // is opened.
                co_return "https://photos.example/" + name;
            },
            [&artistPhoto](std::string, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
                co_return artistPhoto;
            },
            [&cover](std::string, std::string, std::stop_token)
                -> QCoro::Task<std::optional<QByteArray>> { co_return cover; });
        // Filling the library and building the enricher are done by now, and its removal comes
        // after report, so neither is in the figure.
        const auto start = Clock::now();
        QCoro::waitFor(enricher.run(nullptr, {}));
        report(state, kArtists + kAlbums,
               std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_EnrichOwnWork)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The enricher of the library refresh with pacing off, against the catalogue fake on loopback.
void BM_EnrichOverLoopback(benchmark::State& state) {
    test::FakeHttpServer fake;
    fake.setHandler(test::artworkHandler());
    OnlineServices services;
    services.albumSearchBase = fake.url();
    services.artistSearchBase = fake.url();
    services.allowLoopbackHttp = true;
    services.albumSearchInterval = std::chrono::milliseconds(0);
    services.artistSearchInterval = std::chrono::milliseconds(0);
    for (auto _ : state) {
        EnrichLibrary library(kArtists, kAlbums);
        // A new transport for each iteration, so requestsSent counts that iteration alone. It is
        // declared before the enricher that uses it and so is destroyed after it.
        QtHttpTransport transport(services);
        auto enricher = LibraryEnricher::online(library.writer(), transport, services, timerSleep);
        const auto start = Clock::now();
        QCoro::waitFor(enricher.run(nullptr, {}));
        report(state, kArtists + kAlbums,
               std::chrono::duration<double>(Clock::now() - start).count());
        state.counters["requests"] = static_cast<double>(transport.requestsSent());
    }
}
BENCHMARK(BM_EnrichOverLoopback)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

// The default intervals against the fake: 40 artists and 12 albums (about 40 s). The fake stamps
// each search as it arrives; the figures are the busiest 5 s of artist searches and 60 s of
// album searches, and the shortest gaps.
void BM_EnrichPace(benchmark::State& state) {
    test::FakeHttpServer fake;
    // Each entry is true for an artist search and false for an album search, with its arrival
    // time. Shared pointers let the handler and this function use the same list.
    auto stamps = std::make_shared<std::vector<std::pair<bool, Clock::time_point>>>();
    auto mutex = std::make_shared<std::mutex>();
    fake.setHandler(
        [stamps, mutex, handler = test::artworkHandler()](const test::FakeRequest& request) {
            const QByteArray path = test::targetPath(request.target);
            if (path == "/search" || path == "/search/artist") {
                std::lock_guard lock(*mutex);
                // The time is taken under the lock, so the list stays in time order, which the
                // search in busiest relies on.
                stamps->emplace_back(path == "/search/artist", Clock::now());
            }
            return handler(request);
        });
    OnlineServices services;
    services.albumSearchBase = fake.url();
    services.artistSearchBase = fake.url();
    services.allowLoopbackHttp = true;
    for (auto _ : state) {
        EnrichLibrary library(40, 12);
        QtHttpTransport transport(services);
        auto enricher = LibraryEnricher::online(library.writer(), transport, services, timerSleep);
        const auto start = Clock::now();
        QCoro::waitFor(enricher.run(nullptr, {}));
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    // The fake is still alive and its handler writes to this list, so the lock is held while the
    // figures are worked out.
    std::lock_guard lock(*mutex);
    // Returns the largest count of searches in any window that starts at a search, and the
    // shortest gap in ms. With fewer than two searches the gap stays at 1e9.
    auto busiest = [&](bool artist, std::chrono::milliseconds window) {
        std::vector<Clock::time_point> times;
        for (const auto& [isArtist, at] : *stamps) {
            if (isArtist == artist) {
                times.push_back(at);
            }
        }
        size_t most = 0;
        double shortestGap = 1e9;
        for (size_t i = 0; i < times.size(); ++i) {
            // Taking off 1 ns leaves out a search exactly one window later. With searches at 0, 1,
            // 2, 3, 4 and 5 s and a 5 s window, the first window holds five, not six.
            const auto end = std::upper_bound(times.begin(), times.end(),
                                              times[i] + window - std::chrono::nanoseconds(1));
            most =
                std::max(most, static_cast<size_t>(end - (times.begin() + static_cast<long>(i))));
            if (i > 0) {
                shortestGap = std::min(
                    shortestGap,
                    std::chrono::duration<double, std::milli>(times[i] - times[i - 1]).count());
            }
        }
        return std::pair{static_cast<double>(most), shortestGap};
    };
    const auto [artistMost, artistGap] = busiest(true, std::chrono::seconds(5));
    // If all album searches fall within 60 s, this is simply their total.
    const auto [albumMost, albumGap] = busiest(false, std::chrono::seconds(60));
    state.counters["artist_searches_per_5s"] = artistMost;
    state.counters["artist_gap_min_ms"] = artistGap;
    state.counters["album_searches_per_min"] = albumMost;
    state.counters["album_gap_min_ms"] = albumGap;
}
BENCHMARK(BM_EnrichPace)->UseManualTime()->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
} // namespace vorrata

// The songs screen on a 50,000-song library (index build, a filter keystroke, a header tap)
// and the generated playlist covers. Songs and art are made in memory at setup.
#include "ui/browse/SongListController.h"
#include "ui/browse/SongListRules.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/PlaylistCoverRenderer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace vorrata;

constexpr int kSongs = 50'000;

QGuiApplication& app() {
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* made = [] {
        ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
        auto* created = new QGuiApplication(argc, argv);
        FontRegistry::registerAll();
        return created;
    }();
    return *made;
}

// Titles of two or three words from a small vocabulary with accents, digits and a few
// titles without letters, as a real library has them.
std::vector<Track> largeTrackList() {
    static const char* words[] = {"night",  "Drive", "été",   "Blue",   "café",  "Ölwechsel",
                                  "love",   "song",  "4",     "río",    "Zebra", "(live)",
                                  "Mañana", "dawn",  "ghost", "Échelle"};
    std::mt19937 random(20261216);
    std::vector<Track> tracks;
    tracks.reserve(kSongs);
    for (int i = 0; i < kSongs; ++i) {
        Track track{};
        track.id = "song" + std::to_string(i);
        const int count = 2 + static_cast<int>(random() % 2);
        for (int w = 0; w < count; ++w) {
            track.title += (w ? " " : "") + std::string(words[random() % 16]);
        }
        if (i % 500 == 0) {
            track.title = std::to_string(i);
        }
        track.artistName = "Artist " + std::to_string(random() % 800);
        track.albumName = "Album " + std::to_string(random() % 2500);
        track.albumId = "album" + std::to_string(random() % 2500);
        track.durationMs = 90'000 + static_cast<int64_t>(random() % 400'000);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

long peakResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

// The sort keys and the search index of every song after a reload, built off the GUI thread
// as the list builds them.
void BM_SongsSortKeyBuild(benchmark::State& state) {
    const auto tracks = std::make_shared<const std::vector<Track>>(largeTrackList());
    const SongListController::ScopeBuilder search = SongListController::songSearch();
    const long before = peakResidentKiB();
    for (auto _ : state) {
        benchmark::DoNotOptimize(SongSortKeys::build(*tracks));
        benchmark::DoNotOptimize(search(tracks));
    }
    state.counters["peak_rss_growth_KiB"] = static_cast<double>(peakResidentKiB() - before);
}
BENCHMARK(BM_SongsSortKeyBuild)->Unit(benchmark::kMillisecond);

struct ReadyList {
    std::unique_ptr<SongListController> list;
};

ReadyList readyList() {
    app();
    ReadyList ready;
    SongListController::Hooks hooks;
    hooks.buildScope = SongListController::songSearch();
    ready.list = std::make_unique<SongListController>(std::move(hooks), true);
    ready.list->setTracks(largeTrackList());
    QElapsedTimer waited;
    waited.start();
    while (!ready.list->indexReady() && waited.elapsed() < 30000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return ready;
}

// One keystroke in the search: the filter and the new display order, on the GUI thread.
void BM_SongsFilterKeystroke(benchmark::State& state) {
    ReadyList ready = readyList();
    const std::string texts[] = {"caf", "cafe", "café", "caf"};
    size_t next = 0;
    for (auto _ : state) {
        ready.list->setSearch(texts[next++ % 4]);
        benchmark::DoNotOptimize(ready.list->displayed().size());
    }
}
BENCHMARK(BM_SongsFilterKeystroke)->Unit(benchmark::kMillisecond);

// A header tap on the whole library: the sort (or its reversal) and the new display order.
void BM_SongsHeaderTap(benchmark::State& state) {
    ReadyList ready = readyList();
    const SongSort columns[] = {SongSort::Title, SongSort::Artist, SongSort::Duration,
                                SongSort::Album};
    size_t next = 0;
    for (auto _ : state) {
        ready.list->tapSortHeader(columns[(next++ / 2) % 4]);
        benchmark::DoNotOptimize(ready.list->displayed().size());
    }
}
BENCHMARK(BM_SongsHeaderTap)->Unit(benchmark::kMillisecond);

// A pile of 16 sleeves with its title, art already decoded (the shared cache's case).
void BM_CoverPile16(benchmark::State& state) {
    app();
    const double side = static_cast<double>(state.range(0));
    const double scale = static_cast<double>(state.range(1));
    Playlist playlist{};
    playlist.id = "bench-playlist";
    playlist.name = "Late Night Drive";
    playlist.titleStyle = CoverTitleStyle::standard();
    std::map<std::string, QImage> arts;
    for (int i = 0; i < 16; ++i) {
        const std::string path = "/art/" + std::to_string(i) + ".jpg";
        playlist.trackArtPaths.push_back(path);
        QImage art(256, 256, QImage::Format_RGB32);
        art.fill(QColor::fromHsv(i * 22, 200, 200));
        arts[path] = art;
    }
    const auto images = [&](const std::string& path, int64_t) { return arts[path]; };
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlaylistCover::render(playlist, side, scale, images));
    }
}
// The painter hands large fills to helper threads; their time counts, as on one core.
BENCHMARK(BM_CoverPile16)
    ->Args({200, 2})
    ->Args({150, 1})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

// The album and artist screens on a 50,000-song library with varied Unicode names: the GUI
// thread's share of a reload on the albums and artists grids (snapshot, stored scope, reset)
// and the scope builds off it; one filter keystroke on either grid; an album page from its
// model's creation to rows in its track model (20 and 200 songs) and an artist page on 40
// albums, with the longest GUI-thread stall of a 1 ms probe timer meanwhile.

#include "ui/albums/AlbumDetailModel.h"
#include "ui/albums/ArtistDetailModel.h"
#include "ui/albums/GridScreenModel.h"

#include "UiBenchSupport.h"
#include "media/AudioTagWriting.h"
#include "ui/library/LibraryModel.h"
#include "ui/library/Trash.h"

#include "../database/LargeLibrary.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <memory>
#include <string>

namespace vorrata {
namespace {

using bench::await;
using bench::StallProbe;

QCoreApplication& application() {
    return bench::coreApplication();
}

constexpr int kBigAlbumSongs = 200;
constexpr int kWideArtistAlbums = 40;
constexpr int kWideAlbumSongs = 5;

// Words from several scripts, so folding and matching meet what a real library holds.
constexpr std::array<const char*, 12> kWords{"Café",    "Straße", "Ёлка",    "東京の夜",
                                             "Ελπίδα",  "مرحبا",  "Ñandú",   "Łódź",
                                             "Smörgås", "서울",   "Déjà vu", "Ārdhra"};

std::string unicodeName(const char* kind, int i) {
    return std::string(kWords[static_cast<size_t>(i) % kWords.size()]) + " " + kind + " " +
           std::to_string(i) + " " + kWords[static_cast<size_t>(i / 7) % kWords.size()];
}

void addSongs(WriteTransaction& tx, const std::string& albumId, const std::string& albumName,
              const std::string& artistId, const std::string& artistName, int count, int64_t year) {
    auto album = tx.prepare("INSERT INTO albums (id, name, artistName, trackCount, year)"
                            " VALUES (?, ?, ?, ?, ?)");
    album.bindAll(albumId, albumName, artistName, count, year);
    album.run();
    auto song = tx.prepare("INSERT INTO songs (id, title, artistName, albumName, albumId,"
                           " artistId, trackNumber, discNumber, durationMs, filePath, dateAdded,"
                           " lastModified, isFavorite, year)"
                           " VALUES (?, ?, ?, ?, ?, ?, ?, 1, 200000, ?, 1700000000000, 1, 0, ?)");
    for (int i = 0; i < count; ++i) {
        const std::string id = albumId + "-song" + std::to_string(i);
        song.reset();
        song.bindAll(id, unicodeName("Song", i), artistName, albumName, albumId, artistId, i + 1,
                     "/home/u/Music/" + albumId + "/" + id + ".mp3", year);
        song.run();
    }
}

// The large library with Unicode album and artist names, an album of 200 songs and an
// artist on 40 albums.
void fillBrowseLibrary(WriteTransaction& tx) {
    fillLargeLibrary(tx);
    auto album = tx.prepare("UPDATE albums SET name = ? WHERE id = ?");
    for (int i = 0; i < kLargeAlbums; ++i) {
        album.reset();
        album.bindAll(unicodeName("Album", i), largeAlbumKey(i));
        album.run();
    }
    auto artist = tx.prepare("UPDATE artists SET name = ? WHERE id = ?");
    for (int i = 0; i < kLargeArtists; ++i) {
        artist.reset();
        artist.bindAll(unicodeName("Artist", i), largeArtistKey(i));
        artist.run();
    }
    addSongs(tx, "album-big", "Großes Album", "artist0", "Artist 0", kBigAlbumSongs, 2001);
    tx.exec("INSERT INTO artists (id, name, albumCount, trackCount) VALUES"
            " ('artist-wide', 'Wide Ärtist', 40, 200)");
    for (int k = 0; k < kWideArtistAlbums; ++k) {
        addSongs(tx, "wide" + std::to_string(k), unicodeName("Wide", k), "artist-wide",
                 "Wide Ärtist", kWideAlbumSongs, 1970 + k);
    }
}

const LargeLibrary& largeLibrary() {
    static LargeLibrary instance(fillBrowseLibrary);
    return instance;
}

// Runs the event loop until `done` holds, sleeping while there is nothing to do.
template <class Done> void runUntil(Done done) {
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
}

// The loaded library model, made once.
LibraryModel& libraryModel() {
    static LibraryModel* model = [] {
        application();
        auto* made = new LibraryModel(std::make_shared<DatabaseOwner>(largeLibrary().path()));
        await(made->reload());
        return made;
    }();
    return *model;
}

double threadCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// After a reload: the grid's snapshot, stored scope and resets, in GUI-thread CPU time
// (manual time), and the background build's wall time as a counter.
template <class Grid> void reloadGrid(benchmark::State& state) {
    LibraryModel& library = libraryModel();
    Grid grid;
    grid.setLibrary(&library);
    runUntil([&] { return grid.scopeReady(); });
    double buildMs = 0;
    double builds = 0;
    QElapsedTimer buildClock;
    grid.beforeBuild = [&](uint64_t) { buildClock.start(); };
    for (auto _ : state) {
        bool stored = false;
        const auto connection =
            QObject::connect(&grid, &GridScreenModel::scopeChanged, [&] { stored = true; });
        const double cpu = threadCpuMs();
        emit library.reloadTokenChanged();
        runUntil([&] { return stored; });
        state.SetIterationTime((threadCpuMs() - cpu) / 1e3);
        buildMs += static_cast<double>(buildClock.nsecsElapsed()) / 1e6;
        builds += 1;
        QObject::disconnect(connection);
    }
    state.counters["build_wall_ms"] = buildMs / std::max(1.0, builds);
    state.counters["rows"] = grid.rowCount();
}

void BM_AlbumsGridReload(benchmark::State& state) {
    reloadGrid<AlbumsScreenModel>(state);
}
void BM_ArtistsGridReload(benchmark::State& state) {
    reloadGrid<ArtistsScreenModel>(state);
}
BENCHMARK(BM_AlbumsGridReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ArtistsGridReload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// One keystroke: the filter, the reset and the count, alternating with a blank search so each
// iteration filters afresh. Arg 0: one letter; 1: a longer query.
template <class Grid> void keystroke(benchmark::State& state) {
    Grid grid;
    grid.setLibrary(&libraryModel());
    runUntil([&] { return grid.scopeReady(); });
    const QString query = state.range(0) == 0 ? QStringLiteral("a") : QStringLiteral("café 1");
    int shown = 0;
    for (auto _ : state) {
        grid.setSearch(query);
        shown = grid.count();
        benchmark::DoNotOptimize(grid.countText());
        state.PauseTiming();
        grid.setSearch(QString());
        state.ResumeTiming();
    }
    state.counters["shown"] = shown;
}

void BM_AlbumsGridKeystroke(benchmark::State& state) {
    keystroke<AlbumsScreenModel>(state);
}
void BM_ArtistsGridKeystroke(benchmark::State& state) {
    keystroke<ArtistsScreenModel>(state);
}
BENCHMARK(BM_AlbumsGridKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArtistsGridKeystroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// From the page model's creation to rows in its track model (wall time), with the longest
// GUI-thread stall meanwhile as a counter.
template <class Page, class Open>
void openPage(benchmark::State& state, const Open& open, int expectedRows) {
    LibraryModel& library = libraryModel();
    double longestStall = 0;
    for (auto _ : state) {
        StallProbe probe;
        probe.start();
        const auto began = std::chrono::steady_clock::now();
        Page page;
        page.setLibrary(&library);
        open(page);
        runUntil([&] { return page.list()->count() >= expectedRows; });
        const auto ended = std::chrono::steady_clock::now();
        longestStall = std::max(longestStall, probe.stop());
        state.SetIterationTime(std::chrono::duration<double>(ended - began).count());
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["rows"] = expectedRows;
}

void BM_AlbumPageOpen(benchmark::State& state) {
    const bool big = state.range(0) != 0;
    openPage<AlbumDetailModel>(
        state,
        [big](AlbumDetailModel& page) {
            page.setAlbumId(big ? QStringLiteral("album-big") : QStringLiteral("album7"));
        },
        big ? kBigAlbumSongs : kLargeSongs / kLargeAlbums);
}
BENCHMARK(BM_AlbumPageOpen)
    ->ArgName("songs200")
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_ArtistPageOpen(benchmark::State& state) {
    openPage<ArtistDetailModel>(
        state, [](ArtistDetailModel& page) { page.setArtistId(QStringLiteral("artist-wide")); },
        kWideArtistAlbums * kWideAlbumSongs);
}
BENCHMARK(BM_ArtistPageOpen)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
} // namespace vorrata

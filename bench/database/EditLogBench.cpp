// What the edit log costs per edit: one favourite turned on in a library with thousands of
// favourites and the Favorites playlist on, a batch of mixed edits as a phone uploads them,
// and favourites at the scale a week of catching up brings: fifty relay pages of 200 and one
// phone batch of 2,000, on the 50,000-song library.

#include "database/DesktopLibraryWriter.h"

#include "BenchFolder.h"
#include "LargeLibrary.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int kSongs = 10000;
constexpr int kFavorites = 5000;
constexpr int kPlaylists = 50;

std::string songKey(int i) {
    return "song" + std::to_string(i);
}

struct Library {
    BenchFolder folder;
    DesktopLibraryWriter writer{folder.libraryFile()};

    Library() {
        writer.write([](WriteTransaction& tx) {
            auto song = tx.prepare(
                "INSERT INTO songs (id, title, artistName, albumName, albumId, artistId, "
                "durationMs, filePath, isFavorite, favoritedAt) "
                "VALUES (?, ?, 'Artist', 'Album', 'album', 'artist', 1000, ?, ?, ?)");
            for (int i = 0; i < kSongs; ++i) {
                const bool favorite = i < kFavorites;
                song.reset();
                song.bindAll(songKey(i), "Title " + std::to_string(i), "/music/" + songKey(i),
                             favorite ? 1 : 0,
                             favorite ? std::optional<int64_t>(1'700'000'000'000 + i)
                                      : std::nullopt);
                song.run();
            }
            auto playlist = tx.prepare("INSERT INTO playlists (id, name, isAuto) VALUES (?, ?, 0)");
            for (int i = 0; i < kPlaylists; ++i) {
                playlist.reset();
                playlist.bindAll("p" + std::to_string(i), "Playlist " + std::to_string(i));
                playlist.run();
            }
        });
        writer.syncFavoritesPlaylist();
    }
};

void BM_FavoriteOnWithFiveThousandFavorites(benchmark::State& state) {
    Library library;
    int64_t at = 1'800'000'000'000;
    for (auto _ : state) {
        library.writer.setFavorite(songKey(kFavorites), true, ++at);
        state.PauseTiming();
        library.writer.setFavorite(songKey(kFavorites), false, at);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_FavoriteOnWithFiveThousandFavorites)->Unit(benchmark::kMillisecond)->UseRealTime();

// A thousand edits as a phone sends them: favourites on and off, songs added to and removed
// from playlists, renames, reorders and new playlists.
std::vector<LibraryEdit> mixedBatch(int round) {
    std::vector<LibraryEdit> edits;
    const std::string prefix = "r" + std::to_string(round) + "-";
    for (int i = 0; i < 1000; ++i) {
        LibraryEdit edit;
        edit.id = prefix + std::to_string(i);
        edit.deviceId = "phone";
        edit.at = 1'800'000'000'000 + round * 1000 + i;
        const std::string playlist = "p" + std::to_string(i % kPlaylists);
        const std::string song = songKey((i * 7919 + round) % kSongs);
        switch (i % 6) {
        case 0:
            edit.change.value = LibraryEdit::Favorite{song, true};
            break;
        case 1:
            edit.change.value = LibraryEdit::Favorite{song, false};
            break;
        case 2:
            edit.change.value = LibraryEdit::AddToPlaylist{playlist, song};
            break;
        case 3:
            edit.change.value = LibraryEdit::RemoveFromPlaylist{playlist, song};
            break;
        case 4:
            edit.change.value =
                LibraryEdit::RenamePlaylist{playlist, "Renamed " + std::to_string(i)};
            break;
        default:
            edit.change.value = LibraryEdit::CreatePlaylist{prefix + "new" + std::to_string(i),
                                                            "New " + std::to_string(i)};
            break;
        }
        edits.push_back(std::move(edit));
    }
    return edits;
}

void BM_ApplyMixedBatch(benchmark::State& state) {
    Library library;
    // Argument 0: the Favorites playlist off, so the batch measures the log itself;
    // argument 1: on, so every favourite edit also rebuilds and renumbers the playlist.
    library.writer.setFavoritesPlaylistEnabled(state.range(0) != 0);
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto edits = mixedBatch(round++);
        state.ResumeTiming();
        auto decisions = library.writer.applyEdits(edits, 1'900'000'000'000);
        benchmark::DoNotOptimize(decisions);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_ApplyMixedBatch)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Favourite edits from one phone, on and off by turns, spread over the large library.
LibraryEdit largeFavorite(int n, int round) {
    LibraryEdit edit;
    edit.id = "fav-" + std::to_string(round) + "-" + std::to_string(n);
    edit.deviceId = "PHONE";
    edit.at = 1'800'000'000'000 + round * 100'000 + n;
    edit.change.value =
        LibraryEdit::Favorite{largeSongKey((n * 13 + round * 7) % kLargeSongs), n % 3 != 0};
    return edit;
}

// VORRATA_EDIT_PAGES sends fewer pages where each takes long.
int relayPages() {
    const char* text = std::getenv("VORRATA_EDIT_PAGES");
    return text ? std::clamp(std::atoi(text), 1, 50) : 50;
}

void BM_RelayPagesOfFavoritesAtScale(benchmark::State& state) {
    const int kPages = relayPages();
    constexpr int kPerPage = 200;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        LargeLibrary library(fillLargeLibrary, [](DesktopLibraryWriter& writer) {
            writer.syncFavoritesPlaylist();
        });
        DesktopLibraryWriter writer(library.path());
        std::vector<std::vector<RelayEdit>> pages(kPages);
        for (int n = 0; n < kPages * kPerPage; ++n) {
            pages[n / kPerPage].push_back(
                {.seq = n + 1, .fromDeviceId = "PHONE", .edit = largeFavorite(n, round)});
        }
        ++round;
        state.ResumeTiming();
        for (const auto& page : pages) {
            auto result = writer.applyRelayPage(page, "DESK", 1'900'000'000'000);
            benchmark::DoNotOptimize(result);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPages * kPerPage);
}
BENCHMARK(BM_RelayPagesOfFavoritesAtScale)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_PhoneBatchOfFavoritesAtScale(benchmark::State& state) {
    constexpr int kEdits = 2000;
    LargeLibrary library(fillLargeLibrary, [](DesktopLibraryWriter& writer) {
        writer.syncFavoritesPlaylist();
    });
    DesktopLibraryWriter writer(library.path());
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<LibraryEdit> edits;
        for (int n = 0; n < kEdits; ++n) {
            edits.push_back(largeFavorite(n, round));
        }
        ++round;
        state.ResumeTiming();
        auto decisions = writer.applyEdits(edits, 1'900'000'000'000);
        benchmark::DoNotOptimize(decisions);
    }
    state.SetItemsProcessed(state.iterations() * kEdits);
}
BENCHMARK(BM_PhoneBatchOfFavoritesAtScale)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
} // namespace vorrata

// What the edit log costs per edit: one favourite turned on in a library with thousands of
// favourites and the Favorites playlist on (every favourite change rebuilds and renumbers the
// playlist), and a batch of mixed edits as a phone uploads them.

#include "database/DesktopLibraryWriter.h"

#include "BenchFolder.h"

#include <benchmark/benchmark.h>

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
        writer.prepareEditLog();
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

} // namespace
} // namespace vorrata

// The browse kit on the GUI thread's paths: a keystroke in a 50,000-song filter (and the
// scope's build, which runs off that thread, with its memory), a sidebar drop with its defaults
// write, and the sidebar's playlist rows after a reload with 200 playlists.
#include "UiBenchSupport.h"
#include "base/UserDefaults.h"
#include "ui/library/FilterScope.h"
#include "ui/browse/SidebarDragState.h"
#include "ui/browse/SidebarModel.h"
#include "ui/browse/SidebarOrderStore.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>

namespace vorrata {
namespace {

// Times the song filter and the sidebar's playlist order on made-up data. songs() builds one
// shared list; scope() wraps it in a FilterScope that the keystroke benchmarks share, while the
// build benchmark makes a new scope in each pass. The sidebar benchmarks take their rows from
// playlists() and keep the order in a SidebarOrderStore over a UserDefaults file in benchHome():
// one moves a row per pass and reads the order back, the other gives the model the same playlists
// again under a saved order.
constexpr int kSongs = 50000;

// Titles, artists and albums made of words, some accented and some not Latin, so queries
// match a realistic share of the list.
std::shared_ptr<const std::vector<Track>> songs() {
    static const auto made = [] {
        static const char* words[] = {
            "Blue",      "Hour",   "Night", "Caf\u00e9", "Stra\u00dfe",  "Light", "River",
            "\u00c9lan", "Echo",   "Gold",  "Rain",      "\u6771\u4eac", "Moon",  "Fire",
            "Dream",     "Summer", "Road",  "Heart",     "Glass",        "Wave"};
        // A fixed seed, so each run filters the same list and the hit counts can be compared.
        std::mt19937 random(20261216);
        auto word = [&] { return std::string(words[random() % std::size(words)]); };
        auto list = std::make_shared<std::vector<Track>>();
        list->reserve(kSongs);
        for (int i = 0; i < kSongs; ++i) {
            Track track{};
            track.id = "song" + std::to_string(i);
            // The number runs from 0 to 96 and starts again, so song 97 ends in "0" like song 0.
            track.title = word() + " " + word() + " " + std::to_string(i % 97);
            track.artistName = "The " + word() + " " + word() + "s";
            track.albumName = word() + " " + word();
            list->push_back(std::move(track));
        }
        return std::shared_ptr<const std::vector<Track>>(std::move(list));
    }();
    return made;
}

const FilterScope<Track>& scope() {
    // Built on the first call and kept for the rest of the process; callers fetch it before their
    // timed loop so that the build is not charged to a keystroke.
    static const FilterScope<Track> built = trackFilterScope(songs());
    return built;
}

void BM_FilterScopeBuild(benchmark::State& state) {
    const auto list = songs();
    size_t bytes = 0;
    for (auto _ : state) {
        // The scope is destroyed at the end of the pass, so freeing it is part of the time.
        // `bytes` is overwritten, not summed, and gives the size of one scope.
        const auto built = trackFilterScope(list);
        bytes = built.texts().memoryBytes();
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["folded_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_FilterScopeBuild)->Unit(benchmark::kMillisecond);

void BM_FilterKeystroke(benchmark::State& state, const char* query) {
    const auto& built = scope();
    size_t hits = 0;
    for (auto _ : state) {
        const auto found = built.matches(query);
        hits = found.size();
        benchmark::DoNotOptimize(found.data());
    }
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK_CAPTURE(BM_FilterKeystroke, e, "e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, bl, "bl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_FilterKeystroke, blue_hour, "blue hour")->Unit(benchmark::kMillisecond);
// None of the words in songs() contains this text, so it times a search that finds nothing.
BENCHMARK_CAPTURE(BM_FilterKeystroke, miss, "zzqx")->Unit(benchmark::kMillisecond);

// The same keystroke with the matches copied out as values, as a list model would take them.
void BM_FilterKeystrokeCopies(benchmark::State& state) {
    const auto& built = scope();
    for (auto _ : state) {
        // Uses the same query as the "e" keystroke above, so the difference between the two is the
        // cost of copying.
        const auto found = built.filter("e");
        benchmark::DoNotOptimize(found.data());
    }
}
BENCHMARK(BM_FilterKeystrokeCopies)->Unit(benchmark::kMillisecond);

// The folder outlives the run, so each benchmark names its own defaults file there and neither
// picks up the order saved by the other.
std::filesystem::path benchHome() {
    const auto home = std::filesystem::temp_directory_path() / "vorrata-bench-browse";
    std::filesystem::create_directories(home);
    return home;
}

std::vector<Playlist> playlists(int count) {
    std::vector<Playlist> list;
    for (int i = 0; i < count; ++i) {
        Playlist playlist{};
        // The first two rows carry the ids of the automatic playlists; from index 2 on they are
        // "playlist-2", "playlist-3" and so on.
        playlist.id = i < 2 ? (i == 0 ? "auto_favorites" : "auto_recently_added")
                            : "playlist-" + std::to_string(i);
        playlist.name = "Playlist " + std::to_string(i);
        list.push_back(std::move(playlist));
    }
    return list;
}

void BM_SidebarDropCommit(benchmark::State& state) {
    UserDefaults defaults(benchHome() / "defaults.json");
    const std::unique_ptr<SidebarOrderStore> store(SidebarOrderStore::makePlaylistStore(defaults));
    SidebarDragState drag;
    // The drag state gets a bare pointer; it is declared after the store and so is destroyed
    // before it.
    drag.setPlaylistOrder(store.get());
    std::vector<std::string> shown;
    for (const Playlist& playlist : playlists(200)) {
        shown.push_back(playlist.id);
    }
    int i = 0;
    for (auto _ : state) {
        drag.startDrag(SidebarDragState::Playlists, QString::fromStdString(shown[i % 200]));
        // 200 rows have 201 gaps, 0 to 200. As 7 and 201 share no factor, the drops visit every
        // gap before repeating: pass 1 drops at 7, pass 28 at 196, pass 29 at 2.
        drag.commitPlaylistDrop((i * 7) % 201, shown);
        // The next drop starts from the order just saved, as it would on screen. The index above
        // relies on this list still holding 200 ids.
        shown = store->savedOrder();
        ++i;
    }
}
BENCHMARK(BM_SidebarDropCommit)->Unit(benchmark::kMillisecond);

void BM_SidebarRowsAfterReload(benchmark::State& state) {
    bench::coreApplication();
    UserDefaults defaults(benchHome() / "defaults-rows.json");
    const std::unique_ptr<SidebarOrderStore> store(SidebarOrderStore::makePlaylistStore(defaults));
    EmptyDeviceSource devices;
    SidebarModel model(*store, devices);
    auto list = playlists(200);
    std::vector<std::string> saved;
    // The saved order is the reverse of the list's, so the model cannot simply keep the rows as
    // they come.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        saved.push_back(it->id);
    }
    store->setSavedOrder(saved);
    for (auto _ : state) {
        model.setPlaylists(list);
        // Asking for the rows inside the loop keeps the work of producing them in the time,
        // whether the model does it on setting or on reading.
        benchmark::DoNotOptimize(model.playlistRows().size());
    }
}
BENCHMARK(BM_SidebarRowsAfterReload)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace vorrata

// A phone's settings page on a 50,000-song library: a keystroke in the scope picker's songs
// tab (match, ticked first, the list model's reset) on the GUI thread, the fold of the picker's
// items after a library load (off it) with its memory, the page's opening (the stored settings
// read on the model's worker, then the first rows), and the pairing code's picture.
#include "UiBenchSupport.h"

#include "base/UserDefaults.h"
#include "database/DatabaseOwner.h"
#include "database/DeviceStore.h"
#include "lib/image/QrCodeImage.h"
#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/Track.h"
#include "playback/LoopClock.h"
#include "ui/devices/DeviceSettingsModel.h"
#include "ui/devices/DevicesModel.h"
#include "ui/devices/ScopeRows.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// Times the device settings page and its scope picker, plus the drawing of a pairing code. lists()
// makes the library once and folded() turns it into one ScopeLibrary that all stages share. A
// Stage writes a phone and its ticked songs to a temporary database, then puts a DevicesModel over
// it; the keystroke benchmark opens the stage's own page before timing, while the page benchmark
// opens a new page on the same models in each pass. Both need the application object first,
// because they wait for the page's opening to finish.
constexpr int kSongs = 50000;
constexpr int kTicked = 500;

void ensureApplication() {
    bench::coreApplication();
}

struct Lists {
    std::vector<Playlist> playlists;
    std::vector<Artist> artists;
    std::vector<Album> albums;
    std::vector<Track> tracks;
};

const Lists& lists() {
    static const Lists made = [] {
        static const char* words[] = {
            "Blue",      "Hour",   "Night", "Caf\u00e9", "Stra\u00dfe",  "Light", "River",
            "\u00c9lan", "Echo",   "Gold",  "Rain",      "\u6771\u4eac", "Moon",  "Fire",
            "Dream",     "Summer", "Road",  "Heart",     "Glass",        "Wave"};
        // A fixed seed keeps names, and with them row counts and memory, the same from run to run.
        std::mt19937 random(20261217);
        auto word = [&] { return std::string(words[random() % std::size(words)]); };
        Lists l;
        for (int i = 0; i < kSongs; ++i) {
            Track track{};
            track.id = "song" + std::to_string(i);
            track.title = word() + " " + word() + " " + std::to_string(i % 97);
            track.artistName = "The " + word() + " " + word() + "s";
            l.tracks.push_back(std::move(track));
        }
        for (int i = 0; i < 5000; ++i) {
            Album album{};
            album.id = "album" + std::to_string(i);
            album.name = word() + " " + word();
            album.artistName = "The " + word() + "s";
            l.albums.push_back(std::move(album));
        }
        for (int i = 0; i < 1500; ++i) {
            Artist artist{};
            artist.id = "artist" + std::to_string(i);
            artist.name = "The " + word() + " " + word() + "s";
            // Runs from 0 to 6, so some artists have no albums.
            artist.albumCount = i % 7;
            l.artists.push_back(std::move(artist));
        }
        for (int i = 0; i < 200; ++i) {
            Playlist playlist{};
            playlist.id = "playlist" + std::to_string(i);
            playlist.name = word() + " " + word();
            playlist.trackCount = i;
            l.playlists.push_back(std::move(playlist));
        }
        return l;
    }();
    return made;
}

std::shared_ptr<const ScopeLibrary> folded() {
    // Shared and const, so each Stage can take it without folding 50,000 songs again.
    static const auto library = std::make_shared<const ScopeLibrary>(makeScopeLibrary(
        lists().playlists, lists().artists, lists().albums, lists().tracks));
    return library;
}

// A library file whose phone "D" has 500 songs ticked, a devices model over it and a page.
struct Stage {
    // The members are initialised in the order they are declared below, not in the order of this
    // list: `dir` must exist before the paths in it, and `database` before the owner that opens
    // it.
    Stage()
        : database(dir.filePath("vorrata.db").toStdString()), owner(std::make_shared<DatabaseOwner>(database)),
          defaults(dir.filePath("defaults.json").toStdString()) {
        DeviceStore rows(owner->database());
        // The phone and its ticks are stored before the devices model is made, so the model finds
        // them in the database from the start.
        rows.registerDevice("D", "Phone", 1000);
        std::vector<SyncConfigRow> ticked;
        for (int i = 0; i < kTicked; ++i) {
            ticked.push_back(
                SyncConfigRow{"D", SyncTargetType::Song, "song" + std::to_string(i * 97)});
        }
        rows.replaceSyncConfig("D", ticked);
        DevicesModel::Options options;
        options.library = owner;
        devices = std::make_unique<DevicesModel>(defaults, clock, options);
        devices->setScopeLibrary(folded());
        page.setDevices(devices.get());
        page.setActiveTab(ScopeTab::Songs);
    }

    // Destruction runs from the bottom up: the page goes before the devices model it points to,
    // that model before the clock and defaults it was given, and the folder last, once the
    // database's owner here has been released.
    QTemporaryDir dir;
    std::string database;
    std::shared_ptr<DatabaseOwner> owner;
    UserDefaults defaults;
    SystemLoopClock clock;
    std::unique_ptr<DevicesModel> devices;
    DeviceSettingsModel page;
};

void BM_ScopeKeystroke(benchmark::State& state, const char* query) {
    ensureApplication();
    Stage stage;
    // Waits until the stored ticks are in, so the timed passes search a page that is fully open.
    bench::await(stage.page.open("D"));
    // A trailing blank changes the text, not the match: every pass filters again.
    const std::string texts[] = {query, std::string(query) + " "};
    int i = 0;
    for (auto _ : state) {
        stage.page.setSearch(ScopeTab::Songs, texts[i++ % 2]);
    }
    // Both texts match the same songs, so the count is the same whichever of them came last.
    state.counters["rows"] = stage.page.rowsModel()->rowCount();
}
BENCHMARK_CAPTURE(BM_ScopeKeystroke, e, "e")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScopeKeystroke, bl, "bl")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScopeKeystroke, blue_hour, "blue hour")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ScopeKeystroke, miss, "zzqx")->Unit(benchmark::kMillisecond);

void BM_ScopeLibraryFold(benchmark::State& state) {
    const auto& l = lists();
    size_t bytes = 0;
    for (auto _ : state) {
        const ScopeLibrary library = makeScopeLibrary(l.playlists, l.artists, l.albums, l.tracks);
        // Starts again in each pass so that the counter gives one library's size and not the sum
        // over all passes.
        bytes = 0;
        for (const auto& tab : library.tabs) {
            // This covers the picks themselves, including the string objects inside them and any
            // short text those hold in place.
            bytes += tab.capacity() * sizeof(ScopePick);
            for (const auto& pick : tab) {
                for (const std::string* text : {&pick.id, &pick.name, &pick.detail,
                                                &pick.foldedName, &pick.foldedDetail}) {
                    // In libstdc++ a string of up to 15 characters lives inside the string object,
                    // which sizeof has already counted. A longer one has a heap buffer of its
                    // capacity plus the terminator: capacity 30 adds 31 bytes, while "song123"
                    // adds none.
                    if (text->capacity() > 15) {
                        bytes += text->capacity() + 1;
                    }
                }
            }
        }
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}
BENCHMARK(BM_ScopeLibraryFold)->Unit(benchmark::kMillisecond);

void BM_DevicePageOpen(benchmark::State& state) {
    ensureApplication();
    // Made once outside the loop, so creating the database and storing the ticks are not timed.
    Stage stage;
    for (auto _ : state) {
        // A fresh page each time: the stored picks read, the ticked songs first in the rows.
        DeviceSettingsModel page;
        page.setActiveTab(ScopeTab::Songs);
        page.setDevices(stage.devices.get());
        // Opening finishes later, through the event loop; without the wait the row count below
        // could be read before the stored picks arrive.
        bench::await(page.open("D"));
        benchmark::DoNotOptimize(page.rowsModel()->rowCount());
    }
}
BENCHMARK(BM_DevicePageOpen)->Unit(benchmark::kMillisecond);

void BM_QrCodeImage(benchmark::State& state) {
    std::string link = "vorrata://pair?v=2&h=192.168.178.23,10.0.0.17&p=8384&s=";
    link += std::string(43, 'S') + "&fp=" + std::string(43, 'F') + "&n=";
    // Pads the link to exactly 311 bytes: 148 are there already, so 163 are added. The text before
    // must stay within 311, since the unsigned subtraction would otherwise wrap to a huge length
    // and the string constructor would throw.
    link += std::string(311 - link.size(), 'n');
    int width = 0;
    for (auto _ : state) {
        const auto image = qrCodeImage(link);
        // A missing image gives width 0, so a failed encoding shows as 0 in the "px" counter.
        width = image ? image->width() : 0;
        benchmark::DoNotOptimize(width);
    }
    state.counters["bytes"] = static_cast<double>(link.size());
    state.counters["px"] = width;
}
BENCHMARK(BM_QrCodeImage)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

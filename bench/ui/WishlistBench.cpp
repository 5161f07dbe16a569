// The wishlist screen on a 50,000-song library and a 2,000-song wishlist: both library key
// sets built off the GUI thread (with the GUI thread's longest stall meanwhile, 1 ms probe),
// and one filter keystroke (fold, match, stable sort, rows).
#include "ui/wishlist/WishlistScreenModel.h"

#include "UiBenchSupport.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace vorrata {
namespace {

constexpr int kSongs = 50000;
constexpr int kWishes = 2000;

// Plain, accented and non-Latin words, so that folding has real work. A two-word text is one of 18
// × 18 = 324 pairs, so about 6 of 2,000 wishes can be expected to hold "Blue Hour" in that order.
const char* const kWords[] = {"Blue",  "Hour",   "Night", "Caf\u00e9", "Stra\u00dfe",  "Light",
                              "River", "\u00c9lan", "Echo", "Gold",     "Rain",         "\u6771\u4eac",
                              "Moon",  "Fire",   "Dream", "Summer",    "Road",         "Heart"};

std::string word(std::mt19937& random) {
    return kWords[random() % std::size(kWords)];
}

std::shared_ptr<const std::vector<Track>> songs() {
    static const auto made = [] {
        // The fixed seed gives the same number sequence on each run, which keeps timings
        // comparable between runs.
        std::mt19937 random(20261217);
        auto list = std::make_shared<std::vector<Track>>();
        list->reserve(kSongs);
        for (int i = 0; i < kSongs; ++i) {
            Track track{};
            // One song in ten names a guest, which the match key cuts out.
            track.title = word(random) + " " + word(random) +
                          (i % 10 == 0 ? " (feat. " + word(random) + ")" : std::string()) + " " +
                          std::to_string(i % 97);
            // Two words here, as in "The Blue Nights", but one in a wish, as in "The Nights"; the
            // raw artist names of the two lists are therefore never equal.
            track.artistName = "The " + word(random) + " " + word(random) + "s";
            track.albumName = word(random) + " " + word(random);
            list->push_back(std::move(track));
        }
        return std::shared_ptr<const std::vector<Track>>(std::move(list));
    }();
    return made;
}

const std::vector<WishlistItem>& wishes() {
    static const std::vector<WishlistItem> made = [] {
        std::mt19937 random(17);
        std::vector<WishlistItem> list;
        list.reserve(kWishes);
        for (int i = 0; i < kWishes; ++i) {
            // The values are matched to the item's fields by position, so they must follow its
            // declaration order. The times take at most 1,000 distinct values for 2,000 wishes, so
            // many wishes share one.
            list.push_back({"w" + std::to_string(i), "vorrata", word(random) + " " + word(random),
                            "The " + word(random) + "s", word(random), std::nullopt,
                            1700000000000 + static_cast<int64_t>(random() % 1000) * 86400000, 0});
        }
        return list;
    }();
    return made;
}

// Another benchmark of this binary may have made the application already.
void application() {
    // Qt needs argc and argv to stay valid as long as the application object, which is never
    // deleted here; so they are static.
    static int argc = 1;
    static char name[] = "bench_ui";
    static char* argv[] = {name, nullptr};
    if (QCoreApplication::instance() == nullptr) {
        new QCoreApplication(argc, argv);
    }
}

WishlistScreenModel::Source source() {
    WishlistScreenModel::Source source;
    // Without the spelled-out return type the lambda would return a copy of the list instead of a
    // reference to the static one.
    source.wishlist = []() -> const std::vector<WishlistItem>& { return wishes(); };
    source.tracks = [] { return songs(); };
    return source;
}

void BM_WishlistKeySets(benchmark::State& state) {
    // The songs are fetched once before the loop, so that the first round does not pay for making
    // them.
    application();
    (void)songs();
    double worstStall = 0;
    for (auto _ : state) {
        // A new model each round, so no round starts with key sets left by the one before.
        WishlistScreenModel model;
        bool stored = false;
        // Connected before useSource(), so the signal cannot be missed however early it comes.
        QObject::connect(&model, &WishlistScreenModel::keysChanged, [&] { stored = true; });
        bench::StallProbe probe;
        probe.start();
        model.useSource(source());
        // Events must be processed for the probe to tick; its clock started before useSource(), so
        // time spent inside that call counts as a stall as well.
        while (!stored) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        worstStall = std::max(worstStall, probe.stop());
        benchmark::DoNotOptimize(model.keySets().release.size());
    }
    state.counters["gui_stall_ms"] = worstStall;
}
// The sets are built off this thread, so its CPU time would miss that work; wall time is reported
// and decides the number of iterations.
BENCHMARK(BM_WishlistKeySets)->Unit(benchmark::kMillisecond)->UseRealTime();

// The query alternates, starting with `next`: for the pair "bl" and "b" the rounds set "b", "bl",
// "b" and so on. Each round thus changes the text, and the result averages typing a letter and
// deleting it.
void BM_WishlistKeystroke(benchmark::State& state, const char* typed, const char* next) {
    application();
    WishlistScreenModel model;
    model.useSource(source());
    bool flip = false;
    for (auto _ : state) {
        model.setQuery(QString::fromUtf8(flip ? typed : next));
        flip = !flip;
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK_CAPTURE(BM_WishlistKeystroke, bl, "bl", "b")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WishlistKeystroke, blue_hour, "blue hour", "blue hou")
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WishlistKeystroke, cleared, "", "e")->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

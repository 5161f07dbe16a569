// A library of 100,000 songs with their albums, artists and playlists, made up in setup
// from a fixed seed: the search index build, queries of one to three words, and the
// weighted shuffle of the whole library.

#include "SyntheticLibrary.h"
#include "library/LibrarySearch.h"
#include "library/RandomSource.h"
#include "library/SearchFolding.h"
#include "library/Track.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace bench;

// Built once, on first use. One generator makes the whole list, so adding or moving a draw changes
// what is drawn after it. Artist and album names come first because the songs and albums below
// pick from them.
const std::vector<SearchItem>& libraryItems() {
    static const std::vector<SearchItem> items = [] {
        auto random = makeSeededRandom(7);
        std::vector<std::string> artists;
        for (int i = 0; i < kArtists; ++i) {
            artists.push_back(phrase(*random, 1, 3));
        }
        std::vector<std::string> albums;
        for (int i = 0; i < kAlbums; ++i) {
            albums.push_back(phrase(*random, 1, 4));
        }
        std::vector<SearchItem> made;
        for (int i = 0; i < kSongs; ++i) {
            const auto& artist = artists[random->below(artists.size())];
            const auto& album = albums[random->below(albums.size())];
            made.push_back({"s" + std::to_string(i), SearchItemType::Song, phrase(*random, 1, 5),
                            artist + " \xE2\x80\x94 " + album, "/music/art/" + std::to_string(i),
                            artist + " " + album});
        }
        // An album's artist is drawn afresh here and is not tied to the artists its songs were
        // given.
        for (int i = 0; i < kAlbums; ++i) {
            const auto& artist = artists[random->below(artists.size())];
            made.push_back({"al" + std::to_string(i), SearchItemType::Album, albums[i], artist,
                            std::nullopt, artist});
        }
        for (int i = 0; i < kArtists; ++i) {
            made.push_back({"ar" + std::to_string(i), SearchItemType::Artist, artists[i],
                            std::nullopt, std::nullopt, std::nullopt});
        }
        for (int i = 0; i < kPlaylists; ++i) {
            made.push_back({"p" + std::to_string(i), SearchItemType::Playlist,
                            phrase(*random, 1, 3), std::nullopt, std::nullopt, std::nullopt});
        }
        return made;
    }();
    return items;
}

const SearchIndex& libraryIndex() {
    // BM_SearchQuery asks for the index before its loop, so this build is not counted in the query
    // times.
    static const SearchIndex index = LibrarySearch::entries(libraryItems());
    return index;
}

void BM_SearchIndexBuild(benchmark::State& state) {
    const auto& items = libraryItems();
    size_t memory = 0;
    for (auto _ : state) {
        // The build takes its list by move, so each pass needs a fresh copy, made with the clock
        // stopped. Freeing the index at the end of the pass happens with the clock running and is
        // counted.
        state.PauseTiming();
        std::vector<SearchItem> copy = items;
        state.ResumeTiming();
        SearchIndex index = LibrarySearch::entries(std::move(copy));
        memory = index.memoryBytes();
        benchmark::DoNotOptimize(index);
    }
    // 110900 in all: 100000 songs, 8000 albums, 2500 artists and 400 playlists.
    state.counters["items"] = static_cast<double>(items.size());
    state.counters["index_MiB"] = static_cast<double>(memory) / (1024.0 * 1024.0);
}
BENCHMARK(BM_SearchIndexBuild)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_SearchQuery(benchmark::State& state) {
    const auto& index = libraryIndex();
    const auto typed = queries();
    std::vector<double> millis;
    size_t next = 0;
    size_t hits = 0;
    for (auto _ : state) {
        const auto& query = typed[next++ % typed.size()];
        // Each query is also timed here, because the percentiles below need the single times and
        // the benchmark's own result is an average over the passes.
        const auto start = std::chrono::steady_clock::now();
        auto results = LibrarySearch::search(query, 250, index);
        const auto end = std::chrono::steady_clock::now();
        hits += results.size();
        benchmark::DoNotOptimize(results);
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
    // Picks from the sorted times by position, held to the last one: of 3000, 0.50 takes index
    // 1500 and 0.99 index 2970. It needs at least one time; the fixed 3000 iterations see to that,
    // and run each of the 3000 queries once.
    const auto at = [&](double fraction) {
        return millis[std::min(millis.size() - 1, static_cast<size_t>(fraction * millis.size()))];
    };
    state.counters["p50_ms"] = at(0.50);
    state.counters["p99_ms"] = at(0.99);
    state.counters["max_ms"] = millis.back();
    state.counters["hits_per_query"] =
        static_cast<double>(hits) / static_cast<double>(millis.size());
}
BENCHMARK(BM_SearchQuery)->Unit(benchmark::kMillisecond)->Iterations(3000);

void BM_Fold(benchmark::State& state) {
    const auto& items = libraryItems();
    size_t next = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(SearchFolding::fold(items[next++ % items.size()].name));
    }
}
BENCHMARK(BM_Fold);

void BM_WeightedShuffle(benchmark::State& state) {
    std::vector<bool> favorites(kSongs);
    auto picks = makeSeededRandom(5);
    for (size_t i = 0; i < favorites.size(); ++i) {
        // The argument is a percentage: with 10, draws 0 to 9 mark a favourite, so about 10000 of
        // the 100000 songs. Seed 5 repeats the same draws for each argument, so the favourites at
        // 1 are also favourites at 10 and 50.
        favorites[i] = picks->below(100) < static_cast<uint64_t>(state.range(0));
    }
    // Made once outside the loop, so the passes go on along one random sequence instead of
    // repeating the same shuffle.
    auto random = makeSeededRandom(11);
    size_t length = 0;
    for (auto _ : state) {
        auto order = Track::shuffled(favorites, 0, true, *random);
        length = order.size();
        benchmark::DoNotOptimize(order);
    }
    state.counters["order_length"] = static_cast<double>(length);
}
BENCHMARK(BM_WeightedShuffle)->Arg(1)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace vorrata

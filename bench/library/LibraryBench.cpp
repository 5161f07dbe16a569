// A library of 100,000 songs with their albums, artists and playlists, made up in setup
// from a fixed seed: the search index build, queries of one to three words, and the
// weighted shuffle of the whole library.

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

constexpr int kSongs = 100000;
constexpr int kAlbums = 8000;
constexpr int kArtists = 2500;
constexpr int kPlaylists = 400;

const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> made{
            "love",
            "song",
            "the",
            "night",
            "blue",
            "river",
            "heart",
            "dance",
            "fire",
            "of",
            "a",
            "in",
            "my",
            "rain",
            "gold",
            "summer",
            "road",
            "light",
            "dream",
            "lost",
            "home",
            "stars",
            "time",
            "world",
            "Beyonc\xC3\xA9",
            "Stra\xC3\x9F"
            "e",
            "\xC3\x86r\xC3\xB8",
            "\xC5\x81\xC3\xB3"
            "d\xC5\xBA",
            "caf\xC3\xA9",
            "ni\xC3\xB1o",
            "M\xC3\xBCnchen",
            "\xE6\x9D\xB1\xE4\xBA\xAC",
        };
        auto random = makeSeededRandom(99);
        const std::string letters = "abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < 4000; ++i) {
            std::string word;
            const auto length = 3 + random->below(7);
            for (uint64_t k = 0; k < length; ++k) {
                word += letters[random->below(letters.size())];
            }
            if (i % 3 == 0) {
                word[0] = static_cast<char>(word[0] - 'a' + 'A');
            }
            made.push_back(word);
        }
        return made;
    }();
    return words;
}

std::string phrase(RandomSource& random, int minWords, int maxWords) {
    const auto& words = vocabulary();
    const auto count = minWords + static_cast<int>(random.below(maxWords - minWords + 1));
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        // Most words from the common head, so queries find many hits, like real titles.
        const uint64_t pick = random.below(10) < 4 ? random.below(32) : random.below(words.size());
        text += words[pick];
    }
    return text;
}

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
    static const SearchIndex index = LibrarySearch::entries(libraryItems());
    return index;
}

/** Queries as typed: prefixes of one to three words, some that find nothing. */
std::vector<std::string> queries() {
    auto random = makeSeededRandom(3);
    const auto& words = vocabulary();
    std::vector<std::string> made;
    for (int i = 0; i < 3000; ++i) {
        const int count = 1 + static_cast<int>(random->below(3));
        std::string query;
        for (int k = 0; k < count; ++k) {
            const auto& word = random->below(2) == 0 ? words[random->below(32)]
                                                     : words[random->below(words.size())];
            const size_t keep = 1 + random->below(word.size());
            query += (k > 0 ? " " : "") + word.substr(0, keep);
        }
        made.push_back(query);
    }
    return made;
}

void BM_SearchIndexBuild(benchmark::State& state) {
    const auto& items = libraryItems();
    size_t memory = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<SearchItem> copy = items;
        state.ResumeTiming();
        SearchIndex index = LibrarySearch::entries(std::move(copy));
        memory = index.memoryBytes();
        benchmark::DoNotOptimize(index);
    }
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
        const auto start = std::chrono::steady_clock::now();
        auto results = LibrarySearch::search(query, 250, index);
        const auto end = std::chrono::steady_clock::now();
        hits += results.size();
        benchmark::DoNotOptimize(results);
        millis.push_back(std::chrono::duration<double, std::milli>(end - start).count());
    }
    std::sort(millis.begin(), millis.end());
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
        favorites[i] = picks->below(100) < static_cast<uint64_t>(state.range(0));
    }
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

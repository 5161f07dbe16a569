/*
 * Draws names, queries and links from seeded generators, so that separate runs measure the same
 * data. The word list is built once and feeds both the names and the queries, which is why typed
 * prefixes can match titles. The library is made from artists to albums to songs to playlists, as
 * each step picks from the lists before it and raises the counts kept there. Each draw moves its
 * generator on, so changing the number or order of draws changes the data that follows.
 */
#pragma once

// A made-up library from fixed seeds, shared by the benchmarks: the words and phrases its
// names are made of, the queries a user types, and the library as songs, albums, artists and
// playlists (100,000 songs, 8,000 albums, 2,500 artists, 400 playlists, the first of them
// 10,000 songs long).

#include "library/Album.h"
#include "library/Artist.h"
#include "library/Playlist.h"
#include "library/RandomSource.h"
#include "library/Track.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace vorrata::bench {

inline constexpr int kSongs = 100000;
inline constexpr int kAlbums = 8000;
inline constexpr int kArtists = 2500;
inline constexpr int kPlaylists = 400;

inline const std::vector<std::string>& vocabulary() {
    static const std::vector<std::string> words = [] {
        // The first 32 entries are the common head that phrase and queries draw from with
        // below(32), so adding or removing one here needs the same change there. Two literals are
        // split because a hex escape would otherwise take in the following letter, e or d, as a
        // further digit.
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
            // below(n) gives 0 to n - 1, so a made word has three to nine letters.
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

inline std::string phrase(RandomSource& random, int minWords, int maxWords) {
    const auto& words = vocabulary();
    // Both limits can occur: for 1 and 5, below(5) gives 0 to 4 and so one to five words. minWords
    // must not be above maxWords.
    const auto count = minWords + static_cast<int>(random.below(maxWords - minWords + 1));
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) {
            text += ' ';
        }
        // Most words from the common head, so queries find many hits, like real titles.
        const uint64_t pick = random.below(10) < 4 ? random.below(32) : random.below(words.size());
        // On average four picks in ten come straight from the 32 head words; the other six come
        // from all 4032, head included. Each word uses two draws.
        text += words[pick];
    }
    return text;
}

/** Queries as typed: prefixes of one to three words, some that find nothing. */
inline std::vector<std::string> queries() {
    auto random = makeSeededRandom(3);
    const auto& words = vocabulary();
    std::vector<std::string> made;
    for (int i = 0; i < 3000; ++i) {
        const int count = 1 + static_cast<int>(random->below(3));
        std::string query;
        for (int k = 0; k < count; ++k) {
            const auto& word = random->below(2) == 0 ? words[random->below(32)]
                                                     : words[random->below(words.size())];
            // Counts bytes, from one to the whole word: river with 3 gives riv.
            const size_t keep = 1 + random->below(word.size());
            query += (k > 0 ? " " : "") + word.substr(0, keep);
        }
        made.push_back(query);
    }
    return made;
}

inline constexpr int kLongPlaylist = 10000;

/** The library as the application holds it, with each playlist's songs. */
struct SyntheticLibrary {
    std::vector<Album> albums;
    std::vector<Artist> artists;
    std::vector<Track> tracks;
    std::vector<Playlist> playlists;
    // Keyed by playlist id. The tracks are whole copies in playlist order, so a later change to
    // the tracks list does not show here.
    std::unordered_map<std::string, std::vector<Track>> playlistSongs;
};

inline SyntheticLibrary makeSyntheticLibrary() {
    auto random = makeSeededRandom(7);
    SyntheticLibrary library;
    for (int i = 0; i < kArtists; ++i) {
        library.artists.push_back(
            Artist{"ar" + std::to_string(i), phrase(*random, 1, 3), 0, 0, std::nullopt});
    }
    for (int i = 0; i < kAlbums; ++i) {
        // The reference stays good because the artists list no longer grows, and the count goes
        // straight into the stored artist. The same holds for the album and artist picked for each
        // song below.
        Artist& artist = library.artists[random->below(library.artists.size())];
        ++artist.albumCount;
        library.albums.push_back(Album{"al" + std::to_string(i), phrase(*random, 1, 4), artist.name,
                                       artist.id, 1960 + static_cast<int64_t>(random->below(60)), 0,
                                       "/music/art/al" + std::to_string(i) + ".jpg"});
    }
    for (int i = 0; i < kSongs; ++i) {
        Album& album = library.albums[random->below(library.albums.size())];
        // Drawn apart from the album's own artist, so the two often differ.
        Artist& artist = library.artists[random->below(library.artists.size())];
        ++album.trackCount;
        ++artist.trackCount;
        Track track{};
        track.id = "s" + std::to_string(i);
        track.title = phrase(*random, 1, 5);
        track.artistName = artist.name;
        track.albumName = album.name;
        track.albumId = album.id;
        track.artistId = artist.id;
        // trackCount was raised just above, so the songs of an album are numbered 1, 2, 3 in the
        // order they are made, and the last number equals the count.
        track.trackNumber = album.trackCount;
        track.discNumber = 1;
        track.durationMs = 60000 + static_cast<int64_t>(random->below(300000));
        track.filePath = "/music/" + track.id + ".flac";
        track.albumArtPath = album.artPath;
        library.tracks.push_back(std::move(track));
    }
    for (int i = 0; i < kPlaylists; ++i) {
        Playlist playlist{};
        playlist.id = "p" + std::to_string(i);
        playlist.name = phrase(*random, 1, 3);
        // The first playlist has 10000 songs and draws no length; the others have 5 to 64.
        const int length = i == 0 ? kLongPlaylist : 5 + static_cast<int>(random->below(60));
        std::vector<Track> songs;
        songs.reserve(static_cast<size_t>(length));
        for (int k = 0; k < length; ++k) {
            // Picks are independent, so a song can come more than once in a playlist, and
            // trackCount counts the repeats.
            songs.push_back(library.tracks[random->below(library.tracks.size())]);
        }
        playlist.trackCount = length;
        // Must come before the move below, which may leave playlist.id empty.
        library.playlistSongs.emplace(playlist.id, std::move(songs));
        library.playlists.push_back(std::move(playlist));
    }
    return library;
}

} // namespace vorrata::bench

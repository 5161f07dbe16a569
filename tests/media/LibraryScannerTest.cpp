#include "media/LibraryScanner.h"

#include "MediaTestSupport.h"
#include "base/AtomicFile.h"
#include "base/FileTime.h"
#include "database/DatabaseOwner.h"
#include "database/DesktopLibraryWriter.h"
#include "lib/openssl/Digest.h"
#include "database/LibraryDatabase.h"
#include "media/AVAudioMetadataReader.h"
#include "media/MetadataLookup.h"
#include "media/ScanWalk.h"
#include "support/AudioFixture.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <sys/inotify.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <set>
#include <thread>
#include <unordered_set>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::AudioSpec;

// Tags by file name; a name without an entry fails to read. An optional delay per name lets a
// test make later files finish before earlier ones on the reader threads.
class TableReader final : public AudioMetadataReading {
public:
    std::map<std::string, AudioFileMetadata> tags;
    std::map<std::string, int> delayMs;

    AudioFileMetadata read(const fs::path& path) const override {
        std::string name = path.filename().string();
        if (auto delay = delayMs.find(name); delay != delayMs.end()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(delay->second));
        }
        auto found = tags.find(name);
        if (found == tags.end()) {
            throw AudioMetadataError(name + ": unreadable");
        }
        return found->second;
    }
};

AudioFileMetadata tagged(std::string title, std::string artist, std::string album) {
    AudioFileMetadata metadata;
    metadata.title = std::move(title);
    metadata.artist = std::move(artist);
    metadata.album = std::move(album);
    metadata.durationMs = 1000;
    return metadata;
}

fs::path touch(const fs::path& path, const std::string& bytes = "x") {
    fs::create_directories(path.parent_path());
    test::writeBytes(path, bytes);
    return path;
}

std::vector<std::string> names(const std::vector<fs::path>& files) {
    std::vector<std::string> result;
    for (const auto& file : files) {
        result.push_back(file.filename().string());
    }
    std::sort(result.begin(), result.end());
    return result;
}

// The promises every ScanResult keeps, whatever the input.
void expectConsistent(const ScanResult& result, size_t filesFound) {
    EXPECT_EQ(result.songs.size() + static_cast<size_t>(result.unreadableCount), filesFound);
    std::set<std::string> songIds;
    std::map<std::string, const ScannedAlbum*> albums;
    std::map<std::string, const ScannedArtist*> artists;
    for (const auto& album : result.albums) {
        EXPECT_TRUE(albums.emplace(album.id, &album).second) << "album twice: " << album.id;
    }
    for (const auto& artist : result.artists) {
        EXPECT_TRUE(artists.emplace(artist.id, &artist).second) << "artist twice: " << artist.id;
    }
    std::map<std::string, int64_t> albumTracks, artistTracks;
    std::map<std::string, std::set<std::string>> artistAlbums;
    for (const auto& song : result.songs) {
        EXPECT_TRUE(songIds.insert(song.id).second);
        ASSERT_TRUE(albums.count(song.albumId)) << song.filePath;
        ASSERT_TRUE(artists.count(song.artistId)) << song.filePath;
        EXPECT_EQ(song.albumArtPath, albums[song.albumId]->artPath) << song.filePath;
        ++albumTracks[song.albumId];
        ++artistTracks[song.artistId];
        artistAlbums[song.artistId].insert(song.albumId);
    }
    for (const auto& album : result.albums) {
        EXPECT_EQ(album.trackCount, albumTracks[album.id]) << album.name;
    }
    for (const auto& artist : result.artists) {
        EXPECT_EQ(artist.trackCount, artistTracks[artist.id]) << artist.name;
        EXPECT_EQ(artist.albumCount, static_cast<int64_t>(artistAlbums[artist.id].size()));
    }
}

const ScannedSong& songNamed(const ScanResult& result, const std::string& fileName) {
    for (const auto& song : result.songs) {
        if (fs::path(song.filePath).filename() == fileName) {
            return song;
        }
    }
    throw std::runtime_error("no song for " + fileName);
}

TEST(LibraryScanner, WalkTakesAudioFilesOnlyAndSkipsOwnTemporaries) {
    auto root = test::makeTemporaryFolder("walk");
    touch(root / "a.mp3");
    touch(root / "Artist" / "Album" / "b.FLAC");
    touch(root / "Artist" / "Album" / "c.m4a");
    touch(root / "d.Wav");
    touch(root / "e.aac");
    touch(root / ".hidden.mp3");
    touch(root / ".vr-0d7f5a3e-6d1c-4b8e-9a57-2c3d4e5f6a7b.mp3"); // a tag write's leftover
    touch(root / "cover.jpg");
    touch(root / "notes.txt");
    touch(root / "mp3"); // no extension at all
    touch(root / "f.mp3.part");
    fs::create_directories(root / "folder.mp3");
    touch(root / "folder.mp3" / "inside.mp3");
    const auto outside = test::makeTemporaryFolder("walk-outside");
    touch(outside / "o.mp3");
    fs::create_symlink(outside / "o.mp3", root / "link.mp3");
    fs::create_symlink(root / "a.mp3", root / "Artist" / "again.mp3"); // a.mp3 is listed itself
    fs::create_symlink(root / "missing.mp3", root / "dangling.mp3");
    fs::create_directory_symlink(root, root / "Artist" / "loop"); // never followed

    EXPECT_EQ(names(LibraryScanner::audioFiles(root)),
              (std::vector<std::string>{"a.mp3", "b.FLAC", "c.m4a", "d.Wav", "e.aac", "inside.mp3",
                                        "link.mp3"}))
        << "hidden files are no songs";
    EXPECT_TRUE(LibraryScanner::audioFiles(root / "does-not-exist").empty());
    EXPECT_TRUE(LibraryScanner::audioFiles(root / "a.mp3").empty());
}

TEST(LibraryScanner, TheWalkNamesTheLinksToFoldersItDoesNotFollow) {
    auto root = test::makeTemporaryFolder("walk-links");
    touch(root / "Artist" / "a.mp3");
    const auto outside = test::makeTemporaryFolder("walk-links-outside");
    touch(outside / "Jazz" / "o.mp3");
    touch(outside / "x.mp3");
    fs::create_directory_symlink(outside / "Jazz", root / "Jazz");
    fs::create_directory_symlink(outside / "Jazz", root / "Artist" / "Live.mp3"); // a folder still
    fs::create_symlink(outside / "x.mp3", root / "x-link.mp3");                 // a file: followed
    fs::create_symlink(root / "missing", root / "dangling");                   // leads nowhere
    touch(root / ".hidden" / "h.mp3");
    fs::create_directory_symlink(outside / "Jazz", root / ".hidden" / "Jazz"); // out of sight

    const WalkedFiles walked = walkMusicFolders({root.string()}, false);
    std::vector<std::string> links = walked.folderLinks;
    std::sort(links.begin(), links.end());
    EXPECT_EQ(links, (std::vector<std::string>{(root / "Artist" / "Live.mp3").string(),
                                               (root / "Jazz").string()}));
    std::vector<std::string> files = walked.paths;
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{(root / "Artist" / "a.mp3").string(),
                                               (root / "x-link.mp3").string()}));
    // The scan hands them on with its result.
    TableReader reader;
    reader.tags["a.mp3"] = tagged("A", "Ann", "Harbour");
    reader.tags["x-link.mp3"] = tagged("X", "Ann", "Harbour");
    std::vector<std::string> scanned =
        LibraryScanner(reader, test::makeTemporaryFolder("walk-links-art")).scan({root}).folderLinks;
    std::sort(scanned.begin(), scanned.end());
    EXPECT_EQ(scanned, links);
}

TEST(LibraryScanner, MimeTypeFollowsTheLowerCasedExtension) {
    const struct {
        const char* name;
        std::optional<std::string_view> mimeType;
    } rows[] = {
        {"/m/a.mp3", "audio/mpeg"},  {"/m/a.MP3", "audio/mpeg"}, {"/m/a.M4a", "audio/mp4"},
        {"/m/a.flac", "audio/flac"}, {"/m/a.wav", "audio/wav"},  {"/m/a.aac", "audio/aac"},
        {"/m/a.ogg", std::nullopt},  {"/m/a", std::nullopt},     {"/m/a.", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(LibraryScanner::mimeTypeFor(row.name), row.mimeType);
    }
}

TEST(LibraryScanner, SongFieldsComeFromTagsWithFallbacks) {
    auto root = test::makeTemporaryFolder("fields");
    TableReader reader;
    AudioFileMetadata full = tagged("Título", "Track Artist", "Álbum");
    full.albumArtist = "Ärtist";
    full.trackNumber = 3;
    full.discNumber = 2;
    full.genre = "Jazz";
    full.composer = "Comp";
    full.year = 1999;
    full.durationMs = 123456;
    full.bitrate = 320000;
    full.sampleRate = 48000;
    full.lyrics = "la la";
    reader.tags["full.MP3"] = full;
    AudioFileMetadata bare;
    bare.durationMs = 5;
    reader.tags["01 Intro.flac"] = bare;
    auto fullPath = touch(root / "full.MP3", "0123456789");
    touch(root / "01 Intro.flac");
    // A known time: the stored stamp is milliseconds, truncated.
    fs::last_write_time(fullPath, fs::file_time_type::clock::from_sys(
                                      std::chrono::sys_time<std::chrono::nanoseconds>(
                                          std::chrono::nanoseconds(1700000000123999999LL))));

    ScanResult result = LibraryScanner(reader, root / "art").scan({root});
    expectConsistent(result, 2);

    const ScannedSong& song = songNamed(result, "full.MP3");
    EXPECT_EQ(song.title, "Título");
    EXPECT_EQ(song.artistName, "Track Artist");
    EXPECT_EQ(song.albumName, "Álbum");
    EXPECT_EQ(song.albumArtist, "Ärtist");
    EXPECT_EQ(song.albumId, md5Hex("álbum::ärtist"));
    EXPECT_EQ(song.artistId, md5Hex("ärtist"));
    EXPECT_EQ(song.trackNumber, 3);
    EXPECT_EQ(song.discNumber, 2);
    EXPECT_EQ(song.genre, "Jazz");
    EXPECT_EQ(song.composer, "Comp");
    EXPECT_EQ(song.year, 1999);
    EXPECT_EQ(song.durationMs, 123456);
    EXPECT_EQ(song.bitrate, 320000);
    EXPECT_EQ(song.sampleRate, 48000);
    EXPECT_EQ(song.lyrics, "la la");
    EXPECT_EQ(song.mimeType, "audio/mpeg");
    EXPECT_EQ(song.fileSize, 10);
    EXPECT_EQ(song.dateAdded, 1700000000123);
    EXPECT_EQ(song.lastModified, 1700000000123);
    EXPECT_EQ(song.filePath, fullPath.string());
    EXPECT_EQ(song.albumArtPath, std::nullopt);
    ASSERT_EQ(song.id.size(), 36u);
    EXPECT_EQ(song.id, [&] {
        std::string upper = song.id;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        return upper;
    }());
    EXPECT_EQ(song.id[14], '4');

    const ScannedSong& untagged = songNamed(result, "01 Intro.flac");
    EXPECT_EQ(untagged.title, "01 Intro");
    EXPECT_EQ(untagged.artistName, "Unknown Artist");
    EXPECT_EQ(untagged.albumName, "Unknown Album");
    EXPECT_EQ(untagged.albumArtist, std::nullopt);
    EXPECT_EQ(untagged.artistId, md5Hex("unknown artist"));
    EXPECT_EQ(untagged.albumId, md5Hex("unknown album::unknown artist"));
    EXPECT_EQ(untagged.mimeType, "audio/flac");
}

TEST(LibraryScanner, AlbumsAndArtistsFollowAlbumArtistsAndFirstSeenValues) {
    auto root = test::makeTemporaryFolder("albums");
    TableReader reader;
    // One compilation with three track artists, and a plain album.
    const char* compilation[] = {"c1.mp3", "c2.mp3", "c3.mp3"};
    for (int i = 0; i < 3; ++i) {
        auto metadata = tagged("C" + std::to_string(i), "Singer " + std::to_string(i), "Hits");
        metadata.albumArtist = i == 1 ? " various ARTISTS " : "Various Artists";
        reader.tags[compilation[i]] = metadata;
    }
    const char* solo[] = {"s1.mp3", "s2.mp3", "s3.mp3"};
    for (int i = 0; i < 3; ++i) {
        reader.tags[solo[i]] = tagged("S" + std::to_string(i), "Solo", "Debut");
    }
    for (const char* name : compilation) {
        touch(root / "Hits" / name);
    }
    for (const char* name : solo) {
        touch(root / "Debut" / name);
    }

    ScanResult result = LibraryScanner(reader, root / "art", 1).scan({root});
    expectConsistent(result, 6);
    ASSERT_EQ(result.albums.size(), 2u);
    ASSERT_EQ(result.artists.size(), 2u);

    std::map<std::string, ScannedAlbum> albums;
    for (const auto& album : result.albums) {
        albums[album.name] = album;
    }
    // The album takes its artist name from its first song in walk order.
    const ScannedSong& firstHit =
        *std::find_if(result.songs.begin(), result.songs.end(),
                      [](const auto& s) { return s.albumName == "Hits"; });
    EXPECT_EQ(albums["Hits"].artistName, *firstHit.albumArtist);
    EXPECT_EQ(albums["Hits"].trackCount, 3);
    EXPECT_EQ(albums["Debut"].artistName, "Solo");
    std::set<std::string> trackArtists;
    for (const auto& song : result.songs) {
        if (song.albumName == "Hits") {
            EXPECT_EQ(song.artistId, md5Hex("various artists"));
            trackArtists.insert(song.artistName);
        }
    }
    EXPECT_EQ(trackArtists.size(), 3u);
}

TEST(LibraryScanner, AlbumYearIsTheFirstPresentInScanOrder) {
    std::vector<ScannedSong> songs(3);
    const std::optional<int64_t> years[] = {std::nullopt, 1999, 2001};
    for (int i = 0; i < 3; ++i) {
        songs[i].id = std::to_string(i);
        songs[i].albumId = "album";
        songs[i].artistId = "artist";
        songs[i].albumName = "Album";
        songs[i].artistName = "Artist";
        songs[i].year = years[i];
    }
    songs[2].albumArtPath = "/art/album.png";
    ScanResult result =
        LibraryScanner::applyAlbumArt(LibraryScanner::collectAlbumsAndArtists(std::move(songs), 4));
    ASSERT_EQ(result.albums.size(), 1u);
    EXPECT_EQ(result.albums[0].year, 1999);
    EXPECT_EQ(result.albums[0].artPath, "/art/album.png");
    EXPECT_EQ(result.unreadableCount, 4);
    for (const auto& song : result.songs) {
        EXPECT_EQ(song.albumArtPath, "/art/album.png");
    }
}

TEST(LibraryScanner, UnreadableFilesAreCountedAndNeverStopTheScan) {
    auto root = test::makeTemporaryFolder("unreadable");
    makeAudioFile(root, "good", AudioSpec().format("mp3").tag("title", "Good"));
    touch(root / "empty.flac", "");
    touch(root / "text.m4a", "this is not an MP4 file at all, only text");
    auto truncated = makeAudioFile(root, "cut", AudioSpec().format("flac").seconds(2));
    fs::resize_file(truncated, 30);
    touch(root / "broken.wav", "RIFF");

    AVAudioMetadataReader reader;
    ScanResult result = LibraryScanner(reader, root / "art").scan({root, root / "missing"});
    expectConsistent(result, 5);
    ASSERT_EQ(result.songs.size(), 1u);
    EXPECT_EQ(result.songs[0].title, "Good");
    EXPECT_EQ(result.unreadableCount, 4);
}

// Under the one length rule a file is a song only if it has an audio stream and that stream
// decodes to at least one frame; anything else is unreadable, for the reader and the scan.
TEST(LibraryScanner, FilesWithoutPlayableAudioAreUnreadable) {
    auto root = test::makeTemporaryFolder("junk");
    makeAudioFile(root, "good", AudioSpec().format("mp3").tag("title", "Good"));
    std::mt19937 random(17);
    auto randomBytes = [&](size_t size) {
        std::string bytes(size, '\0');
        for (char& c : bytes) {
            c = static_cast<char>(random());
        }
        return bytes;
    };
    std::vector<fs::path> junk = {touch(root / "noise.mp3", randomBytes(1 << 20)),
                                  touch(root / "noise.aac", randomBytes(200'000))};
    // A well-formed MP4 without a single sample, and one with a picture but no sound.
    for (auto [name, input] :
         {std::pair{"empty.m4a", "sine=d=1"}, {"silent-film.m4a", "color=d=1"}}) {
        const fs::path path = root / name;
        auto made = test::runProcess(
            {"ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i", input, "-t",
             name == std::string("empty.m4a") ? "0" : "1", "-f", "mp4", path.string()});
        ASSERT_EQ(made.exitCode, 0) << made.output;
        junk.push_back(path);
    }

    AVAudioMetadataReader reader;
    for (const auto& path : junk) {
        SCOPED_TRACE(path.filename().string());
        EXPECT_THROW((void)reader.read(path), AudioMetadataError);
    }
    ScanResult result = LibraryScanner(reader, root / "art").scan({root});
    expectConsistent(result, 5);
    ASSERT_EQ(result.songs.size(), 1u);
    EXPECT_EQ(result.songs[0].title, "Good");
    EXPECT_EQ(result.unreadableCount, 4);
}

// Killed tag writes leave ".vr-<UUID><extension>" copies of songs beside them; the scan removes
// those of exactly that form whose writer is gone, and never anything else: not a write under
// way (its writer holds the copy locked), not an empty copy a writer may have just made.
TEST(LibraryScanner, ScanRemovesOnlyStaleTagWriteTemporaries) {
    auto root = test::makeTemporaryFolder("leftovers");
    const std::string uuid = "0D7F5A3E-6D1C-4B8E-9A57-2C3D4E5F6A7B";
    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
    const auto recent = fs::file_time_type::clock::now() - std::chrono::minutes(50);
    auto leftover = [&](const fs::path& path, fs::file_time_type when) {
        touch(path, "copy of a song");
        fs::last_write_time(path, when);
        return path;
    };
    std::vector<fs::path> stale = {
        leftover(root / (".vr-" + uuid + ".mp3"), old),
        leftover(root / "Artist" / "Album" / (".vr-" + uuid + ".flac"), old),
        leftover(root / (".vr-" + uuid + ".m4a"), old),
        leftover(root / "Artist" / "Album" / (".vr-" + uuid + ".mp3"), recent),
    };
    const fs::path emptyAndOld = root / "Artist" / "Album" / (".vr-" + uuid + ".m4a");
    touch(emptyAndOld, "");
    fs::last_write_time(emptyAndOld, recent);
    stale.push_back(emptyAndOld);
    AtomicFileWriter running(root / "Artist" / "song.mp3", ".vr-" + uuid + ".mp3");
    running.write("the first bytes of a copy");
    const fs::path justMade = root / "Artist" / (".vr-" + uuid + ".flac");
    touch(justMade, "");
    std::vector<fs::path> kept = {
        running.temporaryPath(),
        justMade,
        leftover(root / (".vr-0d7f5a3e-6d1c-4b8e-9a57-2c3d4e5f6a7b.mp3"), old),
        leftover(root / (".vr-" + uuid + ".mp3.part"), old),
        leftover(root / (".vr-" + uuid + ".wav"), old),
        leftover(root / (".vr-" + uuid.substr(1) + ".mp3"), old),
        leftover(root / (".vr-" + uuid + "0.mp3"), old),
        leftover(root / ("vr-" + uuid + ".mp3"), old),
        leftover(root / (".vr-" + uuid + ".MP3"), old),
        leftover(root / "song.mp3", old),
        leftover(root / "elsewhere" / "target.mp3", old),
    };
    fs::create_directories(root / "Folder" / (".vr-" + uuid + ".mp3"));
    kept.push_back(root / "Folder" / (".vr-" + uuid + ".mp3"));
    fs::create_symlink(root / "elsewhere" / "target.mp3",
                       root / "Folder" / (".vr-" + uuid + ".m4a"));
    kept.push_back(root / "Folder" / (".vr-" + uuid + ".m4a"));

    TableReader reader;
    (void)LibraryScanner(reader, root / "art", 2).scan({root});
    for (const auto& path : stale) {
        EXPECT_FALSE(fs::exists(fs::symlink_status(path))) << path;
    }
    for (const auto& path : kept) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(path))) << path;
    }
}

// Files whose tags hold megabytes of text, written by mutagen as other taggers would: the
// library keeps the first characters of each field, cut between characters, and the lyrics
// to their own, larger bound.
TEST(LibraryScanner, HugeTagTextIsClippedBetweenCharactersWhenScanned) {
    auto root = test::makeTemporaryFolder("huge-tags");
    // Mixed widths, so that a cut by bytes would split a character somewhere.
    constexpr const char* kTagger = R"PY(
import sys
import mutagen
from mutagen.id3 import ID3, TIT2, TPE1, TALB, TCON, USLT
from mutagen.flac import FLAC
from mutagen.mp4 import MP4
path = sys.argv[1]
unit = "Ab\u00e9\u20ac\U0001f3b5 "
title = unit * (8 * 1024 * 1024 // len(unit.encode()))
artist = unit * (1024 * 1024 // len(unit.encode()))
lyrics = ("la " + unit) * (1024 * 1024 // len(("la " + unit).encode()))
f = mutagen.File(path)
if isinstance(f, FLAC):
    f["title"], f["artist"], f["album"], f["genre"], f["lyrics"] = title, artist, artist, artist, lyrics
    f.save()
elif isinstance(f, MP4):
    f["\xa9nam"], f["\xa9ART"], f["\xa9alb"], f["\xa9gen"], f["\xa9lyr"] = title, artist, artist, artist, lyrics
    f.save()
else:
    tags = ID3()
    tags.add(TIT2(encoding=3, text=title))
    tags.add(TPE1(encoding=3, text=artist))
    tags.add(TALB(encoding=3, text=artist))
    tags.add(TCON(encoding=3, text=artist))
    tags.add(USLT(encoding=3, lang="eng", desc="", text=lyrics))
    tags.save(path)
)PY";
    const std::string spelled = "Ab\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5 "; // 6 characters
    auto repeated = [](const std::string& piece, size_t characters, size_t perPiece) {
        std::string text;
        while (characters >= perPiece) {
            text += piece;
            characters -= perPiece;
        }
        size_t at = 0;
        for (size_t taken = 0; taken < characters; ++taken) {
            ++at;
            while (at < piece.size() && (static_cast<unsigned char>(piece[at]) & 0xC0) == 0x80) {
                ++at;
            }
        }
        return text + piece.substr(0, at);
    };
    const std::string clippedName = repeated(spelled, MetadataLookup::kMaxTagCharacters, 6);
    const std::string clippedLyrics =
        repeated("la " + spelled, MetadataLookup::kMaxLyricsCharacters, 9);

    for (const char* format : {"mp3", "flac", "m4a"}) {
        const auto file =
            makeAudioFile(root, std::string("huge-") + format, AudioSpec().format(format));
        const auto tagged = test::runProcess({"/usr/bin/python3", "-c", kTagger, file.string()});
        ASSERT_EQ(tagged.exitCode, 0) << tagged.output;
        ASSERT_GT(fs::file_size(file), 9u * 1024 * 1024) << format;
    }
    AVAudioMetadataReader reader;
    const ScanResult result = LibraryScanner(reader, root / "art").scan({root});
    ASSERT_EQ(result.songs.size(), 3u);
    EXPECT_EQ(result.unreadableCount, 0);
    for (const ScannedSong& song : result.songs) {
        EXPECT_EQ(song.title, clippedName) << song.filePath;
        EXPECT_EQ(song.artistName, clippedName) << song.filePath;
        EXPECT_EQ(song.albumName, clippedName) << song.filePath;
        EXPECT_EQ(song.genre, clippedName) << song.filePath;
        EXPECT_EQ(song.lyrics, clippedLyrics) << song.filePath;
        EXPECT_GT(song.durationMs, 0) << song.filePath;
    }
    ASSERT_EQ(result.albums.size(), 1u);
    EXPECT_EQ(result.albums[0].name, clippedName);

    // Stored, the three songs take a few hundred kilobytes, not tens of megabytes.
    const auto library = root / "library.db";
    {
        DatabaseOwner owner(library.string());
        LibraryDatabase& database = owner.database();
        (void)LibraryScanner(reader, root / "art").scanInto(database, {root});
    }
    uintmax_t stored = 0;
    for (const auto& entry : fs::directory_iterator(root)) {
        if (entry.path().filename().string().starts_with("library.db")) {
            stored += entry.file_size();
        }
    }
    EXPECT_LT(stored, 2u * 1024 * 1024);
}

TEST(LibraryScanner, EmptyScanStillCreatesTheArtFolder) {
    auto root = test::makeTemporaryFolder("empty");
    TableReader reader;
    auto art = root / "deep" / "art";
    for (const auto& folders : {std::vector<fs::path>{}, std::vector<fs::path>{root}}) {
        ScanResult result = LibraryScanner(reader, art).scan(folders);
        EXPECT_TRUE(result.songs.empty());
        EXPECT_TRUE(result.albums.empty());
        EXPECT_TRUE(result.artists.empty());
        EXPECT_EQ(result.unreadableCount, 0);
        EXPECT_TRUE(fs::is_directory(art));
    }
}

// A cover name is never written again once it exists, so a cover cut short by a crash would
// stay broken: it must appear under its name only whole, by a rename.
TEST(LibraryScanner, ACoverAppearsUnderItsNameOnlyByARename) {
    auto root = test::makeTemporaryFolder("cover");
    auto art = root / "art";
    fs::create_directories(art);
    TableReader reader;
    AudioFileMetadata song = tagged("T", "A", "B");
    song.artwork = "\xFF\xD8\xFF" + std::string(200000, 'c');
    reader.tags["a.mp3"] = song;
    touch(root / "music" / "a.mp3");
    test::FileEvents events(art, IN_CREATE | IN_OPEN | IN_CLOSE_WRITE | IN_MOVED_TO);

    ScanResult result = LibraryScanner(reader, art).scan({root / "music"});

    ASSERT_EQ(result.songs.size(), 1u);
    ASSERT_TRUE(result.songs[0].albumArtPath);
    const std::string name = fs::path(*result.songs[0].albumArtPath).filename().string();
    std::vector<uint32_t> onName;
    for (const auto& event : events.events()) {
        if (event.name == name) {
            onName.push_back(event.mask & ~IN_ISDIR);
        }
    }
    EXPECT_EQ(onName, std::vector<uint32_t>{IN_MOVED_TO});
    EXPECT_EQ(test::readBytes(art / name), *song.artwork);
}

TEST(LibraryScanner, FolderGivenTwiceListsItsFilesTwice) {
    auto root = test::makeTemporaryFolder("twice");
    TableReader reader;
    reader.tags["a.mp3"] = tagged("A", "X", "Y");
    reader.tags["b.mp3"] = tagged("B", "X", "Y");
    touch(root / "sub" / "a.mp3");
    touch(root / "b.mp3");

    ScanResult result = LibraryScanner(reader, root / "art").scan({root, root / "sub", root});
    expectConsistent(result, 5);
    ASSERT_EQ(result.songs.size(), 5u);
    EXPECT_EQ(result.albums.at(0).trackCount, 5);
    EXPECT_EQ(result.artists.at(0).trackCount, 5);
    EXPECT_EQ(result.artists.at(0).albumCount, 1);
}

// The album's cover is the art of its first song (in walk order) that carries any, also when
// later files are read sooner on other threads.
TEST(LibraryScanner, ParallelReadsKeepWalkOrderAndTheFirstSongsArt) {
    auto root = test::makeTemporaryFolder("order");
    auto files = std::vector<std::string>{};
    TableReader reader;
    for (int i = 0; i < 24; ++i) {
        std::string name = "t" + std::to_string(i) + ".mp3";
        files.push_back(name);
        auto metadata = tagged("T" + std::to_string(i), "Band", "Album " + std::to_string(i % 3));
        if (i >= 3) { // the first song of each album has no art
            metadata.artwork = std::string("\xFF\xD8\xFF art of ") + name;
        }
        reader.tags[name] = metadata;
        reader.delayMs[name] = (24 - i) % 7; // later files often finish first
        touch(root / name);
    }
    reader.tags.erase("t5.mp3"); // one unreadable file on the way

    ScanResult serial = LibraryScanner(reader, root / "art-serial", 1).scan({root});
    ScanResult parallel = LibraryScanner(reader, root / "art-parallel", 6).scan({root});
    expectConsistent(parallel, 24);

    ASSERT_EQ(serial.songs.size(), parallel.songs.size());
    for (size_t i = 0; i < serial.songs.size(); ++i) {
        EXPECT_EQ(serial.songs[i].filePath, parallel.songs[i].filePath);
    }
    ASSERT_EQ(serial.albums.size(), parallel.albums.size());
    for (size_t i = 0; i < serial.albums.size(); ++i) {
        EXPECT_EQ(serial.albums[i].id, parallel.albums[i].id);
        ASSERT_TRUE(serial.albums[i].artPath && parallel.albums[i].artPath);
        EXPECT_EQ(test::readBytes(*serial.albums[i].artPath),
                  test::readBytes(*parallel.albums[i].artPath));
        // The art of the first song after the art-less one, in walk order.
        const ScannedSong* firstWithArt = nullptr;
        for (const auto& song : parallel.songs) {
            std::string name = fs::path(song.filePath).filename().string();
            if (song.albumId == parallel.albums[i].id && reader.tags[name].artwork) {
                firstWithArt = &song;
                break;
            }
        }
        ASSERT_NE(firstWithArt, nullptr);
        EXPECT_EQ(test::readBytes(*parallel.albums[i].artPath),
                  *reader.tags[fs::path(firstWithArt->filePath).filename().string()].artwork);
    }
    EXPECT_EQ(parallel.unreadableCount, 1);
    EXPECT_EQ(serial.unreadableCount, 1);
}

TEST(LibraryScanner, ArtIsWrittenOnceAndAnExistingFileWins) {
    auto root = test::makeTemporaryFolder("art");
    auto art = root / "art";
    TableReader reader;
    const std::string png = "\x89PNG\r\n\x1a\n png bytes";
    const std::string webp = std::string("RIFF\0\0\0\0WEBP", 12);
    auto first = tagged("One", "Band", "Has Png");
    auto second = first;
    second.title = "Two";
    second.artwork = png;
    reader.tags["1.mp3"] = first;
    reader.tags["2.mp3"] = second;
    auto other = tagged("Three", "Band", "Kept");
    other.artwork = "\xFF\xD8\xFF jpeg bytes";
    reader.tags["3.mp3"] = other;
    auto third = tagged("Four", "Band", "Webp");
    third.artwork = webp;
    reader.tags["4.mp3"] = third;
    auto empty = tagged("Five", "Band", "Empty");
    empty.artwork = std::string();
    reader.tags["5.mp3"] = empty;
    for (const char* name : {"1.mp3", "2.mp3", "3.mp3", "4.mp3", "5.mp3"}) {
        touch(root / "music" / name);
    }
    // A cover the user chose earlier for "Kept", in another format than the file carries.
    const std::string keptId = md5Hex("kept::band");
    fs::create_directories(art);
    test::writeBytes(art / (keptId + ".png"), "user's cover");

    ScanResult result = LibraryScanner(reader, art).scan({root / "music"});
    expectConsistent(result, 5);

    const ScannedSong& one = songNamed(result, "1.mp3");
    const ScannedSong& two = songNamed(result, "2.mp3");
    ASSERT_TRUE(one.albumArtPath);
    EXPECT_EQ(one.albumArtPath, two.albumArtPath);
    EXPECT_EQ(fs::path(*one.albumArtPath), art / (md5Hex("has png::band") + ".png"));
    EXPECT_EQ(test::readBytes(*one.albumArtPath), png);

    EXPECT_EQ(songNamed(result, "3.mp3").albumArtPath, (art / (keptId + ".png")).string());
    EXPECT_EQ(test::readBytes(art / (keptId + ".png")), "user's cover");
    EXPECT_FALSE(fs::exists(art / (keptId + ".jpg")));

    EXPECT_EQ(fs::path(*songNamed(result, "4.mp3").albumArtPath).extension(), ".webp");
    EXPECT_EQ(songNamed(result, "5.mp3").albumArtPath, std::nullopt);

    // Nothing but the finished covers is left in the art folder.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(art)) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 3u);
}

// Keeps what a scan hands over, and whether two calls ever overlapped: the sink is called one
// call at a time, on any thread.
class RecordingSink final : public StagedSongsSink {
public:
    std::vector<ScannedSong> songs;
    int finished = 0;
    std::atomic<int> calls{0};
    std::atomic<bool> overlapped{false};

    void stage(std::vector<ScannedSong>& batch) noexcept override {
        const Call call(*this);
        EXPECT_EQ(finished, 0) << "a batch after the last";
        for (auto& song : batch) {
            songs.push_back(std::move(song));
        }
        batch.clear();
    }
    void finish() noexcept override {
        const Call call(*this);
        ++finished;
    }

private:
    struct Call {
        explicit Call(RecordingSink& sink) : sink(sink) {
            sink.overlapped = sink.overlapped || sink.calls.fetch_add(1) != 0;
            std::this_thread::sleep_for(std::chrono::milliseconds(1)); // room for an overlap
        }
        ~Call() { sink.calls.fetch_sub(1); }
        RecordingSink& sink;
    };
};

// A cover is written beside the reads of the files after its song: where the write fails, no
// song of the album keeps its path, neither those the sink took, in batches while the scan ran
// and at its end, nor the result's.
TEST(LibraryScanner, ArtWriteFailureLeavesTheSongsWithoutArt) {
    auto root = test::makeTemporaryFolder("artfail");
    TableReader reader;
    ScanRecord record;
    constexpr int kFiles = 700;
    for (int i = 0; i < kFiles; ++i) {
        const std::string name = std::to_string(1000 + i) + ".mp3";
        auto song = tagged("T" + std::to_string(i), "Band", i < 600 ? "Album" : "Other");
        if (i >= 2) {
            song.artwork = "\xFF\xD8\xFF jpeg " + std::to_string(i);
        }
        reader.tags[name] = song;
        reader.delayMs[name] = i % 40 == 0 ? 1 : 0;
        auto path = touch(root / "music" / name);
        if (i % 3 == 0) { // on record with another stamp: read again, kept in the result
            record.files[path.string()] = {99, 1, 0};
        }
    }
    record.placements.push_back({"Album", "Band", std::nullopt, std::nullopt});
    touch(root / "art-is-a-file");

    for (const bool sunk : {false, true}) {
        SCOPED_TRACE(sunk ? "with a sink" : "without a sink");
        RecordingSink sink;
        ScanResult result = LibraryScanner(reader, root / "art-is-a-file", 4)
                                .scan({root / "music"}, record, sunk ? &sink : nullptr);
        EXPECT_EQ(result.songs.size() + sink.songs.size(), static_cast<size_t>(kFiles));
        EXPECT_EQ(sink.songs.empty(), !sunk);
        for (const auto* songs : {&result.songs, &sink.songs}) {
            for (const ScannedSong& song : *songs) {
                EXPECT_EQ(song.albumArtPath, std::nullopt) << song.filePath;
            }
        }
        for (const ScannedAlbum& album : result.albums) {
            EXPECT_EQ(album.artPath, std::nullopt) << album.name;
        }
    }
}

// A file whose size and time match the library's record is not read: it is listed as unchanged
// and still counts in its album and artist, by the names on record.
TEST(LibraryScanner, UnchangedFilesComeFromTheRecord) {
    auto root = test::makeTemporaryFolder("known");
    auto art = root / "art";
    TableReader reader; // knows only "reread.mp3": a read of any other file fails
    auto fresh = tagged("From File", "Band", "Album");
    fresh.artwork = "\xFF\xD8\xFF the file's cover";
    reader.tags["reread.mp3"] = fresh;
    auto unchanged = touch(root / "music" / "unchanged.mp3", "12345");
    auto changed = touch(root / "music" / "changed.mp3", "123");
    auto reread = touch(root / "music" / "reread.mp3", "1");

    ScanRecord record;
    record.placements.push_back({"Album", "Band", 1999, std::nullopt});
    // The cover on record for this one was deleted.
    record.placements.push_back({"Album", "Band", 1999, (art / "gone.jpg").string()});
    auto recordFile = [&](const fs::path& path, uint32_t placement) {
        record.files[path.string()] = {static_cast<int64_t>(fs::file_size(path)),
                                       readFileStamp(path)->modifiedMs, placement};
    };
    recordFile(unchanged, 0);
    recordFile(changed, 0);
    record.files[changed.string()].fileSize = 99; // the file changed since
    recordFile(reread, 1);

    ScanResult result = LibraryScanner(reader, art).scan({root / "music"}, record);
    EXPECT_EQ(result.unreadableCount, 1); // "changed.mp3" had to be read, and the reader fails

    ASSERT_EQ(result.unchanged.size(), 1u);
    EXPECT_EQ(result.unchanged[0],
              (UnchangedFile{unchanged.string(), md5Hex("band"), 5,
                             record.files.at(unchanged.string()).lastModified}));

    ASSERT_EQ(result.songs.size(), 1u);
    const ScannedSong& again = songNamed(result, "reread.mp3");
    EXPECT_EQ(again.title, "From File");
    ASSERT_TRUE(again.albumArtPath);
    EXPECT_EQ(test::readBytes(*again.albumArtPath), *fresh.artwork);

    // The album holds both files and the cover the re-read brought back.
    ASSERT_EQ(result.albums.size(), 1u);
    EXPECT_EQ(result.albums[0],
              (ScannedAlbum{md5Hex("album::band"), "Album", "Band", again.albumArtPath, 2, 1999}));
    ASSERT_EQ(result.artists.size(), 1u);
    EXPECT_EQ(result.artists[0], (ScannedArtist{md5Hex("band"), "Band", 1, 2}));

    // Handed over, the record gives the same scan and is emptied. The cover is back now, so
    // "reread.mp3" is unchanged too.
    ScanRecord handedOver = record;
    ScanResult second = LibraryScanner(reader, art).scan({root / "music"}, std::move(handedOver));
    EXPECT_EQ(second.unchanged.size(), 2u);
    EXPECT_EQ(second.unreadableCount, 1);
    EXPECT_EQ(second.albums, result.albums);
    EXPECT_TRUE(handedOver.files.empty());
}

// A large folder's stamps are checked on several threads, a run of files each: every file must
// still get its own answer, in walk order, also at the edges of the runs.
TEST(LibraryScanner, ALargeFoldersUnchangedFilesKeepTheWalkOrder) {
    auto root = test::makeTemporaryFolder("known-large");
    TableReader reader;
    ScanRecord record;
    for (int folder = 0; folder < 3; ++folder) {
        const std::string band = "Band " + std::to_string(folder);
        record.placements.push_back({"Album", band, std::nullopt, std::nullopt});
        for (int i = 0; i < 700; ++i) {
            auto path = touch(root / band / (std::to_string(folder * 1000 + i) + ".mp3"));
            record.files[path.string()] = {1, readFileStamp(path)->modifiedMs,
                                           static_cast<uint32_t>(folder)};
        }
    }
    const auto walked = LibraryScanner::audioFiles(root);
    ASSERT_EQ(walked.size(), 2100u);
    // The first and last files, and those on either side of where runs of files meet.
    const std::set<size_t> changed = {0, 511, 512, 1023, 1024, 1535, 2099};
    std::vector<std::string> expectedUnchanged;
    std::vector<std::string> expectedRead;
    for (size_t i = 0; i < walked.size(); ++i) {
        if (changed.count(i) == 0) {
            expectedUnchanged.push_back(walked[i].string());
            continue;
        }
        expectedRead.push_back(walked[i].string());
        record.files[walked[i].string()].fileSize = 99;
        const std::string band = walked[i].parent_path().filename().string();
        reader.tags[walked[i].filename().string()] = tagged("Again", band, "Album");
    }

    ScanResult result = LibraryScanner(reader, root / "art", 4).scan({root}, record);
    EXPECT_EQ(result.unreadableCount, 0);
    std::vector<std::string> unchanged;
    for (const UnchangedFile& file : result.unchanged) {
        unchanged.push_back(file.filePath);
    }
    EXPECT_EQ(unchanged, expectedUnchanged);
    std::vector<std::string> read;
    for (const ScannedSong& song : result.songs) {
        read.push_back(song.filePath);
    }
    EXPECT_EQ(read, expectedRead);
    ASSERT_EQ(result.albums.size(), 3u);
    for (const ScannedAlbum& album : result.albums) {
        EXPECT_EQ(album.trackCount, 700) << album.artistName;
    }
}

// The walk lists folders on several threads; what it gives must still be a depth-first walk that
// descends into each folder where the file system lists it, for trees deep and wide, from every
// folder given (twice for one given twice), with the stamps of the files where it took them.
TEST(LibraryScanner, WalkOnSeveralThreadsKeepsDepthFirstOrder) {
    auto root = test::makeTemporaryFolder("walk-order");
    std::mt19937 random(7);
    // Folders of differing depth and width, files at every level, some folders empty.
    std::vector<fs::path> folders = {root / "music"};
    for (int i = 0; i < 120; ++i) {
        const fs::path parent = folders[random() % folders.size()];
        folders.push_back(parent / ("f" + std::to_string(i)));
        fs::create_directories(folders.back());
    }
    for (int i = 0; i < 900; ++i) {
        const fs::path& folder = folders[random() % folders.size()];
        touch(folder / ("s" + std::to_string(i) + (i % 7 == 0 ? ".txt" : ".mp3")),
              std::string(static_cast<size_t>(i % 13), 'x'));
    }
    const fs::path other = touch(root / "other" / "deep" / "er" / "a.flac").parent_path();

    auto reference = [](const fs::path& folder) {
        std::vector<std::string> files;
        for (auto it = fs::recursive_directory_iterator(folder); it != fs::end(it); ++it) {
            if (it->is_regular_file() && LibraryScanner::mimeTypeFor(it->path())) {
                files.push_back(it->path().string());
            }
        }
        return files;
    };
    std::vector<std::string> expected = reference(root / "music");
    ASSERT_GT(expected.size(), 700u);
    std::vector<std::string> walked;
    for (const fs::path& file : LibraryScanner::audioFiles(root / "music")) {
        walked.push_back(file.string());
    }
    EXPECT_EQ(walked, expected);

    // Through a scan: every file is listed as unchanged, in the same order, folder by folder as
    // given. Each recorded stamp holds but one, whose file was rewritten with another size.
    TableReader reader;
    ScanRecord record;
    record.placements.push_back({"Album", "Band", std::nullopt, std::nullopt});
    for (const fs::path& folder : {root / "music", root / "other"}) {
        for (const std::string& file : reference(folder)) {
            record.files[file] = {static_cast<int64_t>(fs::file_size(file)),
                                  readFileStamp(file)->modifiedMs, 0};
        }
    }
    const std::string changed = expected[expected.size() / 2];
    test::writeBytes(changed, std::string(50, 'y'));
    std::vector<std::string> order = expected;
    for (const std::string& file : reference(root / "other")) {
        order.push_back(file);
    }
    for (const std::string& file : expected) {
        order.push_back(file);
    }
    ScanResult result = LibraryScanner(reader, root / "art", 4)
                            .scan({root / "music", root / "other", root / "music"}, record);
    EXPECT_EQ(result.unreadableCount, 2); // the rewritten file, twice; the reader knows none
    std::vector<std::string> unchanged;
    for (const UnchangedFile& file : result.unchanged) {
        unchanged.push_back(file.filePath);
    }
    order.erase(std::remove(order.begin(), order.end(), changed), order.end());
    EXPECT_EQ(unchanged, order);
}

// A refresh against a stored library reads its record while the folders are walked: a file
// rewritten deep in the tree is read again and its row follows it, a new file in a new deep
// folder is added, a removed one's row goes, and every other row stays as stored.
TEST(LibraryScanner, ARefreshFindsChangesDeepInTheTree) {
    auto root = test::makeTemporaryFolder("refresh-deep");
    const fs::path music = root / "music";
    TableReader reader;
    std::vector<fs::path> files;
    for (int band = 0; band < 6; ++band) {
        for (int album = 0; album < 4; ++album) {
            const fs::path folder = music / ("Band " + std::to_string(band)) / "Albums" /
                                    ("Album " + std::to_string(album)) / "CD1";
            for (int track = 0; track < 5; ++track) {
                files.push_back(touch(folder / ("t" + std::to_string(track) + ".mp3")));
                reader.tags[files.back().filename().string()] = tagged("Song", "Band", "Album");
            }
        }
    }
    DesktopLibraryWriter library((root / "library.db").string());
    auto rows = [&] {
        std::map<std::string, std::string> byPath;
        library.read([&](ReadTransaction& tx) {
            auto statement = tx.prepare("SELECT filePath, title FROM songs");
            while (statement.step()) {
                byPath[statement.row().get<std::string>("filePath")] =
                    statement.row().get<std::string>("title");
            }
        });
        return byPath;
    };
    LibraryScanner scanner(reader, root / "art", 4);
    EXPECT_EQ(scanner.scanInto(library, {music}).usableCount(), 120);
    auto before = rows();
    ASSERT_EQ(before.size(), 120u);

    const fs::path& rewritten = files[77];
    touch(rewritten, "longer than before");
    reader.tags[rewritten.filename().string()] = tagged("Rewritten", "Band", "Album");
    const fs::path added = touch(music / "Band 9" / "Albums" / "New" / "CD2" / "new.mp3");
    reader.tags["new.mp3"] = tagged("New", "Band", "Album");
    fs::remove(files[33]);

    ScanResult again = scanner.scanInto(library, {music});
    EXPECT_EQ(again.unchanged.size(), 118u);
    EXPECT_EQ(again.unreadableCount, 0);
    auto after = rows();
    before.erase(files[33].string());
    before[rewritten.string()] = "Rewritten";
    before[added.string()] = "New";
    EXPECT_EQ(after, before);
}

// The record holds a library's paths packed under an index of its own: every path is found
// again, a path recorded twice keeps the later file, and a path never recorded is not found.
TEST(LibraryScanner, RecordedFilesFindEveryPath) {
    RecordedFiles files;
    EXPECT_TRUE(files.empty());
    EXPECT_EQ(files.find("/m/a.mp3"), nullptr);
    // Enough paths, some long, that the index and the path blocks both grow many times.
    std::vector<std::string> paths;
    for (int i = 0; i < 20000; ++i) {
        paths.push_back("/music/" + std::string(static_cast<size_t>(i % 300), 'p') + "/" +
                        std::to_string(i) + ".mp3");
        files.insert_or_assign(paths.back(), RecordedFile{i, i * 2, static_cast<uint32_t>(i % 5)});
    }
    const std::string longest = "/" + std::string(300000, 'x') + ".flac";
    files[longest] = RecordedFile{1, 2, 3};
    files.insert_or_assign(paths[17], RecordedFile{-1, -2, 4}); // a second row at one path
    files[""].fileSize = 9;

    EXPECT_EQ(files.size(), paths.size() + 2);
    for (size_t i = 0; i < paths.size(); ++i) {
        const RecordedFile* found = files.find(paths[i]);
        ASSERT_NE(found, nullptr) << paths[i];
        const int64_t n = static_cast<int64_t>(i);
        const RecordedFile expected = i == 17
                                          ? RecordedFile{-1, -2, 4}
                                          : RecordedFile{n, n * 2, static_cast<uint32_t>(i % 5)};
        EXPECT_EQ(*found, expected);
    }
    EXPECT_EQ(files.at(longest), (RecordedFile{1, 2, 3}));
    const RecordedFiles copy = files; // a copy keeps its own paths
    files = RecordedFiles();
    EXPECT_EQ(copy.size(), paths.size() + 2);
    EXPECT_EQ(copy.at(paths[17]), (RecordedFile{-1, -2, 4}));
    files = copy;
    EXPECT_EQ(files.at("").fileSize, 9);
    EXPECT_FALSE(files.contains("/music/17.mp3"));
    EXPECT_FALSE(files.contains(paths[3] + "x"));
    EXPECT_THROW((void)files.at("/nowhere.mp3"), std::out_of_range);
}

// With a sink, the songs of files the record does not know leave the scan as they are read;
// the rest of the result, albums and artists included, is what a scan without one gives.
// Between them, the sink's songs and the result's are every read song once, in walk order.
TEST(LibraryScanner, ASinkTakesTheSongsOfUnknownFilesInWalkOrder) {
    auto root = test::makeTemporaryFolder("sink");
    TableReader reader;
    ScanRecord record;
    record.placements.push_back({"Album 0", "Band", std::nullopt, std::nullopt});
    std::set<std::string> known;
    for (int i = 0; i < 700; ++i) {
        std::string name = "t" + std::to_string(i) + ".mp3";
        auto metadata = tagged("T" + std::to_string(i), "Band", "Album " + std::to_string(i / 50));
        if (i % 50 == 7) { // an album's cover comes with a song after its first
            metadata.artwork = "\xFF\xD8\xFF cover " + std::to_string(i / 50);
        }
        reader.tags[name] = metadata;
        reader.delayMs[name] = i % 3 == 0 ? 1 : 0;
        auto path = touch(root / "music" / name);
        if (i % 5 == 0) { // on record with another stamp: read again, kept in the result
            record.files[path.string()] = {99, 1, 0};
            known.insert(path.string());
        }
    }
    reader.tags.erase("t13.mp3");

    ScanResult plain = LibraryScanner(reader, root / "art", 4).scan({root / "music"}, record);
    RecordingSink sink;
    ScanResult sunk = LibraryScanner(reader, root / "art", 4).scan({root / "music"}, record, &sink);

    EXPECT_EQ(sink.finished, 1);
    EXPECT_FALSE(sink.overlapped) << "two of the sink's calls ran at once";
    EXPECT_EQ(sunk.stagedCount, static_cast<int64_t>(sink.songs.size()));
    EXPECT_EQ(sunk.usableCount(), plain.usableCount());
    EXPECT_EQ(sunk.unreadableCount, 1);
    EXPECT_EQ(sunk.albums, plain.albums);
    EXPECT_EQ(sunk.artists, plain.artists);

    std::vector<std::string> kept;
    for (const auto& song : sunk.songs) {
        EXPECT_TRUE(known.count(song.filePath)) << song.filePath;
        kept.push_back(song.filePath);
    }
    std::vector<std::string> handed;
    std::map<std::string, std::optional<std::string>> albumArt;
    for (const auto& album : plain.albums) {
        albumArt[album.id] = album.artPath;
    }
    for (const auto& song : sink.songs) {
        EXPECT_FALSE(known.count(song.filePath)) << song.filePath;
        handed.push_back(song.filePath);
        // The album's cover, or none where it came with a later song.
        if (song.albumArtPath) {
            EXPECT_EQ(song.albumArtPath, albumArt[song.albumId]) << song.filePath;
        }
    }
    std::vector<std::string> everyRead;
    std::vector<std::string> keptInPlain;
    for (const auto& song : plain.songs) {
        everyRead.push_back(song.filePath);
        if (known.count(song.filePath)) {
            keptInPlain.push_back(song.filePath);
        }
    }
    EXPECT_EQ(kept, keptInPlain);
    std::vector<std::string> handedInPlain;
    for (const auto& path : everyRead) {
        if (!known.count(path)) {
            handedInPlain.push_back(path);
        }
    }
    EXPECT_EQ(handed, handedInPlain);
    EXPECT_EQ(handed.size() + kept.size(), 699u);
}

TEST(LibraryScanner, RealFilesOfEveryFormatBecomeSongs) {
    auto root = test::makeTemporaryFolder("real");
    auto album = root / "Ærtist" / "Álbum";
    fs::create_directories(album);
    makeAudioFile(album, "01",
                  AudioSpec()
                      .format("mp3")
                      .cover()
                      .tag("title", "Uno")
                      .tag("artist", "Ærtist")
                      .tag("album", "Álbum")
                      .tag("track", "1/4"));
    makeAudioFile(album, "02",
                  AudioSpec()
                      .format("flac")
                      .cover()
                      .tag("title", "Dos")
                      .tag("artist", "Ærtist")
                      .tag("album", "Álbum")
                      .tag("track", "2/4"));
    makeAudioFile(album, "03",
                  AudioSpec()
                      .format("m4a")
                      .tag("title", "Tres")
                      .tag("artist", "Ærtist")
                      .tag("album", "Álbum")
                      .tag("track", "3/4"));
    makeAudioFile(album, "04", AudioSpec().format("wav"));

    AVAudioMetadataReader reader;
    ScanResult result = LibraryScanner(reader, root / "art").scan({root});
    expectConsistent(result, 4);
    EXPECT_EQ(result.unreadableCount, 0);
    const ScannedSong& uno = songNamed(result, "01.mp3");
    EXPECT_EQ(uno.albumId, md5Hex("álbum::ærtist"));
    EXPECT_EQ(uno.trackNumber, 1);
    EXPECT_NEAR(static_cast<double>(uno.durationMs), 1000, 60);
    EXPECT_EQ(uno.sampleRate, 44100);
    ASSERT_TRUE(uno.albumArtPath);
    EXPECT_EQ(songNamed(result, "03.m4a").albumArtPath, uno.albumArtPath);
    EXPECT_EQ(songNamed(result, "04.wav").title, "04");
    EXPECT_EQ(songNamed(result, "04.wav").mimeType, "audio/wav");
}

} // namespace
} // namespace vorrata

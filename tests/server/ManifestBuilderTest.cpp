/*
 * Exercises ManifestBuilder::build, which turns a ManifestInputs value and a set of lookup
 * callbacks into one JSON document. library() supplies the inputs, Disk answers the callbacks from
 * in-memory maps, and each test changes a few fields, builds, and checks the outcome. The golden
 * test compares raw text and so fixes key order and omissions; the others parse the text and look
 * at ids or single keys. The tests share library() and address its songs and albums by position,
 * so a change to that data shifts expected values in several of them.
 */
#include "server/AudioTranscoder.h"
#include "server/ManifestBuilder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <limits>
#include <map>

namespace vorrata {
namespace {

using nlohmann::json;
using std::filesystem::path;

// Fills the fields a test rarely cares about and leaves the rest at the defaults of
// ManifestSongRow. The title and file path read row.id, because id itself has already been moved
// from.
ManifestSongRow song(std::string id, std::string albumId, std::string artistId) {
    ManifestSongRow row;
    row.id = std::move(id);
    row.title = "T " + row.id;
    row.artistName = "Artist " + artistId;
    // Must come before albumId is moved into the row; after the move its content is unspecified
    // and the name could lose its id. The same holds for artistId above.
    row.albumName = "Album " + albumId;
    row.albumId = std::move(albumId);
    row.artistId = std::move(artistId);
    row.durationMs = 1000;
    row.filePath = "/m/" + row.id + ".mp3";
    row.fileSize = 10;
    row.mimeType = "audio/mpeg";
    return row;
}

/** The small library of the golden document. */
ManifestInputs library() {
    // s1 and s2 share album al1, s3 is the one song of al2, and s4 is named by no sync row but by
    // playlist p1. That gives the builder synced songs and a playlist-only song in one input.
    ManifestInputs in;
    ManifestSongRow s1 = song("s1", "al1", "ar1");
    s1.title = "One";
    s1.artistName = "Ann";
    s1.albumName = "First";
    s1.albumArtist = "Ann";
    s1.trackNumber = 1;
    s1.discNumber = 1;
    s1.durationMs = 180'000;
    s1.filePath = "/m/01 One.flac";
    s1.fileSize = 30'000'000;
    s1.lastModified = 1'600'000'000'000;
    // The capitals matter: the golden text expects this song to be converted, so the MIME check
    // has to ignore case.
    s1.mimeType = "audio/FLAC";
    s1.bitrate = 900'000;
    s1.year = 2001;
    s1.sampleRate = 44'100;
    s1.genre = "Pop";
    s1.composer = "C";
    s1.isFavorite = true;
    s1.favoritedAt = 1'650'000'000'000;
    s1.loudnessLufs = -10.5;
    s1.truePeakDb = -1.25;
    s1.loudnessMeasured = true;
    s1.lyricsState = "v1";
    ManifestSongRow s2 = song("s2", "al1", "ar2");
    s2.title = "Two";
    s2.artistName = "Bo";
    s2.albumName = "First";
    s2.albumArtist = std::nullopt;
    s2.filePath = "/m/two.mp3";
    s2.fileSize = 4000;
    s2.lastModified = 5;
    s2.bitrate = 320'000;
    s2.favoritedAt = 12; // left over from an earlier favourite
    s2.lyricsState = "instrumental";
    ManifestSongRow s3 = song("s3", "al2", "ar1");
    s3.title = "Three";
    s3.artistName = "Ann";
    s3.albumName = "Second";
    s3.durationMs = 2000;
    s3.filePath = "/m/three.ogg";
    // The two nulls are written differently: a null size becomes "fileSize":0, while a null MIME
    // type drops its key.
    s3.fileSize = std::nullopt;
    s3.mimeType = std::nullopt;
    s3.lastModified = 6;
    // A favourite without a time writes isFavorite alone. s2 is the reverse, a time without the
    // flag, and writes neither key.
    s3.isFavorite = true;
    // Zero is a real measurement here and must appear as 0, so a builder that tested the value for
    // truth instead of presence would fail.
    s3.loudnessLufs = 0.0;
    s3.truePeakDb = -0.5;
    s3.loudnessMeasured = true;
    ManifestSongRow s4 = song("s4", "al3", "ar3");
    s4.title = "Four";
    s4.artistName = "Cy";
    s4.albumName = "Third";
    s4.durationMs = 3000;
    s4.isFavorite = true;
    s4.favoritedAt = 77;
    s4.lyricsState = "none";
    in.songs = {s1, s2, s3, s4};
    // Sorted neither by id nor by name. The expected documents list artists in this same order, so
    // the builder has to filter the list without sorting it.
    in.artists = {{"ar2", "Bo", 1, 1, std::nullopt},
                  {"ar3", "Cy", 1, 1, std::nullopt},
                  {"ar1", "Ann", 2, 2, "/img/ar1.jpg"}};
    in.albums = {{"al1", "First", "Ann", 2, "Pop", 2001},
                 {"al2", "Second", "Ann", 1, std::nullopt, std::nullopt},
                 {"al3", "Third", "Cy", 1, std::nullopt, std::nullopt}};
    ManifestPlaylistRow p1;
    p1.id = "p1";
    p1.name = "Mix";
    // s4 is repeated and s9 matches no song. The playlist's own trackIds keep all four entries,
    // while playlistOnlySongs lists s4 once and skips s9.
    p1.trackIds = {"s1", "s4", "s4", "s9"};
    p1.artPath = "/pl/p1.jpg";
    // A true coverShadow writes no key, whereas p3, which leaves the field at its default, writes
    // "coverShadow":false.
    p1.coverShadow = true;
    // Initialised by position, so reordering the fields of ManifestPlaylistRow would shift these
    // values. The last one, 99, is archivedAt, which sends the playlist to archivedPlaylists; the
    // style JSON before it is emitted as an escaped string, not as a nested object.
    ManifestPlaylistRow p2{"p2",         "Old",          {"s2"},  false,
                           std::nullopt, "/pl/p2bg.jpg", "Serif", "#fff",
                           false,        R"({"a":1})",   99};
    ManifestPlaylistRow p3;
    p3.id = "p3";
    p3.name = "Recent";
    p3.isAuto = true;
    in.playlists = {p1, p2, p3};
    in.syncRows = {{"d", SyncTargetType::Album, "al1"}, {"d", SyncTargetType::Song, "s3"}};
    in.conversion = {true, 256};
    in.hostName = "desk";
    in.timestamp = 1'700'000'000'123;
    in.offDevice = true;
    in.relaySeq = 7;
    // Derived from syncRows at this moment. Tests that replace syncRows afterwards keep this older
    // selection, which does no harm as long as they don't check the syncSelection key.
    in.syncSelection = SyncSelection::fromRows(in.syncRows);
    in.canChooseSync = false;
    return in;
}

// Holds the answers to the builder's questions about files, so no test touches a real one. The
// lambdas from lookups() capture this object by pointer, so it must outlive each build that uses
// them.
struct Disk {
    std::map<std::string, int64_t> times{{"/img/ar1.jpg", 1111}, {"/art/al1.jpg", 2222}};
    std::map<std::string, path> art{{"al1", "/art/al1.jpg"}, {"al3", "/art/al3.png"}};
    // Paths of playlist images that count as present. p1's art and p2's background are both here,
    // giving hasArt for the first and hasCoverBg for the second.
    std::set<std::string> existing{"/pl/p1.jpg", "/pl/p2bg.jpg"};
    std::map<std::string, int64_t> converted;
    // Keeps counting across builds on the same Disk, so a check of one build has to run before the
    // next starts.
    int artLookups = 0;

    ManifestLookups lookups() {
        // Designated initialisers must follow the declaration order of ManifestLookups, so a new
        // callback goes in the matching place.
        return ManifestLookups{
            .artistImage = [](const ManifestArtistRow& a) -> std::optional<path> {
                if (a.artUri)
                    return path(*a.artUri);
                return std::nullopt;
            },
            .albumArt = [this](const std::string& id) -> std::optional<path> {
                ++artLookups;
                auto found = art.find(id);
                if (found == art.end())
                    return std::nullopt;
                return found->second;
            },
            .exists =
                [this](const std::optional<std::string>& p) { return p && existing.count(*p) > 0; },
            .isLossless =
                [](const ManifestSongRow& song) {
                    // Uses the real transcoder rule instead of a table, so the conversion tests
                    // also depend on how it judges MIME types and file extensions.
                    return AudioTranscoder::needsConversion(song.mimeType, song.filePath);
                },
            .convertedSize = [this](const std::string& id) -> std::optional<int64_t> {
                auto found = converted.find(id);
                if (found == converted.end())
                    return std::nullopt;
                return found->second;
            },
            .mtimeMillis =
                [this](const path& file) {
                    auto found = times.find(file.string());
                    // An unlisted file reports 0 instead of failing.
                    return found == times.end() ? int64_t{0} : found->second;
                },
        };
    }
};

TEST(ManifestBuilder, GoldenDocumentKeepsKeyOrderAndOmissions) {
    Disk disk;
    std::string document = ManifestBuilder::build(library(), disk.lookups());
    // Absent optional values are omitted, not written as null. The s4 entry under
    // playlistOnlySongs has a shorter shape than a synced song: no file name, size or MIME type,
    // but a hasArt key.
    const char* expected =
        R"({"hostName":"desk","timestamp":1700000000123,"convertLossless":true,"convertBitrate":256,)"
        R"("songs":[)"
        R"({"id":"s1","title":"One","artistName":"Ann","albumName":"First","albumId":"al1",)"
        R"("artistId":"ar1","albumArtist":"Ann","trackNumber":1,"discNumber":1,"durationMs":180000,)"
        R"("fileName":"01 One.m4a","fileSize":5760000,"lastModified":1600000000000,)"
        R"("mimeType":"audio/mp4","bitrate":256,"genre":"Pop","composer":"C","year":2001,)"
        R"("sampleRate":44100,"isLossless":true,"isFavorite":true,"favoritedAt":1650000000000,)"
        R"("loudnessLufs":-10.5,"truePeakDb":-1.25,"lyrics":"v1"},)"
        R"({"id":"s2","title":"Two","artistName":"Bo","albumName":"First","albumId":"al1",)"
        R"("artistId":"ar2","durationMs":1000,"fileName":"two.mp3","fileSize":4000,)"
        R"("lastModified":5,"mimeType":"audio/mpeg","bitrate":320000,"lyrics":"instrumental"},)"
        R"({"id":"s3","title":"Three","artistName":"Ann","albumName":"Second","albumId":"al2",)"
        R"("artistId":"ar1","durationMs":2000,"fileName":"three.ogg","fileSize":0,)"
        R"("lastModified":6,"isFavorite":true,"loudnessLufs":0,"truePeakDb":-0.5}],)"
        R"("artists":[{"id":"ar2","name":"Bo","albumCount":1,"trackCount":1,"hasImage":false},)"
        R"({"id":"ar1","name":"Ann","albumCount":2,"trackCount":2,"hasImage":true,)"
        R"("imageModified":1111}],)"
        R"("albums":[{"id":"al1","name":"First","artistName":"Ann","trackCount":2,"genre":"Pop",)"
        R"("year":2001,"hasArt":true,"artModified":2222},)"
        R"({"id":"al2","name":"Second","artistName":"Ann","trackCount":1,)"
        R"("albumLoudnessLufs":0,"albumPeakDb":-0.5}],)"
        R"("playlists":[{"id":"p1","name":"Mix","trackIds":["s1","s4","s4","s9"],"isAuto":false,)"
        R"("hasArt":true},)"
        R"({"id":"p3","name":"Recent","trackIds":[],"isAuto":true,"hasArt":false,)"
        R"("coverShadow":false}],)"
        R"("archivedPlaylists":[{"id":"p2","name":"Old","trackIds":["s2"],"isAuto":false,)"
        R"("hasArt":false,"hasCoverBg":true,"coverFont":"Serif","coverFontColor":"#fff",)"
        R"("coverShadow":false,"coverTitleStyle":"{\"a\":1}","archivedAt":99}],)"
        R"("playlistOnlySongs":[{"id":"s4","title":"Four","artistName":"Cy","albumName":"Third",)"
        R"("albumId":"al3","artistId":"ar3","durationMs":3000,"hasArt":true,"favoritedAt":77,)"
        R"("lyrics":"none"}],)"
        R"("relaySeq":7,"syncSelection":{"wholeLibrary":false,"targets":[)"
        R"({"kind":"ALBUM","id":"al1"},{"kind":"SONG","id":"s3"}]},"canChooseSync":false,)"
        R"("normalizationTargetLufs":-16})";
    // Compared as text because nlohmann::json sorts object keys when parsing, which would hide a
    // change of order.
    EXPECT_EQ(document, expected);
    // al1 and al2 are looked up for the album list and al3 for the hasArt of s4. al2 has no art,
    // so a miss counts as one lookup too.
    EXPECT_EQ(disk.artLookups, 3) << "each album's art is looked up once per build";

    // Without offDevice: no relay cursor, selection, choice or playlist-only songs, and only
    // the playlists the rows name.
    ManifestInputs plain = library();
    // relaySeq, syncSelection and canChooseSync stay set in the inputs, so the flag alone has to
    // keep them out.
    plain.offDevice = false;
    json doc = json::parse(ManifestBuilder::build(plain, disk.lookups()));
    for (const char* key : {"relaySeq", "syncSelection", "canChooseSync", "playlistOnlySongs",
                            "archivedPlaylists", "version"}) {
        EXPECT_FALSE(doc.contains(key)) << key;
    }
    // The sync rows name no playlist, yet the key stays with an empty array, unlike
    // archivedPlaylists, which disappears.
    EXPECT_EQ(doc["playlists"], json::array());
}

// Returns the ids in document order, so comparisons check order as well as content. A null value
// yields an empty list, since iterating over a JSON null visits nothing.
std::vector<std::string> ids(const json& list) {
    std::vector<std::string> out;
    for (const auto& item : list)
        out.push_back(item["id"].get<std::string>());
    return out;
}

TEST(ManifestBuilder, SyncRowsChooseSongsArtistsAlbumsAndPlaylists) {
    using Rows = std::vector<SyncConfigRow>;
    using Ids = std::vector<std::string>;
    auto row = [](SyncTargetType type, std::string target) {
        return SyncConfigRow{"d", type, std::move(target)};
    };
    // One set of rows with the ids expected in each list. In the offDevice case with s3 synced, p1
    // contributes s1 and s4, its second s4 and unknown s9 add nothing, and p2 contributes s2,
    // giving s1, s4, s2. In the artist case s2 stays out although its album al1 is listed, because
    // its artist id is ar2.
    struct Case {
        const char* name;
        Rows rows;
        bool offDevice;
        Ids songs, artists, albums, playlists, archived, playlistOnly;
    } cases[] = {
        {"whole library wins over the rest",
         {row(SyncTargetType::Song, "s1"), row(SyncTargetType::FullLibrary, "")},
         false,
         {"s1", "s2", "s3", "s4"},
         {"ar2", "ar3", "ar1"},
         {"al1", "al2", "al3"},
         {"p1", "p3"},
         {"p2"},
         {}},
        {"no rows, no offDevice", {}, false, {}, {}, {}, {}, {}, {}},
        {"no rows lists nothing even offDevice", {}, true, {}, {}, {}, {}, {}, {}},
        {"a missing playlist and a missing song add nothing",
         {row(SyncTargetType::Playlist, "gone"), row(SyncTargetType::Song, "s9")},
         false,
         {},
         {},
         {},
         {},
         {},
         {}},
        {"an archived playlist syncs and is listed as archived",
         {row(SyncTargetType::Playlist, "p2")},
         false,
         {"s2"},
         {"ar2"},
         {"al1"},
         {},
         {"p2"},
         {}},
        {"an artist brings the songs of its own artist id",
         {row(SyncTargetType::Artist, "ar1")},
         false,
         {"s1", "s3"},
         {"ar1"},
         {"al1", "al2"},
         {},
         {},
         {}},
        {"offDevice lists every playlist and the songs they need once, in first order",
         {row(SyncTargetType::Song, "s3")},
         true,
         {"s3"},
         {"ar1"},
         {"al2"},
         {"p1", "p3"},
         {"p2"},
         {"s1", "s4", "s2"}},
        {"offDevice with the whole library needs no playlist-only songs",
         {row(SyncTargetType::FullLibrary, "")},
         true,
         {"s1", "s2", "s3", "s4"},
         {"ar2", "ar3", "ar1"},
         {"al1", "al2", "al3"},
         {"p1", "p3"},
         {"p2"},
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ManifestInputs in = library();
        in.syncRows = c.rows;
        in.offDevice = c.offDevice;
        Disk disk;
        json doc = json::parse(ManifestBuilder::build(in, disk.lookups()));
        EXPECT_EQ(ids(doc["songs"]), c.songs);
        EXPECT_EQ(ids(doc["artists"]), c.artists);
        EXPECT_EQ(ids(doc["albums"]), c.albums);
        EXPECT_EQ(ids(doc["playlists"]), c.playlists);
        // value() reads with a default and adds nothing. doc["archivedPlaylists"] would insert a
        // null for a missing key and make the contains() check below true.
        EXPECT_EQ(ids(doc.value("archivedPlaylists", json::array())), c.archived);
        EXPECT_EQ(doc.contains("archivedPlaylists"), !c.archived.empty());
        EXPECT_EQ(ids(doc.value("playlistOnlySongs", json::array())), c.playlistOnly);
        EXPECT_EQ(doc.contains("playlistOnlySongs"), !c.playlistOnly.empty());
    }
}

TEST(ManifestBuilder, AlbumLoudnessCountsEverySongOfTheAlbumSyncedOrNot) {
    ManifestInputs in = library();
    in.syncRows = {{"d", SyncTargetType::Song, "s1"}};
    Disk disk;
    json doc = json::parse(ManifestBuilder::build(in, disk.lookups()));
    ASSERT_EQ(ids(doc["albums"]), std::vector<std::string>{"al1"});
    EXPECT_FALSE(doc["albums"][0].contains("albumLoudnessLufs")) << "s2 of al1 is not measured";
    EXPECT_FALSE(doc["albums"][0].contains("albumPeakDb"));

    // s2 is still not synced; measuring it is enough to complete al1 and make both album values
    // appear.
    in.songs[1].loudnessMeasured = true;
    in.songs[1].loudnessLufs = -10.5;
    in.songs[1].truePeakDb = -3.0;
    doc = json::parse(ManifestBuilder::build(in, disk.lookups()));
    // Both songs have the same loudness, so their average is -10.5 however they are weighted; the
    // comparison allows for rounding. The peak is the larger of -1.25 and -3.0.
    EXPECT_DOUBLE_EQ(doc["albums"][0]["albumLoudnessLufs"].get<double>(), -10.5);
    EXPECT_EQ(doc["albums"][0]["albumPeakDb"].get<double>(), -1.25);
}

TEST(ManifestBuilder, ConvertedSongsAnnounceTheCachedSizeOrAnEstimate) {
    ManifestInputs in = library();
    in.syncRows = {{"d", SyncTargetType::FullLibrary, ""}};
    // With no MIME type the extension has to decide, and its mixed case must not matter.
    in.songs[1].mimeType = std::nullopt;
    in.songs[1].filePath = "/m/Two.FlaC";
    in.songs[1].durationMs = 180'000;
    Disk disk;
    // The estimate for s2 would be the same 5,760,000 bytes as for s1, so this different number
    // shows that the cached size wins.
    disk.converted["s2"] = 5'000'123;
    json doc = json::parse(ManifestBuilder::build(in, disk.lookups()));
    const json& songs = doc["songs"];
    EXPECT_EQ(songs[0]["fileSize"], 5'760'000) << "256 kbit/s over 180 s, no cached copy";
    EXPECT_EQ(songs[1]["fileSize"], 5'000'123);
    EXPECT_EQ(songs[1]["fileName"], "Two.m4a");
    EXPECT_EQ(songs[1]["isLossless"], true);
    EXPECT_EQ(songs[3]["mimeType"], "audio/mpeg") << "an MP3 is never converted";
    EXPECT_FALSE(songs[3].contains("isLossless"));

    // With conversion off the bitrate setting is ignored, and s1 must show its stored name, size,
    // type and bitrate again.
    in.conversion = {false, 256};
    doc = json::parse(ManifestBuilder::build(in, disk.lookups()));
    EXPECT_FALSE(doc.contains("convertLossless"));
    EXPECT_FALSE(doc.contains("convertBitrate"));
    EXPECT_EQ(doc["songs"][0]["fileName"], "01 One.flac");
    EXPECT_EQ(doc["songs"][0]["fileSize"], 30'000'000);
    EXPECT_EQ(doc["songs"][0]["mimeType"], "audio/FLAC");
    EXPECT_EQ(doc["songs"][0]["bitrate"], 900'000);
}

TEST(ManifestBuilder, NonFiniteLoudnessIsLeftOutAndCounted) {
    ManifestInputs in = library();
    in.syncRows = {{"d", SyncTargetType::FullLibrary, ""}};
    const double inf = std::numeric_limits<double>::infinity();
    // JSON has no notation for infinity or NaN, so such a value has to be dropped. Each field is
    // judged separately: s1 loses its loudness and keeps its peak.
    in.songs[0].loudnessLufs = inf;
    in.songs[2].truePeakDb = std::nan("");
    in.offDevice = true;
    Disk disk;
    int dropped = 0;
    std::string text = ManifestBuilder::build(in, disk.lookups(), &dropped);
    json doc = json::parse(text);
    EXPECT_FALSE(doc["songs"][0].contains("loudnessLufs"));
    EXPECT_EQ(doc["songs"][0]["truePeakDb"], -1.25);
    EXPECT_FALSE(doc["songs"][2].contains("truePeakDb"));
    // al2's one song has a NaN peak, so neither album value can be written.
    EXPECT_FALSE(doc["albums"][1].contains("albumLoudnessLufs"));
    EXPECT_FALSE(doc["albums"][1].contains("albumPeakDb"));
    // The two song fields account for two. al2 lacks both of its keys but adds just one to the
    // count.
    EXPECT_EQ(dropped, 3);
}

} // namespace
} // namespace vorrata

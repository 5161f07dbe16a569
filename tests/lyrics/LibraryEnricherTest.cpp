/*
 * Runs the enricher that fills in missing artist photos and album covers, and checks what it asks
 * for, stores and leaves alone. The fixture puts rows into a library under a temporary home, runs
 * the enricher against a fake server, then reads back the rows, the files and the requests the
 * server saw. Where the order of steps or an outage matters, a test builds the enricher from its
 * own lookup functions and logs their calls together with the progress texts. A run handles
 * artists first and albums second, and the expected event lists depend on that order.
 */
#include "lyrics/LibraryEnricher.h"

#include "database/ArtStore.h"
#include "database/DesktopLibraryWriter.h"
#include "database/LibraryPaths.h"
#include "net/QtHttpTransport.h"

#include "fakes/ArtworkFake.h"
#include "fakes/FakeHttpServer.h"
#include "support/QtPrinters.h"
#include "support/ScopedHome.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace vorrata {
namespace {

namespace fs = std::filesystem;
using test::FakeHttpServer;
using test::FakeReply;
using test::FakeRequest;

// Ids as the scan makes them: 32 hexadecimal digits.
std::string hexId(int n) {
    // Pads on the left with 'a', itself a hexadecimal digit: hexId(12) is thirty 'a's followed by
    // "12". The number must not be negative, as a minus sign is no hexadecimal digit.
    std::string id = std::to_string(n);
    return std::string(32 - id.size(), 'a') + id;
}

// The two nullable picture columns of an artist: the path of the local file and the address it
// came from. The second can also hold the marker "user_edit" instead of an address.
struct ArtistRow {
    std::optional<std::string> artUri;
    std::optional<std::string> artistImageUrl;
};

// Creates the parent directories first, because an ofstream does not, and writes in binary mode so
// that the picture bytes arrive unchanged.
void writeFile(const fs::path& path, const QByteArray& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
}

// Gives each test a fresh home, server and library. Tests adjust the services or the server's
// handler before they start a run, because the enricher is built from the services at that point.
class LibraryEnricherTest : public testing::Test {
protected:
    LibraryEnricherTest() {
        // Both kinds of search go to the same fake and are told apart by path: "/search/artist"
        // for artists and "/search" for albums. The intervals are zero so that pacing plays no
        // part unless a test sets it.
        services.albumSearchBase = fake.url();
        services.artistSearchBase = fake.url();
        services.allowLoopbackHttp = true;
        services.albumSearchInterval = std::chrono::milliseconds(0);
        services.artistSearchInterval = std::chrono::milliseconds(0);
        fake.setHandler(test::artworkHandler());
    }

    void addArtist(const std::string& id, const std::string& name,
                   std::optional<std::string> artUri = std::nullopt,
                   std::optional<std::string> imageUrl = std::nullopt) {
        writer.write([&](WriteTransaction& tx) {
            tx.prepare("INSERT INTO artists (id, name, artUri, artistImageUrl) VALUES (?, ?, ?, ?)")
                .bindAll(id, name, artUri, imageUrl)
                .run();
        });
    }

    void addAlbum(const std::string& id, const std::string& name, const std::string& artist,
                  std::optional<std::string> artPath = std::nullopt) {
        writer.write([&](WriteTransaction& tx) {
            tx.prepare("INSERT INTO albums (id, name, artistName, artPath) VALUES (?, ?, ?, ?)")
                .bindAll(id, name, artist, artPath)
                .run();
        });
    }

    ArtistRow artist(const std::string& id) {
        return writer.read([&](ReadTransaction& tx) {
            // The id must exist: step() has to land on a row before its columns can be read.
            auto select = tx.prepare("SELECT artUri, artistImageUrl FROM artists WHERE id = ?");
            select.bindAll(id);
            EXPECT_TRUE(select.step());
            return ArtistRow{select.row().optional<std::string>("artUri"),
                             select.row().optional<std::string>("artistImageUrl")};
        });
    }

    std::optional<std::string> artPath(const std::string& albumId) {
        return writer.read([&](ReadTransaction& tx) {
            auto select = tx.prepare("SELECT artPath FROM albums WHERE id = ?");
            select.bindAll(albumId);
            EXPECT_TRUE(select.step());
            return select.row().optional<std::string>("artPath");
        });
    }

    /** Runs the enricher of the library refresh against the fake; returns the progress texts. */
    std::vector<std::string> runOnline() {
        // waitFor returns only when the coroutine has finished, so the callback's reference to
        // this local list stays valid throughout. The empty stop token means that nothing can cut
        // the run short.
        std::vector<std::string> texts;
        auto enricher = LibraryEnricher::online(writer, transport, services, recordedSleep());
        QCoro::waitFor(
            enricher.run([&texts](const std::string& text) { texts.push_back(text); }, {}));
        return texts;
    }

    LibraryEnricher::Sleep recordedSleep() {
        // Notes the wait that was asked for and finishes at once, so tests can check durations
        // without spending them. The function holds a pointer to the fixture and must not be
        // called after the fixture is gone.
        return [this](std::chrono::nanoseconds wait, std::stop_token) -> QCoro::Task<void> {
            sleeps.push_back(wait);
            co_return;
        };
    }

    /** The decoded query values of the fake's requests to `path`, in order. */
    std::vector<QString> searched(const QByteArray& path, const QString& key) const {
        std::vector<QString> values;
        for (const QByteArray& target : fake.targets()) {
            // The whole path must match, so asking for "/search" does not also collect the
            // "/search/artist" requests. Values are fully decoded to compare equal to names
            // containing "&", quotes or newlines.
            if (test::targetPath(target) == path) {
                values.push_back(QUrlQuery(QUrl(QString::fromUtf8(target)))
                                     .queryItemValue(key, QUrl::FullyDecoded));
            }
        }
        return values;
    }

    std::vector<QByteArray> images() const {
        std::vector<QByteArray> targets;
        for (const QByteArray& target : fake.targets()) {
            if (target.startsWith("/images/")) {
                targets.push_back(target);
            }
        }
        return targets;
    }

    static bool artistImageFileWritten(const std::string& id) {
        // The extension depends on the picture that was downloaded, so a file under any of the
        // three counts as written.
        for (const char* extension : {".jpg", ".png", ".webp"}) {
            if (fs::exists(LibraryPaths::artistImagesDirectory() / (id + extension))) {
                return true;
            }
        }
        return false;
    }

    // Members are built in this order and destroyed in reverse, so the temporary home is in place
    // before the library writer is constructed and outlasts it.
    test::ScopedHome home;
    FakeHttpServer fake;
    OnlineServices services;
    // The transport is built before the constructor's body fills in the services, so it gets its
    // own settings with loopback HTTP allowed.
    QtHttpTransport transport{[] {
        OnlineServices loopback;
        loopback.allowLoopbackHttp = true;
        return loopback;
    }()};
    DesktopLibraryWriter writer;
    std::vector<std::chrono::nanoseconds> sleeps;
};

TEST_F(LibraryEnricherTest, ReportsEachItemBeforeItsLookupAndNothingForAnEmptyPhase) {
    for (int i = 1; i <= 3; ++i) {
        addArtist(hexId(i), "Artist " + std::to_string(i));
    }
    std::vector<std::string> events;
    // Uses the constructor that takes the three lookups directly: artist name to address, address
    // to bytes, and artist with album to cover bytes. Since the name lookup finds nothing, the
    // download function has nothing to fetch.
    LibraryEnricher enricher(
        writer, LibraryPaths::artistImagesDirectory(), LibraryPaths::artDirectory(),
        [&events](std::string name, std::stop_token) -> QCoro::Task<std::optional<std::string>> {
            events.push_back("lookup " + name);
            co_return std::nullopt;
        },
        [](std::string, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            co_return std::nullopt;
        },
        [&events](std::string, std::string album,
                  std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            events.push_back("album " + album);
            co_return std::nullopt;
        });
    QCoro::waitFor(
        enricher.run([&events](const std::string& text) { events.push_back(text); }, {}));
    EXPECT_EQ(events,
              (std::vector<std::string>{"Downloading artist images (1/3)", "lookup Artist 1",
                                        "Downloading artist images (2/3)", "lookup Artist 2",
                                        "Downloading artist images (3/3)", "lookup Artist 3"}));
    // Without albums the second phase does not even create its directory.
    EXPECT_FALSE(fs::exists(LibraryPaths::artDirectory()));

    addAlbum(hexId(9), "Only", "Artist 1");
    events.clear();
    QCoro::waitFor(
        enricher.run([&events](const std::string& text) { events.push_back(text); }, {}));
    // Only the last two events are compared, so it does not matter here whether the artists are
    // looked up again in this second run.
    EXPECT_EQ(events.back(), "album Only");
    EXPECT_EQ(events[events.size() - 2], "Downloading album art (1/1)");
}

TEST_F(LibraryEnricherTest, SelectsArtistsThatLackAPhotoAndResetsOnlyTheExactVariousArtists) {
    const fs::path kept = LibraryPaths::artistImagesDirectory() / (hexId(5) + ".jpg");
    writeFile(kept, test::fakePicture("jpg"));
    // Seven of the eight rows test a reason to skip or to search. The first equals "various
    // artists" apart from case, so its pictures are cleared; the second matches only after
    // trimming, so it is skipped but keeps them.
    addArtist(hexId(1), "VARIOUS ARTISTS", "/old/va.jpg", "https://old/va.jpg");
    addArtist(hexId(2), " Various Artists\n", "/old/padded.jpg", "https://old/padded.jpg");
    addArtist(hexId(3), "Unknown Artist");
    // The file is missing, yet the "user_edit" marker keeps this artist out of the search and must
    // survive the run.
    addArtist(hexId(4), "Chosen", (LibraryPaths::artistImagesDirectory() / "gone.jpg").string(),
              "user_edit");
    addArtist(hexId(5), "Has Photo", kept.string(), "https://old/kept.jpg");
    // Trimmed, this is the placeholder "va", whereas "Various Artists 2" below is an ordinary name
    // and is searched for.
    addArtist(hexId(6), " va ");
    addArtist(hexId(7), "Name with / .. & + \"quotes\"\nand a newline");
    addArtist(hexId(8), "Various Artists 2");

    const auto texts = runOnline();

    EXPECT_EQ(searched("/search/artist", "q"),
              (std::vector<QString>{"Name with / .. & + \"quotes\"\nand a newline",
                                    "Various Artists 2"}));
    EXPECT_EQ(texts.front(), "Downloading artist images (1/2)");
    const ArtistRow reset = artist(hexId(1));
    EXPECT_FALSE(reset.artUri);
    EXPECT_FALSE(reset.artistImageUrl);
    const ArtistRow padded = artist(hexId(2));
    EXPECT_EQ(padded.artUri, "/old/padded.jpg");
    EXPECT_EQ(padded.artistImageUrl, "https://old/padded.jpg");
    EXPECT_EQ(artist(hexId(4)).artistImageUrl, "user_edit");
    EXPECT_EQ(artist(hexId(5)).artUri, kept.string());

    const ArtistRow found = artist(hexId(7));
    ASSERT_TRUE(found.artUri);
    EXPECT_EQ(*found.artUri,
              (LibraryPaths::artistImagesDirectory() / (hexId(7) + ".png")).string());
    // The recorded targets carry no host, so the fake's base is put in front. The first image
    // belongs to this artist because its search came first.
    EXPECT_EQ(found.artistImageUrl,
              (fake.url().toString().toUtf8() + images().front()).toStdString());
    // Every file the run made is one of the selected artists', named by its id.
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(LibraryPaths::artistImagesDirectory())) {
        files.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order, so the names are sorted before they are
    // compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
              (std::vector<std::string>{hexId(5) + ".jpg", hexId(7) + ".png", hexId(8) + ".png"}));
}

TEST_F(LibraryEnricherTest, CachedAddressIsFetchedAgainWithoutASearch) {
    // This file is not created, so the artist counts as lacking a photo although a path is stored.
    // The stored address is then enough to fetch it again.
    const fs::path old = LibraryPaths::artistImagesDirectory() / (hexId(1) + ".jpg");
    addArtist(hexId(1), "Cached", old.string(),
              fake.url("/images/artist/x/1000x1000.webp").toString().toStdString());
    runOnline();
    EXPECT_TRUE(searched("/search/artist", "q").empty());
    EXPECT_EQ(images(), std::vector<QByteArray>{"/images/artist/x/1000x1000.webp"});
    // The new file takes the extension .webp, and the stored path has to move from the old .jpg
    // name to it.
    const fs::path now = LibraryPaths::artistImagesDirectory() / (hexId(1) + ".webp");
    EXPECT_EQ(artist(hexId(1)).artUri, now.string());
    EXPECT_TRUE(fs::exists(now));
}

TEST_F(LibraryEnricherTest, UnstorableDownloadsWriteNothingAndKeepTheFoundAddress) {
    // Each artist's search answers with the address named after it; downloads fail in turn.
    const std::map<QString, QByteArray> answers = {
        {"Html", "/images/artist/h/page.html"},
        {"Missing", "/gone/missing.jpg"},
        {"Local file", "file:///etc/hostname"},
    };
    const QByteArray base = fake.url().toString().toUtf8();
    fake.setHandler([&answers, base](const FakeRequest& request) {
        if (test::targetPath(request.target) == "/search/artist") {
            const QString q = QUrlQuery(QUrl(QString::fromUtf8(request.target)))
                                  .queryItemValue("q", QUrl::FullyDecoded);
            const QByteArray address = answers.at(q);
            // Paths are completed with the fake's base, while the file: address is passed on as it
            // stands, so that the enricher meets an address that is not HTTP.
            const QByteArray absolute = address.startsWith("/") ? base + address : address;
            return FakeReply::json(R"({"data":[{"picture_xl":")" + absolute + R"("}]})");
        }
        return test::artworkHandler()(request);
    });
    const fs::path secret = home.path() / "secret.jpg";
    // A real picture lies at the cached file: address. Had the enricher followed it, there would
    // be a valid image to store, so the missing output file shows that it did not.
    writeFile(secret, test::fakePicture("jpg"));
    const std::string cachedLocal = "file://" + secret.string();
    addArtist(hexId(1), "Html");
    addArtist(hexId(2), "Missing", "/was/here.jpg");
    addArtist(hexId(3), "Local file");
    addArtist(hexId(4), "Cached local", std::nullopt, cachedLocal);

    runOnline();

    // The address is kept although the download gave no usable picture; a stored address can be
    // fetched without another search. The path column keeps whatever it held before, null here and
    // "/was/here.jpg" for the next artist.
    EXPECT_EQ(artist(hexId(1)).artistImageUrl, (base + answers.at("Html")).toStdString());
    EXPECT_FALSE(artist(hexId(1)).artUri);
    EXPECT_EQ(artist(hexId(2)).artistImageUrl, (base + answers.at("Missing")).toStdString());
    EXPECT_EQ(artist(hexId(2)).artUri, "/was/here.jpg");
    EXPECT_FALSE(artist(hexId(3)).artistImageUrl); // an address that fails the check is none
    EXPECT_FALSE(artist(hexId(4)).artUri);
    for (int i = 1; i <= 4; ++i) {
        EXPECT_FALSE(artistImageFileWritten(hexId(i))) << i;
    }
}

TEST_F(LibraryEnricherTest, SelectsAlbumsAndReplacesOtherCoverExtensions) {
    const fs::path artDir = LibraryPaths::artDirectory();
    // This cover exists and its row points to it, so the album is not searched for. The .webp
    // below also exists, but its row has no path, so that album is.
    writeFile(artDir / (hexId(1) + ".png"), test::fakePicture("png"));
    writeFile(artDir / (hexId(6) + ".webp"), test::fakePicture("webp"));
    addAlbum(hexId(1), "Has Cover", "A", (artDir / (hexId(1) + ".png")).string());
    // An "Unknown Artist" album is skipped, while "Various Artists" is accepted as an album's
    // artist although it is a placeholder among the artists.
    addAlbum(hexId(2), "Lost", "Unknown Artist");
    addAlbum(hexId(3), "Compilation", "Various Artists");
    // An album whose name is nothing but whitespace is not searched for.
    addAlbum(hexId(4), " \n\t", "A");
    addAlbum(hexId(5), "Gone Cover", "A ", "/nowhere/cover.jpg");
    addAlbum(hexId(6), "Old Webp", " unknown ARTIST2");
    // An id that is not hexadecimal still costs a search and counts in the total of five, but no
    // file may be named after it. The album added after it shows that the run goes on.
    addAlbum("not-hex", "Refused", "A");
    addAlbum(hexId(7), "After The Refused", "A");

    const auto texts = runOnline();

    // The term is the artist, one space and the album, with no trimming: "A " and "Gone Cover"
    // give two spaces in the middle.
    EXPECT_EQ(
        searched("/search", "term"),
        (std::vector<QString>{"Various Artists Compilation", "A  Gone Cover",
                              " unknown ARTIST2 Old Webp", "A Refused", "A After The Refused"}));
    EXPECT_EQ(texts.back(), "Downloading album art (5/5)");
    for (const int n : {3, 5, 6, 7}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(artPath(hexId(n)), (artDir / (hexId(n) + ".jpg")).string());
    }
    // Once the .jpg is stored, the cover left under another extension must be gone, so that one
    // album does not keep two covers.
    EXPECT_FALSE(fs::exists(artDir / (hexId(6) + ".webp")));
    EXPECT_FALSE(artPath(hexId(2)));
    EXPECT_FALSE(fs::exists(artDir / "not-hex.jpg"));
    EXPECT_EQ(artPath(hexId(1)), (artDir / (hexId(1) + ".png")).string());
}

TEST_F(LibraryEnricherTest, ANonHexadecimalArtistIdIsSkippedAndTheRunGoesOn) {
    // File names are made from ids, so this one would lead out of the images directory if it were
    // used.
    addArtist("../../outside", "Escaper");
    addArtist(hexId(2), "Next");
    runOnline();
    // The second artist's picture brings the images directory into being, so the ".." steps in
    // this path can be resolved and the check looks at the real place.
    EXPECT_FALSE(fs::exists(LibraryPaths::artistImagesDirectory() / "../../outside.png"));
    EXPECT_FALSE(artist("../../outside").artUri);
    EXPECT_TRUE(artist(hexId(2)).artUri);
}

TEST_F(LibraryEnricherTest, RowsWithANullKeyOrNameAreSkipped) {
    // A library written by another version may lack the NOT NULL constraints.
    writer.write([](WriteTransaction& tx) {
        // The tables are rebuilt without constraints so that the NULLs below can be inserted at
        // all.
        tx.exec("DROP TABLE artists");
        tx.exec("CREATE TABLE artists (id TEXT, name TEXT, artUri TEXT, artistImageUrl TEXT)");
        tx.exec("DROP TABLE albums");
        tx.exec("CREATE TABLE albums (id TEXT, name TEXT, artistName TEXT, artPath TEXT)");
        tx.exec("INSERT INTO artists (id, name) VALUES (NULL, 'No Id'), ('" + hexId(1) +
                "', NULL), ('" + hexId(2) + "', 'Named')");
        // Any one of id, name or artist being NULL rules an album out, which leaves "Whole". Among
        // the artists only "Named" has both an id and a name.
        tx.exec("INSERT INTO albums (id, name, artistName) VALUES (NULL, 'No Id', 'A'), ('" +
                hexId(3) + "', NULL, 'A'), ('" + hexId(4) + "', 'No Artist', NULL), ('" + hexId(5) +
                "', 'Whole', 'A')");
    });
    const auto texts = runOnline();
    EXPECT_EQ(searched("/search/artist", "q"), std::vector<QString>{"Named"});
    EXPECT_EQ(searched("/search", "term"), std::vector<QString>{"A Whole"});
    EXPECT_TRUE(artist(hexId(2)).artUri);
    // One progress text per phase: the skipped rows are not reported.
    EXPECT_EQ(texts.size(), 2u);
}

TEST_F(LibraryEnricherTest, PacesEachKindOfSearchButNotTheDownloads) {
    // The two intervals differ so that the recorded waits show which one was applied.
    services.albumSearchInterval = std::chrono::milliseconds(3000);
    services.artistSearchInterval = std::chrono::milliseconds(1000);
    for (int i = 1; i <= 3; ++i) {
        addArtist(hexId(i), "Artist " + std::to_string(i));
        addAlbum(hexId(10 + i), "Album " + std::to_string(i), "Artist");
    }
    runOnline();
    // The recorded sleep returns at once, so each wait is the interval less the time since the
    // previous search was answered (its download): two between three artist searches, then two
    // between three album searches.
    ASSERT_EQ(sleeps.size(), 4u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_GT(sleeps[i], std::chrono::milliseconds(0));
        EXPECT_LE(sleeps[i], std::chrono::milliseconds(1000));
    }
    for (size_t i = 2; i < 4; ++i) {
        // More than 1000 ms can only come from the album interval of 3000. The bound holds as long
        // as less than two seconds pass between an answered search and the next one.
        EXPECT_GT(sleeps[i], std::chrono::milliseconds(1000));
        EXPECT_LE(sleeps[i], std::chrono::milliseconds(3000));
    }
    // Three photos and three covers were downloaded, yet only four waits were recorded, so
    // downloads are not paced.
    EXPECT_EQ(images().size(), 6u);
}

TEST_F(LibraryEnricherTest, AStopEndsTheRunAfterTheCurrentRequestWritingNothingMore) {
    for (int i = 1; i <= 3; ++i) {
        addArtist(hexId(i), "Artist " + std::to_string(i));
    }
    addAlbum(hexId(9), "Album", "Artist 1");
    std::stop_source stopSource;
    std::vector<std::string> events;
    LibraryEnricher enricher(
        writer, LibraryPaths::artistImagesDirectory(), LibraryPaths::artDirectory(),
        [&](std::string name, std::stop_token) -> QCoro::Task<std::optional<std::string>> {
            events.push_back("lookup " + name);
            if (name == "Artist 2") {
                stopSource.request_stop(); // as a quit arriving while the search is under way
            }
            // The second lookup still returns an address after the stop was requested. The
            // enricher has to look at the token once the lookup is done and drop that result: it
            // must neither download nor store it.
            co_return "https://found/" + name;
        },
        [&](std::string address, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            events.push_back("download " + address);
            co_return test::fakePicture("png");
        },
        [&](std::string, std::string, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            events.push_back("album");
            co_return test::fakePicture("png");
        });
    QCoro::waitFor(enricher.run([&](const std::string& text) { events.push_back(text); },
                                stopSource.get_token()));
    // Artist 1 was finished before the stop and keeps its photo. The list ends with the second
    // lookup: no download, no third artist and no album phase.
    EXPECT_EQ(events,
              (std::vector<std::string>{"Downloading artist images (1/3)", "lookup Artist 1",
                                        "download https://found/Artist 1",
                                        "Downloading artist images (2/3)", "lookup Artist 2"}));
    EXPECT_TRUE(artist(hexId(1)).artUri);
    EXPECT_FALSE(artist(hexId(2)).artistImageUrl);
    EXPECT_FALSE(artPath(hexId(9)));
}

// The catalogue answered, with nothing: the item is left alone for thirty days, as a song whose
// lyrics were not found is; an item that got a picture, or a new one, is not held back.
TEST_F(LibraryEnricherTest, AnItemTheCatalogueHadNoPictureForIsAskedAgainOnlyAfterThirtyDays) {
    const auto answer = test::artworkHandler();
    fake.setHandler([answer](const FakeRequest& request) {
        // Matching is by case-sensitive substring, so neither "Somebody" nor "Something" is caught
        // by these two tests. The replies are well-formed but empty, which makes them answers and
        // not outages.
        if (request.target.contains("Nothing")) {
            return FakeReply::json(R"({"resultCount": 0, "results": []})");
        }
        if (request.target.contains("Nobody")) {
            return FakeReply::json(R"({"data": []})");
        }
        return answer(request);
    });
    addArtist(hexId(1), "Nobody");
    addArtist(hexId(2), "Somebody");
    addAlbum(hexId(11), "Nothing", "Somebody");
    addAlbum(hexId(12), "Something", "Somebody");
    // The clock counts seconds and moves only when a step advances it.
    int64_t now = 1'800'000'000;
    // What a pass searched for: artists by name, albums by "<artist> <album>".
    const auto run = [&] {
        // The fake keeps the requests of all passes, so the counts taken before the run mark where
        // this pass's searches begin.
        const auto artistsBefore = searched("/search/artist", "q").size();
        const auto albumsBefore = searched("/search", "term").size();
        // Every pass gets a new enricher, so a miss can be remembered only through the library,
        // not in the object.
        auto enricher = LibraryEnricher::online(writer, transport, services, recordedSleep());
        enricher.setClock([&now] { return now; });
        // The progress callback may be empty, as it is here.
        QCoro::waitFor(enricher.run({}, {}));
        std::vector<std::string> asked;
        const auto artists = searched("/search/artist", "q");
        const auto albums = searched("/search", "term");
        for (auto i = artistsBefore; i < artists.size(); ++i) {
            asked.push_back(artists[i].toStdString());
        }
        for (auto i = albumsBefore; i < albums.size(); ++i) {
            asked.push_back(albums[i].toStdString());
        }
        return asked;
    };
    struct Step {
        const char* what;
        int64_t advance;
        std::vector<std::string> asked;
    };
    // Each advance is added to the one before. Misses recorded on day 0 are held back on day 29
    // and asked again on day 31; that second miss starts a new term, so a minute later nothing is
    // asked.
    const Step steps[] = {
        {"the first pass asks for everything",
         0,
         {"Nobody", "Somebody", "Somebody Nothing", "Somebody Something"}},
        {"the next pass asks for nothing", 0, {}},
        {"29 days on, still nothing", 29LL * 86400, {}},
        {"31 days after the miss, the misses again", 2LL * 86400, {"Nobody", "Somebody Nothing"}},
        {"and then not again", 60, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        now += step.advance;
        EXPECT_EQ(run(), step.asked);
    }
    EXPECT_TRUE(artist(hexId(2)).artUri);
    EXPECT_TRUE(artPath(hexId(12)));
    EXPECT_FALSE(artPath(hexId(11)));
}

// No network: a phase whose service cannot be reached ends for the round, the other still runs,
// then the run waits, longer each time, says so, and asks again for what is still missing;
// nothing is remembered as without a picture until a service answered so.
TEST_F(LibraryEnricherTest, WithoutANetworkTheRunPausesAndGoesOnWhenItReturns) {
    addArtist(hexId(1), "Artist");
    addAlbum(hexId(11), "First", "Artist");
    addAlbum(hexId(12), "Second", "Artist");
    // The lookups set this flag and the function given to setNetworkWait reads it, which lets the
    // enricher tell "not reached" from "no picture" although both come back as nullopt.
    bool lastUnreachable = false;
    int artistCalls = 0;
    int firstCalls = 0;
    std::vector<std::string> events;
    LibraryEnricher enricher(
        writer, LibraryPaths::artistImagesDirectory(), LibraryPaths::artDirectory(),
        [&](std::string name, std::stop_token) -> QCoro::Task<std::optional<std::string>> {
            events.push_back("artist " + name);
            lastUnreachable = ++artistCalls <= 2; // the third search is answered: no photo
            co_return std::nullopt;
        },
        [](std::string, std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            co_return std::nullopt;
        },
        [&](std::string, std::string album,
            std::stop_token) -> QCoro::Task<std::optional<QByteArray>> {
            events.push_back("album " + album);
            // The counter is raised only for "First", whose first three calls fail and whose
            // fourth gets a picture. "Second" clears the flag, so it is reachable whenever it is
            // asked for.
            lastUnreachable = album == "First" && ++firstCalls <= 3;
            if (lastUnreachable) {
                co_return std::nullopt;
            }
            co_return test::fakePicture("png");
        });
    enricher.setNetworkWait(
        [&] { return lastUnreachable; },
        [&](std::chrono::nanoseconds wait, std::stop_token) -> QCoro::Task<void> {
            sleeps.push_back(wait);
            events.push_back("wait");
            co_return;
        });
    QCoro::waitFor(
        enricher.run([&events](const std::string& text) { events.push_back(text); }, {}));
    const std::string waiting(LibraryEnricher::kWaitingForNetwork);
    // A round that was cut short: when "First" cannot be reached, "Second" is not tried. The third
    // round looks the same from outside, although its artist search was answered.
    const std::vector<std::string> cutRound{"Downloading artist images (1/1)", "artist Artist",
                                            "Downloading album art (1/2)", "album First",
                                            waiting, "wait"};
    std::vector<std::string> expected;
    for (int round = 0; round < 3; ++round) {
        expected.insert(expected.end(), cutRound.begin(), cutRound.end());
    }
    // The artist was answered in the third round: the fourth asks only for the albums.
    for (const char* event : {"Downloading album art (1/2)", "album First",
                              "Downloading album art (2/2)", "album Second"}) {
        expected.emplace_back(event);
    }
    EXPECT_EQ(events, expected);
    using std::chrono::seconds;
    // Within one outage the wait doubles; once a service answered it starts afresh.
    EXPECT_EQ(sleeps,
              (std::vector<std::chrono::nanoseconds>{seconds(5), seconds(10), seconds(5)}));
    EXPECT_TRUE(artPath(hexId(11)));
    EXPECT_TRUE(artPath(hexId(12)));
    // The artist was answered with no photo and is remembered as a miss. The three failed calls
    // for "First" must leave no such record, or the album would be held back.
    EXPECT_EQ(writer.missedArtLookups("artist", 0),
              (std::unordered_set<std::string>{hexId(1)}));
    EXPECT_TRUE(writer.missedArtLookups("album", 0).empty());
}

// Through the program's own transport: a service nothing answers at is no network, not an
// album without art.
TEST_F(LibraryEnricherTest, AServiceThatCannotBeReachedPausesTheRunUntilItIsStopped) {
    services.albumSearchBase = QUrl(QStringLiteral("http://127.0.0.1:9"));
    services.artistSearchBase = services.albumSearchBase;
    addArtist(hexId(1), "Artist");
    addAlbum(hexId(11), "Album", "Artist");
    std::stop_source stopSource;
    auto enricher = LibraryEnricher::online(
        writer, transport, services,
        [&](std::chrono::nanoseconds wait, std::stop_token) -> QCoro::Task<void> {
            sleeps.push_back(wait);
            // With nothing answering, the run would keep on waiting and retrying, so the third
            // wait requests the stop that ends it.
            if (sleeps.size() == 3) {
                stopSource.request_stop();
            }
            co_return;
        });
    std::vector<std::string> texts;
    QCoro::waitFor(enricher.run([&texts](const std::string& text) { texts.push_back(text); },
                                stopSource.get_token()));
    using std::chrono::seconds;
    // No service answered in between, so the wait keeps doubling: 5, 10, 20.
    EXPECT_EQ(sleeps, (std::vector<std::chrono::nanoseconds>{seconds(5), seconds(10), seconds(20)}));
    EXPECT_EQ(std::count(texts.begin(), texts.end(), LibraryEnricher::kWaitingForNetwork), 3);
    // An outage must not be recorded as a miss, or the artist would be left alone after the
    // network returned.
    EXPECT_TRUE(writer.missedArtLookups("artist", 0).empty());
    EXPECT_FALSE(artist(hexId(1)).artistImageUrl);
}

TEST(LibraryEnricher, PlaceholderNamesAreComparedTrimmedAndLowercased) {
    // The whole name must match once it is trimmed and lowercased: "\tva " becomes "va" and
    // matches, while "vA x" below becomes "va x" and does not.
    for (const char* name : {"Unknown Artist", "various artists", " VARIOUS\n", "Va", "\tva "}) {
        EXPECT_TRUE(LibraryEnricher::isPlaceholderName(name)) << name;
    }
    // An empty name is not a placeholder, so the skipping of blank album names rests on a separate
    // check.
    for (const char* name : {"V.A.", "Various Artist", "Unknown", "", "vA x", "Vä"}) {
        EXPECT_FALSE(LibraryEnricher::isPlaceholderName(name)) << name;
    }
}

} // namespace
} // namespace vorrata

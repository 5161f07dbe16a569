/*
 * Exercises the path a picture takes from a file, a drag or an online lookup to the pending cover
 * of an album. The intake first picks what to take and then checks the bytes, keeping PNG and JPEG
 * as they are, turning WebP into PNG and giving nothing for what it cannot use. The well on top of
 * it works asynchronously: a call returns at once and a change signal follows when a usable
 * picture is ready. Tests therefore spin the event loop until a signal count or flag is reached,
 * and let started work settle before they claim that nothing changed. Pictures are encoded on the
 * fly, and lookups run against a gated coroutine or a local HTTP server.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "fakes/FakeHttpServer.h"
#include "lyrics/ITunesArtClient.h"
#include "net/QtHttpTransport.h"
#include "ui/editing/ArtWellModel.h"
#include "ui/editing/ArtistImageDialogModel.h"
#include "ui/editing/ImageDropArea.h"
#include "ui/kit/ImageIntake.h"
#include "ui/playlists/CoverEditorModel.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QFuture>
#include <QPromise>
#include <QUrl>
#include <qcoro/qcorofuture.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <sys/stat.h>

namespace vorrata {
namespace {

using test::await;

// Width and height differ by default, so a conversion that swapped them would fail the size check.
// A format Qt cannot write here fails the calling test with the format's name instead of yielding
// silent empty bytes.
std::string encoded(const char* format, int width = 6, int height = 4) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

uint32_t crc32(std::string_view bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        // Without the cast a byte such as 0x89 would be sign-extended where char is signed, and
        // would disturb the upper bits of the checksum.
        crc ^= static_cast<unsigned char>(c);
        for (int bit = 0; bit < 8; ++bit) {
            // Subtracting the low bit from zero gives a mask of all ones when the bit is 1 and of
            // zeros when it is 0, so the polynomial is mixed in only for a set bit, without a
            // branch.
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// A PNG whose header claims `side` pixels a side, with one tiny data chunk after it.
std::string pngClaiming(uint32_t side) {
    // The chunk type is part of this string because a PNG checksum covers the type and the data,
    // but not the length.
    std::string header = "IHDR" + bigEndian(side) + bigEndian(side);
    // The explicit length keeps the zero bytes; built from the bare literal, the string would end
    // at the first of them.
    header += std::string("\x08\x02\x00\x00\x00", 5);
    std::string png = "\x89PNG\r\n\x1a\n";
    // The length counts only the data after the type: 4 bytes of width, 4 of height and the 5
    // above make 13. The checksums are right, so a refusal cannot be put down to a damaged header.
    png += bigEndian(13) + header + bigEndian(crc32(header));
    const std::string data =
        std::string("IDAT") + std::string("\x78\x9c\x03\x00\x00\x00\x00\x01", 8);
    png += bigEndian(8) + data + bigEndian(crc32(data));
    const std::string end = "IEND";
    png += bigEndian(0) + end + bigEndian(crc32(end));
    return png;
}

std::filesystem::path writeFile(const std::filesystem::path& path, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // caller can read the file at once.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

class Intake : public test::LibraryModelTest {};

TEST_F(Intake, ReadsOnlyLocalRegularFilesWithinTheLimit) {
    const auto folder = home.path();
    const std::string png = encoded("PNG");
    EXPECT_EQ(ImageIntake::readFile(writeFile(folder / "a.png", png).string()), png);
    // An empty file is read successfully as an empty string, which is distinct from the missing
    // value that marks a refusal.
    EXPECT_EQ(ImageIntake::readFile(writeFile(folder / "empty", "").string()), "");

    // A blocking open of a FIFO for reading waits for a writer, and none comes here, so a reader
    // that did not check the file type would hang the test.
    const auto fifo = folder / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto big = folder / "big";
    std::filesystem::resize_file(writeFile(big, ""), 100 * 1024 * 1024); // sparse
    const auto limit = folder / "limit";
    // One byte past the limit. Together with the exact size tried at the end, this pins the limit
    // as inclusive.
    std::filesystem::resize_file(writeFile(limit, ""), ImageIntake::kMaxBytes + 1);
    // Besides the oversized files, the list holds a device that never reaches an end, a directory,
    // a missing file and an empty path. They share one answer, with no exception or partial
    // content.
    for (const std::string& path :
         {fifo.string(), std::string("/dev/zero"), folder.string(), big.string(), limit.string(),
          (folder / "gone").string(), std::string()}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(ImageIntake::readFile(path), std::nullopt);
    }
    std::filesystem::resize_file(limit, ImageIntake::kMaxBytes);
    EXPECT_EQ(ImageIntake::readFile(limit.string())->size(),
              static_cast<size_t>(ImageIntake::kMaxBytes));
}

TEST_F(Intake, KeepsPngAndJpegByteForByteAndTurnsWebPIntoPng) {
    const std::string png = encoded("PNG");
    const std::string jpeg = encoded("JPEG");
    const std::string webp = encoded("WEBP");
    const auto folder = home.path();
    EXPECT_EQ(await(ImageIntake::fromFile(
                  QString::fromStdString(writeFile(folder / "p.png", png).string()))),
              png);
    EXPECT_EQ(await(ImageIntake::fromFile(
                  QString::fromStdString(writeFile(folder / "named.png", jpeg).string()))),
              jpeg)
        << "judged by the bytes, not the name";
    // WebP comes back re-encoded, so the bytes cannot be compared with the input. The PNG
    // signature and the 6 by 4 size stand in for that.
    const auto converted = await(ImageIntake::fromBytes(QByteArray::fromStdString(webp)));
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(converted->substr(0, 8), "\x89PNG\r\n\x1a\n");
    EXPECT_EQ(QImage::fromData(QByteArray::fromStdString(*converted)).size(), QSize(6, 4));

    const std::string tiff = encoded("TIFF");
    // The TIFF was just written by Qt, so it is refused for its kind and not for being broken. The
    // claimed 100000 by 100000 pixels would need about 40 GB at four bytes each, so that picture
    // has to be turned down without allocating what its header asks for.
    const std::string none[] = {
        "",
        "\x89",
        "\x89PNG" + std::string(200, 'x'), // a PNG signature over garbage
        pngClaiming(100000),
        tiff,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>",
        "just text",
    };
    for (const std::string& bytes : none) {
        // Cutting at eight bytes keeps the garbage row's label short; substr simply returns less
        // for the shorter rows, the empty one included.
        SCOPED_TRACE(bytes.substr(0, 8));
        EXPECT_EQ(await(ImageIntake::fromBytes(QByteArray::fromStdString(bytes))), std::nullopt);
    }
    EXPECT_EQ(await(ImageIntake::fromFile(QStringLiteral("/dev/zero"))), std::nullopt);
}

TEST_F(Intake, JudgesADragByItsFirstItem) {
    const QUrl first = QUrl::fromLocalFile(QStringLiteral("/music/a.png"));
    const QUrl second = QUrl::fromLocalFile(QStringLiteral("/music/b.jpg"));
    const QUrl remote(QStringLiteral("http://127.0.0.1:9/a.png"));
    const QByteArray png = QByteArray::fromStdString(encoded("PNG"));
    const QByteArray jpeg = QByteArray::fromStdString(encoded("JPEG"));

    // The offer only selects: a file is passed on as a path and picture data as raw bytes, with
    // the other field left empty. The /music files are never created, so the choice cannot depend
    // on opening them.
    const struct {
        const char* name;
        QList<QUrl> urls;
        QList<std::pair<QString, QByteArray>> data;
        ImageIntake::Offer::Kind kind;
        QString path;
        QByteArray bytes;
    } rows[] = {
        {"two files", {first, second}, {}, ImageIntake::Offer::Kind::File, "/music/a.png", {}},
        {"a remote URL alone", {remote}, {}, ImageIntake::Offer::Kind::Refused, {}, {}},
        {"a remote URL with a picture",
         {remote},
         {{"image/jpeg", jpeg}},
         ImageIntake::Offer::Kind::Data,
         {},
         jpeg},
        {"PNG before JPEG",
         {},
         {{"image/jpeg", jpeg}, {"image/png", png}},
         ImageIntake::Offer::Kind::Data,
         {},
         png},
        {"any image type", {}, {{"image/x-odd", jpeg}}, ImageIntake::Offer::Kind::Data, {}, jpeg},
        {"text only", {}, {{"text/plain", "hello"}}, ImageIntake::Offer::Kind::Refused, {}, {}},
        {"nothing", {}, {}, ImageIntake::Offer::Kind::Refused, {}, {}},
        {"too much data",
         {},
         {{"image/png", QByteArray(ImageIntake::kMaxBytes + 1, 'x')}},
         ImageIntake::Offer::Kind::Refused,
         {},
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        QMimeData mime;
        // Rows without URLs skip the call, so their drag carries no URL entry at all.
        if (!row.urls.isEmpty()) {
            mime.setUrls(row.urls);
        }
        // The data goes in as the row lists it. In "PNG before JPEG" the JPEG is set first and the
        // PNG must still win, so the choice follows the type and not the order of arrival.
        for (const auto& [type, bytes] : row.data) {
            mime.setData(type, bytes);
        }
        const ImageIntake::Offer offer = ImageIntake::offer(mime);
        EXPECT_EQ(offer.kind, row.kind);
        EXPECT_EQ(offer.path, row.path);
        EXPECT_EQ(offer.data, row.bytes);
    }
}

// Each place that asks for a picture file lists, in the window's chooser, the kinds it can
// bring in: a playlist's cover takes WebP, GIF and BMP too, an artist's photo WebP, an album's
// cover PNG and JPEG; a chooser handed to one of them is told so.
TEST(PictureKinds, EachAskerListsTheFilesItCanBringIn) {
    const QStringList stills{"*.png", "*.jpg", "*.jpeg"};
    // "*.png" stands in two of the filters but is kept only where it first appears, which leaves
    // four globs from five.
    EXPECT_EQ(ImageFileChooser::patternsIn({"Images (*.png *.jpg)", "All (*.png *.bmp)", "*.gif"}),
              (QStringList{"*.png", "*.jpg", "*.bmp", "*.gif"}))
        << "each glob once, in order, bare ones too";
    CoverEditorModel cover;
    ArtistImageDialogModel artist;
    ArtWellModel album;
    const struct {
        const char* asker;
        // The three models share no type the table could use, so each row wraps its own setChooser
        // call.
        std::function<void(ImageFileChooser*)> hand;
        QStringList expected;
    } rows[] = {
        {"playlist cover", [&](ImageFileChooser* c) { cover.setChooser(c); },
         stills + QStringList{"*.webp", "*.gif", "*.bmp"}},
        {"artist photo", [&](ImageFileChooser* c) { artist.setChooser(c); },
         stills + QStringList{"*.webp"}},
        {"album cover", [&](ImageFileChooser* c) { album.setChooser(c); }, stills},
    };
    for (const auto& row : rows) {
        ImageFileChooser chooser;
        row.hand(&chooser);
        EXPECT_EQ(chooser.patterns(), row.expected) << row.asker;
        // The chooser dies at the end of this pass while the models live on, so it is taken back
        // before they could be left holding a dangling pointer.
        row.hand(nullptr);
    }
}

// Answers each request with the path it was given, or cancels for an empty one.
class FakeChooser final : public ImageFileChooser {
public:
    // The callback runs before choose returns, so a test must set the answer before it triggers
    // the chooser. Cancelled requests are counted too.
    void choose(Done done) override {
        ++asked;
        done(answer.isEmpty() ? std::nullopt : std::optional<QString>(answer));
    }
    QString answer;
    int asked = 0;
};

class ArtWell : public test::LibraryModelTest {
protected:
    // The count runs from the spy's creation and is not reset, so callers pass the running total:
    // 1, then 2, then 3.
    static bool waitForPending(int changes, QSignalSpy& spy) {
        return test::runUntil([&] { return spy.count() >= changes; });
    }
    // Lets every intake already started finish.
    static void settle() {
        // The order matters: the pool threads must finish before their results can be delivered by
        // this thread's event loop. Several rounds are run because handling one event may post
        // another.
        QThreadPool::globalInstance()->waitForDone();
        for (int i = 0; i < 20; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
    }
};

TEST_F(ArtWell, ChooserAndDropsSetThePendingPictureAndMissesChangeNothing) {
    ArtWellModel well;
    FakeChooser chooser;
    well.setChooser(&chooser);
    QSignalSpy pending(&well, &ArtWellModel::pendingArtDataChanged);
    const std::string png = encoded("PNG");
    const std::string jpeg = encoded("JPEG");
    const auto pngFile = writeFile(home.path() / "a.png", png);
    const auto jpegFile = writeFile(home.path() / "b.jpg", jpeg);
    const auto textFile = writeFile(home.path() / "c.png", "not a picture");

    chooser.answer = QString::fromStdString(pngFile.string());
    well.chooseImageFile();
    ASSERT_TRUE(waitForPending(1, pending));
    EXPECT_EQ(well.pendingArtData().toStdString(), png);
    EXPECT_EQ(well.pendingForSave(), png);

    // A cancelled chooser, an unusable file and a refused drop all leave the picture.
    chooser.answer.clear();
    well.chooseImageFile();
    well.acceptFile(QString::fromStdString(textFile.string()));
    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // The return value says only whether the drop was taken on, not whether a picture came of it.
    // Plain text is refused on the spot, while a local file is accepted first and judged once it
    // has been read.
    EXPECT_FALSE(well.takeDrop(text));
    QMimeData nonImage;
    nonImage.setUrls({QUrl::fromLocalFile(QString::fromStdString(textFile.string()))});
    EXPECT_TRUE(well.takeDrop(nonImage)) << "a dropped file is taken, then found unusable";
    // An unwanted change would arrive late, so checking the count without settling first could
    // pass before the bad file had even been looked at.
    settle();
    EXPECT_EQ(pending.count(), 1);
    EXPECT_EQ(well.pendingArtData().toStdString(), png);
    // Only the two chooseImageFile calls reach the chooser; files handed over directly and drops
    // bypass it.
    EXPECT_EQ(chooser.asked, 2);

    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(jpegFile.string())),
                   QUrl::fromLocalFile(QString::fromStdString(pngFile.string()))});
    EXPECT_TRUE(well.takeDrop(files));
    ASSERT_TRUE(waitForPending(2, pending));
    EXPECT_EQ(well.pendingArtData().toStdString(), jpeg) << "the first file only";

    QMimeData webp;
    webp.setData(QStringLiteral("image/webp"), QByteArray::fromStdString(encoded("WEBP")));
    EXPECT_TRUE(well.takeDrop(webp));
    ASSERT_TRUE(waitForPending(3, pending));
    // Only the start is compared, because the dropped WebP has been encoded anew as PNG.
    EXPECT_TRUE(well.pendingArtData().startsWith("\x89PNG"));
}

// The first half checks when a lookup is allowed, the second what the well shows while one runs,
// after a miss and after a hit.
TEST_F(ArtWell, LookupIsEnabledByBothTextsAndShowsItsSearch) {
    const struct {
        const char* artist;
        const char* album;
        bool enabled;
    } rows[] = {
        {"Ann", "Alb", true},     {"", "Alb", false},       {"Ann", " \t ", false},
        {"\u3000", "Alb", false}, {" Ann ", "\nAlb", true}, {"<b>x</b>", "\u05D0", true},
    };
    ArtWellModel well;
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.artist) + "/" + row.album);
        well.setSearchArtist(QString::fromUtf8(row.artist));
        well.setSearchAlbum(QString::fromUtf8(row.album));
        // No runner is set yet, so the texts alone decide here. A text of nothing but white space
        // counts as empty, the ideographic space included, while padding around real text does no
        // harm.
        EXPECT_EQ(well.canFetch(), row.enabled);
    }

    auto modelRoads = makeLibrary();

    // Until the gate is finished, a lookup stays suspended at its co_await, which gives the test
    // time to look at the running state. Once finished it stays open, so the later lookup passes
    // straight through.
    QPromise<void> gate; // the first lookup waits for it
    gate.start();
    const QFuture<void> opened = gate.future();
    std::vector<std::string> asked;
    std::optional<std::string> answer;
    modelRoads->runner.albumArtFetch = [&](std::string artist,
                               std::string album) -> QCoro::Task<std::optional<std::string>> {
        asked.push_back(artist + "|" + album);
        QFuture<void> wait = opened;
        co_await wait;
        std::optional<std::string> reply = answer; // a copy: the test reads it after
        co_return reply;
    };
    well.setRunner(&modelRoads->runner);
    well.setSearchArtist(QStringLiteral(" Ann "));
    well.setSearchAlbum(QStringLiteral("Alb"));
    QSignalSpy pending(&well, &ArtWellModel::pendingArtDataChanged);

    // The lookup starts inside this call and runs up to the gate, so the flag, the button text and
    // the recorded request can be checked without spinning the event loop.
    well.getAlbumArt();
    EXPECT_TRUE(well.fetching());
    EXPECT_EQ(well.buttonText(), "Searching...");
    EXPECT_FALSE(well.canFetch());
    well.getAlbumArt(); // disabled while it runs
    // One entry after two calls shows that the second started no lookup. The blank check ignores
    // the padding of " Ann ", but the text is handed on with it.
    EXPECT_EQ(asked, (std::vector<std::string>{" Ann |Alb"})) << "untrimmed";
    gate.finish();
    ASSERT_TRUE(test::runUntil([&] { return !well.fetching(); }));
    EXPECT_EQ(well.buttonText(), "Get Album Art");
    EXPECT_EQ(pending.count(), 0) << "a miss leaves the tile";
    EXPECT_FALSE(well.hasPending());

    // The reply is copied from this variable after the gate, so setting it now turns the next
    // lookup into a hit; until here it was empty, which made the first one a miss.
    answer = encoded("JPEG", 600, 600);
    well.getAlbumArt();
    ASSERT_TRUE(test::runUntil([&] { return pending.count() == 1; }));
    EXPECT_EQ(well.pendingArtData().toStdString(), *answer);
    EXPECT_FALSE(well.fetching());
}

// Album art from a local catalogue: "/search" finds a cover unless the query names "Nothing";
// "/img/..." serves a 600x600 JPEG.
TEST_F(ArtWell, LooksTheCoverUpInTheCatalogue) {
    test::FakeHttpServer fake;
    const QByteArray cover = QByteArray::fromStdString(encoded("JPEG", 600, 600));
    // The search reply builds its artwork link from this base, so the picture is fetched from the
    // same fake server.
    const QByteArray base = fake.url().toString().toUtf8();
    fake.setHandler([cover, base](const test::FakeRequest& request) {
        if (request.target.startsWith("/search")) {
            if (request.target.contains("Nothing")) {
                return test::FakeReply::json(R"({"resultCount":0,"results":[]})");
            }
            return test::FakeReply::json(R"({"resultCount":1,"results":[{"artworkUrl100":")" +
                                         base + R"(/img/1/100x100bb.jpg"}]})");
        }
        test::FakeReply reply;
        // Any path under /img/ gets the same cover, so the test does not depend on which size the
        // client asks for.
        if (request.target.startsWith("/img/")) {
            reply.body = cover;
        } else {
            reply.status = 404;
        }
        return reply;
    });
    OnlineServices services;
    services.albumSearchBase = fake.url();
    // The fake server is reached over plain HTTP on this machine, which the transport is told here
    // to allow.
    services.allowLoopbackHttp = true;
    services.albumSearchInterval = std::chrono::milliseconds(0);
    QtHttpTransport transport(services);
    auto modelRoads = makeLibrary();
    // The lambda holds the transport and the services by reference. Both are declared before
    // modelRoads and so are destroyed after the runner that stores the lambda.
    modelRoads->runner.albumArtFetch = [&](std::string artist,
                               std::string album) -> QCoro::Task<std::optional<std::string>> {
        auto fetched = ITunesArtClient::fetchAlbumArt(transport, services, std::move(artist),
                                                      std::move(album), {});
        const std::optional<QByteArray> bytes = co_await std::move(fetched);
        // A miss stays an empty optional and does not become an empty string, so the well can tell
        // it from a picture.
        co_return bytes ? std::optional<std::string>(bytes->toStdString()) : std::nullopt;
    };
    ArtWellModel well;
    well.setRunner(&modelRoads->runner);
    well.setSearchArtist(QStringLiteral("Ann"));
    well.setSearchAlbum(QStringLiteral("Nothing"));
    well.getAlbumArt();
    EXPECT_EQ(well.buttonText(), "Searching...");
    ASSERT_TRUE(test::runUntil([&] { return !well.fetching(); }));
    EXPECT_FALSE(well.hasPending()) << "a miss leaves the tile";

    // Only the album text changes; the artist stays "Ann". The same well must therefore recover
    // from a miss and search again.
    well.setSearchAlbum(QStringLiteral("Alb"));
    well.getAlbumArt();
    EXPECT_EQ(well.buttonText(), "Searching...");
    ASSERT_TRUE(test::runUntil([&] { return !well.fetching(); }));
    ASSERT_TRUE(well.hasPending());
    EXPECT_EQ(well.pendingArtData(), cover);
    EXPECT_EQ(QImage::fromData(well.pendingArtData()).size(), QSize(600, 600));
}

TEST_F(ArtWell, WorkOutlivingTheWellCompletesQuietly) {
    auto modelRoads = makeLibrary();
    QPromise<void> gate;
    gate.start();
    const QFuture<void> opened = gate.future();
    bool lookupEnded = false;
    // The coroutine refers to locals of the test, so the test may not return before the lookup has
    // ended, which is what the wait on lookupEnded secures.
    modelRoads->runner.albumArtFetch = [&](std::string,
                               std::string) -> QCoro::Task<std::optional<std::string>> {
        QFuture<void> wait = opened;
        co_await wait;
        lookupEnded = true;
        co_return encoded("PNG");
    };
    const auto file = writeFile(home.path() / "a.png", encoded("PNG"));
    {
        // The well is held by pointer in an inner block so that it dies while its work is pending.
        // No event loop runs inside the block, so results delivered through one can arrive only
        // after the well is gone.
        auto well = std::make_unique<ArtWellModel>();
        well->setRunner(&modelRoads->runner);
        well->setSearchArtist(QStringLiteral("Ann"));
        well->setSearchAlbum(QStringLiteral("Alb"));
        well->getAlbumArt();
        well->acceptFile(QString::fromStdString(file.string()));
        well->acceptBytes(QByteArray::fromStdString(encoded("WEBP")));
        QMimeData files;
        files.setUrls({QUrl::fromLocalFile(QString::fromStdString(file.string()))});
        EXPECT_TRUE(well->takeDrop(files));
    } // the sheet closes with all four under way
    // The runner outlives the well, so the lookup resumes now and completes with nobody left to
    // receive its picture.
    gate.finish();
    ASSERT_TRUE(test::runUntil([&] { return lookupEnded; }));
    // The three intakes still have to deliver their results. There is nothing to compare
    // afterwards; the test passes by getting through this without touching the destroyed well.
    settle();
}

TEST_F(ArtWell, ADropAreaLightsOnlyForWhatTheWellTakes) {
    ArtWellModel well;
    ImageDropArea area;
    area.setWell(&well);
    QSignalSpy lit(&well, &ArtWellModel::dropTargetedChanged);

    QMimeData text;
    text.setText(QStringLiteral("hello"));
    // The events are built by hand and sent straight to the area, so no window or real pointer is
    // involved.
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &refused);
    EXPECT_FALSE(refused.isAccepted());
    EXPECT_FALSE(well.dropTargeted());

    QMimeData picture;
    picture.setData(QStringLiteral("image/png"), QByteArray::fromStdString(encoded("PNG")));
    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(well.dropTargeted());
    QDragLeaveEvent leave;
    QCoreApplication::sendEvent(&area, &leave);
    EXPECT_FALSE(well.dropTargeted());

    QSignalSpy pending(&well, &ArtWellModel::pendingArtDataChanged);
    // The same enter event is sent again to start a second hover, because the leave above ended
    // the first and a drop should follow an enter.
    QCoreApplication::sendEvent(&area, &enter);
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &drop);
    EXPECT_TRUE(drop.isAccepted());
    EXPECT_FALSE(well.dropTargeted());
    // The highlight goes off during the drop itself, but the picture is pending only after the
    // intake has checked it.
    ASSERT_TRUE(test::runUntil([&] { return pending.count() == 1; }));
    // The four changes are on and off for the enter and leave, then on and off for the second
    // enter and the drop. The refused text drag adds none.
    EXPECT_EQ(lit.count(), 4);
}

} // namespace
} // namespace vorrata

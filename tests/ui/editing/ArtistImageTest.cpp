/*
 * Follows an artist picture from a chosen or dropped file to the dialog's pending bytes, and from
 * there through save to the artist images folder and the database row. Reading can finish after
 * the call that started it, with the result delivered through the event loop, so the tests wait on
 * a signal or settle before they look. Pictures are encoded in memory and written under the
 * fixture's home folder, which lets the tests compare stored files byte for byte.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "support/SqliteText.h"
#include "support/QtPrinters.h"
#include "ui/editing/ArtistImageDialogModel.h"

#include <QBuffer>
#include <QImage>
#include <QMimeData>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

namespace vorrata {
namespace {

using test::await;
namespace fs = std::filesystem;

// Encodes a one-colour picture. Two calls with the same arguments have to give the same bytes,
// because the acceptedBytes checks compare the result of one call with that of another.
std::string encoded(const char* format, int width = 6, int height = 4) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    // The conversion goes by the array's length, so zero bytes inside the picture survive.
    return bytes.toStdString();
}

fs::path writeFile(const fs::path& path, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the file is complete before its
    // path is handed on.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void settle() {
    // The pool is drained first, since a worker can only have posted its result once it has run.
    // The event passes then deliver those results; there are several because one delivered event
    // may post another. This serves the checks that expect no change and so have no signal to wait
    // for.
    QThreadPool::globalInstance()->waitForDone();
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

TEST(ArtistImageRules, WebPIsKnownByItsSignatureAlone) {
    struct Case {
        std::string bytes;
        bool webp;
    };
    const std::vector<Case> cases{
        {std::string("RIFF\x10\0\0\0WEBP", 12), true},
        {std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "garbage", true},
        {"RIFF\x10\0\0\0WEB", false}, // 11 bytes
        {"RIFX\x10\0\0\0WEBP", false},
        {"RIFF\x10\0\0\0WAVE", false},
        {"", false},
        {encoded("PNG"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ArtistImageDialogModel::isWebP(c.bytes), c.webp) << c.bytes.size();
    }
    // WebP stays as it is, damaged or not; PNG and JPEG stay byte for byte; the rest is refused.
    const std::string damaged = std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(20, 'x');
    EXPECT_EQ(ArtistImageDialogModel::acceptedBytes(damaged), damaged);
    EXPECT_EQ(ArtistImageDialogModel::acceptedBytes(encoded("PNG")), encoded("PNG"));
    EXPECT_EQ(ArtistImageDialogModel::acceptedBytes(encoded("JPEG")), encoded("JPEG"));
    // A PNG signature alone is not enough: unlike WebP, the data behind it has to hold up as a
    // picture.
    EXPECT_FALSE(ArtistImageDialogModel::acceptedBytes("\x89PNG\r\n\x1a\ngarbage"));
    EXPECT_FALSE(ArtistImageDialogModel::acceptedBytes("hello"));
}

class ArtistImage : public test::LibraryModelTest {
protected:
    // Answers each request with the path it was given, or cancels for none.
    class Chooser final : public ImageFileChooser {
    public:
        // The answer is given inside the call, so no dialog or event loop is involved in choosing.
        void choose(Done done) override { done(answer); }
        std::optional<QString> answer;
    };
};

TEST_F(ArtistImage, PicturesBecomePendingAndSaveWaitsForOne) {
    ArtistImageDialogModel dialog;
    Chooser chooser;
    dialog.setChooser(&chooser);
    QSignalSpy pending(&dialog, &ArtistImageDialogModel::pendingArtDataChanged);
    EXPECT_FALSE(dialog.canSave());
    EXPECT_TRUE(dialog.canCancel());

    const std::string webp = encoded("WEBP");
    chooser.answer = QString::fromStdString(writeFile(home.path() / "a.webp", webp).string());
    dialog.chooseImageFile();
    // The count must reach exactly one here, because the later checks use it to show that refused
    // input adds no further change.
    ASSERT_TRUE(test::runUntil([&] { return pending.count() == 1; }));
    EXPECT_EQ(dialog.pendingArtData().toStdString(), webp) << "WebP kept as chosen";
    EXPECT_TRUE(dialog.canSave());

    // Refused or unusable input leaves the picture.
    QMimeData text;
    text.setText("hi");
    EXPECT_FALSE(dialog.takeDrop(text));
    QMimeData broken;
    broken.setUrls({QUrl::fromLocalFile(QString::fromStdString(
        writeFile(home.path() / "b.png", "\x89PNG\r\n\x1a\nbroken").string()))});
    // True means that the drop carries something the dialog takes, a local file here. Whether the
    // file holds a picture comes out later, and then the pending bytes stay as they were.
    EXPECT_TRUE(dialog.takeDrop(broken));
    chooser.answer.reset();
    dialog.chooseImageFile();
    settle();
    EXPECT_EQ(pending.count(), 1);

    // Dropped TIFF data is taken but not usable (the decoder refuses TIFF); two dropped files
    // give the first.
    QMimeData tiff;
    tiff.setData("image/tiff", QByteArray::fromStdString(encoded("TIFF")));
    EXPECT_TRUE(dialog.takeDrop(tiff));
    settle();
    EXPECT_EQ(dialog.pendingArtData().toStdString(), webp);
    const std::string jpeg = encoded("JPEG");
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(
                       QString::fromStdString(writeFile(home.path() / "c.jpg", jpeg).string())),
                   QUrl::fromLocalFile(QString::fromStdString((home.path() / "a.webp").string()))});
    EXPECT_TRUE(dialog.takeDrop(files));
    settle();
    // The WebP was already pending and is also the second file, so only the first file can have
    // brought in the JPEG.
    EXPECT_EQ(dialog.pendingArtData().toStdString(), jpeg);
}

TEST_F(ArtistImage, PhotosReachTheArtistFolderAndTheRowThroughTheLibrary) {
    // The scanned song supplies the one artist whose picture the test replaces.
    test::song(music, "one", "One", "Nova", "First");
    test::scanInto(music);
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    await(library->reload());
    ASSERT_EQ(library->artists().size(), 1u);
    const std::string artistId = library->artists().front().id;

    // Runs one whole edit in a new dialog, from file to close request, and returns what the images
    // folder holds afterwards.
    const auto saveWith = [&](const std::string& bytes, const char* name) {
        ArtistImageDialogModel dialog;
        dialog.setRunner(&libraryRoads->runner);
        dialog.setProperty("artistId", QString::fromStdString(artistId));
        QSignalSpy pending(&dialog, &ArtistImageDialogModel::pendingArtDataChanged);
        dialog.acceptFile(QString::fromStdString(writeFile(home.path() / name, bytes).string()));
        // wait only sees signals sent after it starts, so an emission that has already come must
        // be checked for first. The same holds for the closing spy below.
        EXPECT_TRUE(!pending.isEmpty() || pending.wait(10000));
        // The spy is attached before save, or a quick close request could be missed.
        QSignalSpy closing(&dialog, &ArtistImageDialogModel::closeRequested);
        dialog.save();
        // Checked before events run again: during a save neither a second save nor a cancel is
        // offered.
        EXPECT_TRUE(dialog.saving());
        EXPECT_FALSE(dialog.canSave());
        EXPECT_FALSE(dialog.canCancel());
        EXPECT_TRUE(!closing.isEmpty() || closing.wait(30000));
        std::vector<fs::path> stored;
        for (const auto& entry : fs::directory_iterator(LibraryPaths::artistImagesDirectory())) {
            stored.push_back(entry.path());
        }
        return stored;
    };
    const std::string png = encoded("PNG", 32, 32);
    auto stored = saveWith(png, "photo.png");
    ASSERT_EQ(stored.size(), 1u);
    // The file name is the artist id, a hyphen, 13 digits and the extension of the picture's own
    // format. The id goes into the pattern unescaped, so it must hold no characters special to a
    // regex.
    EXPECT_TRUE(std::regex_match(stored.front().filename().string(),
                                 std::regex(artistId + "-[0-9]{13}\\.png")))
        << stored.front();
    EXPECT_EQ(fileBytes(stored.front()), png);

    const std::string damaged = std::string("RIFF\x20\0\0\0WEBPVP8 ", 16) + std::string(20, 'x');
    stored = saveWith(damaged, "photo.webp");
    ASSERT_EQ(stored.size(), 1u) << "the older picture is gone";
    EXPECT_TRUE(std::regex_match(stored.front().filename().string(),
                                 std::regex(artistId + "-[0-9]{13}\\.webp")))
        << stored.front();
    // Even a WebP that cannot be shown is stored byte for byte, not encoded anew.
    EXPECT_EQ(fileBytes(stored.front()), damaged);
    // The row has to name the file now in the folder, not the PNG it replaced. One artist exists,
    // so the query needs no WHERE and gives one line.
    EXPECT_EQ(test::sqlRows(LibraryPaths::databaseFile().string(),
                            "SELECT artistImageUrl || '|' || artUri FROM artists"),
              "user_edit|" + stored.front().string() + "\n");
}

TEST_F(ArtistImage, WorkOutlivingTheSheetCompletesQuietly) {
    test::song(music, "one", "One", "Nova", "First");
    test::scanInto(music);
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    await(library->reload());
    const std::string artistId = library->artists().front().id;
    const fs::path png = writeFile(home.path() / "a.png", encoded("PNG"));
    {
        // One dialog is left with a file read under way and the other with a save. No events are
        // processed between starting the work and destroying the dialogs, so results queued for
        // them find them gone.
        auto reading = std::make_unique<ArtistImageDialogModel>();
        reading->acceptFile(QString::fromStdString(png.string()));
        auto saving = std::make_unique<ArtistImageDialogModel>();
        saving->setRunner(&libraryRoads->runner);
        saving->setProperty("artistId", QString::fromStdString(artistId));
        // Hands over the bytes directly, so the save can start without waiting for a file read.
        saving->arrived(encoded("PNG"));
        saving->save();
        reading.reset();
        saving.reset(); // the sheet closes during the read and the save
    }
    // The save must still store its file with the dialog gone. The folder's existence is tested
    // first because is_empty throws for a missing path.
    ASSERT_TRUE(test::runUntil([&] {
        return fs::exists(LibraryPaths::artistImagesDirectory()) &&
               !fs::is_empty(LibraryPaths::artistImagesDirectory());
    }));
    // Gives late deliveries a chance to run; one that still reached for a destroyed dialog would
    // show up here.
    settle();
}

} // namespace
} // namespace vorrata

/*
 * Exercises the playlist cover editor from picking a picture, through zoom, pan and crop, to a
 * JPEG file and the saved playlist row. A CoverEditorModel writes its results into a
 * PlaylistDetailsModel, so most tests act on the first and read the second. Decoding and crop
 * writing run on the global thread pool and report back through the event loop, which is why tests
 * wait for a state or settle before they check. Applying a crop sets the background path, and
 * title dragging depends on that path being there.
 */
#include "../shell/LibraryModelTestSupport.h"

#include "base/Log.h"
#include "support/Process.h"
#include "support/SqliteText.h"
#include "support/QtPrinters.h"
#include "ui/playlists/CoverEditorModel.h"
#include "ui/editing/ImageDropArea.h"
#include "ui/kit/CoverCrop.h"
#include "ui/playlists/PlaylistDetailsModel.h"

#include <QBuffer>
#include <QDropEvent>
#include <QImage>
#include <QMimeData>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>

namespace vorrata {
namespace {

using test::await;
namespace fs = std::filesystem;

// The default format has no alpha channel, so tests about transparency pass an ARGB format.
QImage filled(int width, int height, QColor colour, QImage::Format format = QImage::Format_RGB32) {
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

fs::path savePicture(const QImage& image, const fs::path& path, const char* format) {
    // The format is given by name, so the encoding does not hang on the file's extension.
    EXPECT_TRUE(image.save(QString::fromStdString(path.string()), format)) << path;
    return path;
}

// Lets every load and write already started finish and deliver.
void settle() {
    // The order matters: a worker has to finish before its result can be waiting in the event
    // queue.
    QThreadPool::globalInstance()->waitForDone();
    // Several passes, because handling one delivered result may queue further events.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// Keeps every pool thread busy until released, so work queued meanwhile waits.
class HeldPool {
public:
    HeldPool() {
        QThreadPool* pool = QThreadPool::globalInstance();
        mThreads = pool->maxThreadCount();
        for (int i = 0; i < mThreads; ++i) {
            // Each task reports that it runs and then parks on the gate, occupying one thread.
            pool->start([this] {
                mStarted.release();
                mGate.acquire();
            });
        }
        // Returns once every thread is taken. Without this wait a thread could still be free to
        // pick up the work that the test means to hold back.
        mStarted.acquire(mThreads);
    }
    // A test that leaves early through a failed assertion still frees the threads; otherwise a
    // later waitForDone would hang.
    ~HeldPool() { release(); }
    HeldPool(const HeldPool&) = delete;
    HeldPool& operator=(const HeldPool&) = delete;
    void release() {
        // The flag makes a second call harmless, since the destructor calls this again after an
        // explicit release.
        if (!mReleased) {
            mReleased = true;
            // One permit for each parked task, so none stays behind.
            mGate.release(mThreads);
        }
    }

private:
    int mThreads = 0;
    bool mReleased = false;
    QSemaphore mStarted;
    QSemaphore mGate;
};

class CoverEditor : public test::LibraryModelTest {
protected:
    void SetUp() override {
        Playlist playlist{};
        playlist.id = "p1";
        playlist.name = "Night Drive";
        // The shadow starts switched on, so that switching it off later is a visible change.
        playlist.coverShadow = true;
        details.setPlaylistValue(playlist);
        editor.setDetails(&details);
    }
    bool waitForCropping(bool wanted) {
        return test::runUntil([&] { return editor.isCropping() == wanted; });
    }
    void useBackground(const std::string& path) { details.setCoverBgPath(path); }

    // Declared before the editor, which is given a pointer to it, so that it is destroyed after
    // the editor.
    PlaylistDetailsModel details;
    CoverEditorModel editor;
};

TEST(CoverEditorRules, TitleSnapsPerAxisAndStaysWithinItsBounds) {
    struct Case {
        double x, y;
        bool alt;
        double wantX, wantY;
    };
    // Values are fractions of the cover's side. 0.47 lies 0.03 from the middle and snaps to 0.5,
    // while 0.45 lies 0.05 away and stays. The cases also snap to 0, 0.1, 0.9 and 1, each axis on
    // its own. Alt switches off the snapping but not the limits of -0.25 and 1.25, so 1.4 with Alt
    // still ends at 1.25.
    const std::vector<Case> cases{
        {0.47, 0.3, false, 0.5, 0.3},   {0.45, 0.3, false, 0.45, 0.3},
        {0.47, 0.3, true, 0.47, 0.3},   {0.3, 0.93, false, 0.3, 0.9},
        {0.3, 0.95, false, 0.3, 0.95},  {-0.03, 0.3, false, 0, 0.3},
        {1.4, 0.3, false, 1.25, 0.3},   {0.3, -0.6, false, 0.3, -0.25},
        {0.48, 0.3, false, 0.5, 0.3},   {0.12, 0.98, false, 0.1, 1},
        {1.4, -0.6, true, 1.25, -0.25}, {1e300, -1e300, false, 1.25, -0.25},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y << (c.alt ? " alt" : ""));
        // The method takes points and gives back fractions: 0.47 goes in as 141 points on a side
        // of 300.
        const auto position =
            CoverEditorModel::titlePosition(QPointF(c.x * 300, c.y * 300), 300, c.alt);
        ASSERT_TRUE(position);
        EXPECT_NEAR(position->x(), c.wantX, 1e-9);
        EXPECT_NEAR(position->y(), c.wantY, 1e-9);
    }
    // A coordinate that is not a number, or a cover without size, gives no position at all, so
    // nothing unusable can reach the title style.
    EXPECT_FALSE(CoverEditorModel::titlePosition(QPointF(NAN, 1), 300, false));
    EXPECT_FALSE(CoverEditorModel::titlePosition(QPointF(1, 1), 0, false));
}

TEST(CoverEditorRules, LabelsAreLocaleFree) {
    // 0.555 reads 55%, not 56%, and a value that is not a number reads as zero instead of printing
    // "nan".
    const std::vector<std::pair<double, const char*>> percents{
        {0.7, "70%"}, {1.1, "110%"}, {0.1, "10%"}, {0.555, "55%"}, {NAN, "0%"}};
    for (const auto& [value, text] : percents) {
        EXPECT_EQ(CoverEditorModel::percentText(value), text) << value;
    }
    // 1.005 has no exact double; the nearest one lies just below it, so two decimals give 1.00.
    const std::vector<std::pair<double, const char*>> decimals{
        {1.0, "1.00"}, {0.3, "0.30"}, {2.5, "2.50"}, {1.005, "1.00"}, {NAN, "0.00"}};
    for (const auto& [value, text] : decimals) {
        EXPECT_EQ(CoverEditorModel::decimalText(value), text) << value;
    }
    EXPECT_EQ(CoverEditorModel::tooltipText(true),
              "Drag the title to place it. Hold Alt to bypass snapping. Click to replace the "
              "image, or drop one here.");
    EXPECT_EQ(CoverEditorModel::tooltipText(false), "Click to choose an image, or drop one here");
}

TEST(CoverEditorRules, PanKeepsTheSquareCoveredAndTheCropFollowsIt) {
    // The shorter side fills the square: 300 / 3000 is a scale of 0.1, so the picture is shown at
    // 400 by 300 points, 100 wider than the square.
    const QSizeF landscape(4000, 3000);
    // Zoom 1: the picture may move 50 points either way horizontally, not at all vertically.
    EXPECT_EQ(CoverEditorModel::clampPan({100, 100}, landscape, 300, 1), QPointF(50, 0));
    EXPECT_EQ(CoverEditorModel::clampPan({-100, -5}, landscape, 300, 1), QPointF(-50, 0));
    // Each axis is handled alone: the invalid x falls back to the centre and the huge y is cut to
    // the room there is, which is none.
    EXPECT_EQ(CoverEditorModel::clampPan({NAN, 1e308}, landscape, 300, 1), QPointF(0, 0));
    const auto rect = [](QSizeF picture, double zoom, QPointF pan) {
        return CoverCrop::cropRect(picture.width(), picture.height(), 300, zoom, pan.x(), pan.y());
    };
    // Rectangles are in picture pixels. At zoom 1 the crop takes the full 3000 of height and is
    // centred across: (4000 - 3000) / 2 = 500.
    EXPECT_EQ(rect(landscape, 1, {}), (PixelRect{500, 0, 3000, 3000}));
    // At zoom 2 the scale is 0.2, so the 300 points cover 1500 pixels. Centred, the left edge
    // would be (4000 - 1500) / 2 = 1250; moving the picture 50 points right shifts the crop 50 /
    // 0.2 = 250 pixels left, to 1000.
    EXPECT_EQ(rect(landscape, 2, {50, 0}), (PixelRect{1000, 750, 1500, 1500}));
    EXPECT_EQ(rect(QSizeF(1000, 2000), 1, {}), (PixelRect{0, 500, 1000, 1000}));
    // Zoom is held between 1 and 5. The infinities go to the nearer end, and a value that is not a
    // number gives 1.
    for (const auto& [zoom, want] : std::vector<std::pair<double, double>>{
             {NAN, 1}, {100, 5}, {0.2, 1}, {-INFINITY, 1}, {INFINITY, 5}, {2.5, 2.5}}) {
        EXPECT_EQ(CoverEditorModel::clampZoom(zoom), want) << zoom;
    }
}

TEST_F(CoverEditor, ControlsWriteOnlyTheirOwnField) {
    // Kept so that the end of the test can show that the title position was not touched by the
    // other controls.
    const CoverTitleStyle before = details.titleStyle();
    EXPECT_EQ(editor.selectedFont(), "SHARPIE");
    EXPECT_EQ(editor.colorText(), "#FFFFFF");
    EXPECT_TRUE(editor.isSwatchSelected("#FFFFFF"));

    struct ColourCase {
        QString typed;
        std::string stored;
        QString selectedSwatch; // empty: none
    };
    // Typed text is trimmed and gets a leading "#" if it has none, but is otherwise stored as
    // typed, even when it is no colour. Letter case is kept in storage yet ignored when matching a
    // swatch, so "ff1b5e" is stored as "#ff1b5e" and selects "#FF1B5E".
    const std::vector<ColourCase> colours{
        {"ff1b5e", "#ff1b5e", "#FF1B5E"},
        {"", "#", ""},
        {" \t#00e5ff\t ", "#00e5ff", "#00E5FF"},
        {"#GGG", "#GGG", ""},
        {QString::fromUtf8("\xF0\x9F\x8E\xA8"), "#\xF0\x9F\x8E\xA8", ""},
        {QString(10000, QLatin1Char('a')), "#" + std::string(10000, 'a'), ""},
    };
    for (const auto& c : colours) {
        // Shortened because one case is 10,001 characters long.
        SCOPED_TRACE(c.stored.substr(0, 20));
        editor.editColor(c.typed);
        EXPECT_EQ(details.coverFontColor(), c.stored);
        // Going through the whole palette shows that no second swatch lights up. An empty
        // expectation equals no swatch, so then none may be selected.
        for (const QString& swatch : CoverEditorModel::swatchHexes()) {
            EXPECT_EQ(editor.isSwatchSelected(swatch), swatch == c.selectedSwatch)
                << swatch.toStdString();
        }
    }
    editor.pickSwatch("#FFD600");
    EXPECT_EQ(details.coverFontColor(), "#FFD600");

    // A missing key shows the default font, and keys match in any letter case. An unknown or empty
    // key, or one with a trailing space, selects nothing rather than falling back to the default.
    const std::vector<std::pair<std::optional<std::string>, QString>> fonts{
        {std::nullopt, "SHARPIE"},
        {"oxanium", "OXANIUM"},
        {"DOTO", "DOTO"},
        {"unknown", ""},
        {"", ""},
        {"inter ", ""}};
    for (const auto& [key, shown] : fonts) {
        details.setCoverFont(key);
        EXPECT_EQ(editor.selectedFont(), shown) << key.value_or("(none)");
    }
    editor.pickFont("INSTRUMENT");
    EXPECT_EQ(details.coverFont(), "INSTRUMENT");

    editor.setWidthPct(1.1);
    EXPECT_EQ(editor.widthLabel(), "110%");
    editor.setLineHeight(0.3);
    EXPECT_EQ(editor.lineHeightLabel(), "0.30");
    editor.setAlign(CoverEditorModel::Trailing);
    editor.setAlign(7); // not an alignment: ignored
    editor.resetLineHeight();
    const CoverTitleStyle after = details.titleStyle();
    EXPECT_EQ(after.widthPct, 1.1);
    EXPECT_EQ(after.lineHeight, 1.0);
    // The call with 7 came after Trailing was set, so finding Trailing here shows that it changed
    // nothing.
    EXPECT_EQ(after.align, CoverTitleAlign::Trailing);
    EXPECT_EQ(after.posX, before.posX);
    EXPECT_EQ(after.posY, before.posY);
    editor.setShadow(false);
    EXPECT_FALSE(details.coverShadow());
}

TEST_F(CoverEditor, TheTitleMovesOnlyOverABackground) {
    editor.dragTitle(0.2 * 300, 0.2 * 300, false);
    EXPECT_EQ(details.titleStyle().posX, 0.5) << "no background: the drag does nothing";
    // The file does not exist; a path in the details is enough for the title to become movable.
    useBackground((home.path() / "bg.jpg").string());
    // 0.47 snaps to 0.5 and 0.93 to 0.9. The next drag holds Alt, so there 0.47 stays.
    editor.dragTitle(0.47 * 300, 0.93 * 300, false);
    EXPECT_DOUBLE_EQ(details.titleStyle().posX, 0.5);
    EXPECT_DOUBLE_EQ(details.titleStyle().posY, 0.9);
    editor.dragTitle(0.47 * 300, 0.3 * 300, true);
    EXPECT_DOUBLE_EQ(details.titleStyle().posX, 0.47);
    EXPECT_EQ(details.titleStyle().widthPct, 0.7) << "the other fields stay";
}

TEST_F(CoverEditor, BottomButtonsFollowTheBackgroundAndTheRememberedPicture) {
    struct Step {
        const char* what;
        std::function<void()> act;
        bool removeShown;
        bool recropShown;
    };
    // The steps run in this order on one editor and build on each other. Removing a cover needs a
    // background, while cropping again is also offered for a remembered picture. That picture
    // outlives a cancelled crop but not the removal of the cover, which leaves both buttons
    // hidden.
    const std::vector<Step> steps{
        {"nothing", [] {}, false, false},
        {"a picture chosen", [&] { editor.beginCrop(filled(40, 30, Qt::red), true); }, false, true},
        {"crop cancelled", [&] { editor.cancelCrop(); }, false, true},
        {"a background", [&] { useBackground("/x/crop.jpg"); }, true, true},
        {"cover removed", [&] { editor.removeCover(); }, false, false},
    };
    for (const auto& step : steps) {
        step.act();
        EXPECT_EQ(editor.showsRemoveCover(), step.removeShown) << step.what;
        EXPECT_EQ(editor.showsRecrop(), step.recropShown) << step.what;
    }
    EXPECT_FALSE(details.coverBgPath());
}

TEST_F(CoverEditor, ZoomAndPanStayWithinThePicture) {
    // 400 × 300 behaves as 4000 × 3000 does, at a tenth of the pixels.
    editor.beginCrop(filled(400, 300, Qt::red), true);
    ASSERT_TRUE(editor.isCropping());
    editor.panBy(100, 100);
    EXPECT_EQ(editor.pan(), QPointF(50, 0));
    // Ending the drag makes its pan the starting point of the next one, so the panBy(0, 0) below
    // gives 50 again and not 0.
    editor.panEnded();
    // Zooming in widens the limits, so the pan stays as it is, counted in points.
    editor.setZoom(2);
    editor.panBy(0, 0);
    EXPECT_EQ(editor.pan(), QPointF(50, 0));
    editor.setZoom(NAN);
    EXPECT_EQ(editor.zoom(), 1);
    editor.setZoom(100);
    EXPECT_EQ(editor.zoom(), 5);
    // At zoom 5 the picture measures 2000 by 1500 points over a square of 300, which leaves (2000
    // - 300) / 2 = 850 sideways and (1500 - 300) / 2 = 600 up or down.
    editor.panBy(1e12, -1e12);
    EXPECT_EQ(editor.pan(), QPointF(850, -600));
    editor.panEnded();
    // Zooming out re-clamps the pan, so no black shows.
    editor.setZoom(1);
    EXPECT_EQ(editor.pan(), QPointF(50, 0));
    // A pinch starts from the zoom the last one ended at, and stops at 5.
    editor.pinchBy(3);
    EXPECT_EQ(editor.zoom(), 3);
    editor.pinchEnded();
    // The factor applies to the 3 kept by pinchEnded, and 3 x 2 = 6 is cut to the upper limit.
    editor.pinchBy(2);
    EXPECT_EQ(editor.zoom(), 5);
    // A new crop starts centred at zoom 1.
    editor.cancelCrop();
    editor.beginCrop(filled(400, 300, Qt::red), true);
    EXPECT_EQ(editor.zoom(), 1);
    EXPECT_EQ(editor.pan(), QPointF());
}

TEST_F(CoverEditor, RecropStartsFromTheRememberedPictureThenTheSavedCropThenNothing) {
    editor.beginCrop(filled(400, 300, Qt::red), true);
    editor.cancelCrop();
    editor.recrop();
    ASSERT_TRUE(editor.isCropping());
    EXPECT_EQ(editor.source().size(), QSize(400, 300)) << "the picture chosen, not a crop";
    editor.cancelCrop();

    // Its size differs from the 400 by 300 picture above, so the source's size tells which of the
    // two was loaded.
    const fs::path saved = savePicture(filled(1000, 1000, Qt::blue), home.path() / "c.jpg", "JPEG");
    struct Case {
        const char* what;
        std::optional<std::string> background;
        bool crops;
    };
    const std::vector<Case> cases{
        {"a saved crop in a new editor", saved.string(), true},
        {"a background that is gone", (home.path() / "gone.jpg").string(), false},
        {"a background that is no picture", "/etc/hostname", false},
        {"a background that is a folder", home.path().string(), false},
        {"no background", std::nullopt, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new editor remembers no picture, so recrop has only the background path to go by.
        CoverEditorModel fresh;
        fresh.setDetails(&details);
        details.setCoverBgPath(c.background);
        fresh.recrop();
        // Most of these cases expect nothing to happen, so there is no state to wait for.
        settle();
        EXPECT_EQ(fresh.isCropping(), c.crops);
        if (c.crops) {
            EXPECT_EQ(fresh.source().size(), QSize(1000, 1000));
        }
    }
}

TEST_F(CoverEditor, PicturesComeInByChooserAndDropButNotWhileCropping) {
    class Chooser final : public ImageFileChooser {
    public:
        void choose(Done done) override { done(answer); }
        std::optional<QString> answer;
    } chooser;
    editor.setChooser(&chooser);
    const fs::path png = savePicture(filled(64, 48, Qt::green), home.path() / "a.png", "PNG");
    chooser.answer = QString::fromStdString(png.string());
    editor.chooseImage();
    ASSERT_TRUE(waitForCropping(true));
    EXPECT_EQ(editor.source().size(), QSize(64, 48));
    // The editor is cropping now, so the same file that was just loaded has to be turned away.
    EXPECT_FALSE(editor.acceptsDrops());
    QMimeData file;
    file.setUrls({QUrl::fromLocalFile(QString::fromStdString(png.string()))});
    EXPECT_FALSE(editor.takeDrop(file)) << "crop mode takes no drops";
    editor.cancelCrop();

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(editor.takeDrop(text));
    QMimeData notPicture;
    notPicture.setUrls({QUrl::fromLocalFile("/etc/hostname")});
    // The result reflects what the drop carries. The content is read afterwards, and a failed read
    // leaves the editor out of crop mode.
    EXPECT_TRUE(editor.takeDrop(notPicture)) << "a file is taken, then found unusable";
    settle();
    EXPECT_FALSE(editor.isCropping());
}

// Real drag events on the preview's drop area: a picture lights it and enters crop mode;
// in crop mode the same drag is refused and lights nothing.
TEST_F(CoverEditor, TheDropAreaTakesPicturesOnlyInEditingMode) {
    ImageDropArea area;
    area.setTarget(&editor);
    QMimeData picture;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // The drop carries encoded image data and no file URL, the other form that a dropped picture
    // can take.
    filled(80, 60, Qt::yellow).save(&buffer, "PNG");
    picture.setData(QStringLiteral("image/png"), png);

    QDragEnterEvent enter(QPoint(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    // sendEvent runs the handler before it returns, so acceptance and highlight can be read
    // straight away.
    QCoreApplication::sendEvent(&area, &enter);
    EXPECT_TRUE(enter.isAccepted());
    EXPECT_TRUE(editor.dropTargeted());
    QDropEvent drop(QPointF(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // The drop ends the highlight itself, since no leave event follows it here.
    EXPECT_FALSE(editor.dropTargeted());
    ASSERT_TRUE(waitForCropping(true));
    EXPECT_EQ(editor.source().size(), QSize(80, 60));

    // The editor is in crop mode from the first drop, so this identical drag must meet a refusal.
    QDragEnterEvent again(QPoint(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &again);
    EXPECT_FALSE(again.isAccepted());
    EXPECT_FALSE(editor.dropTargeted());
    QDropEvent refused(QPointF(1, 1), Qt::CopyAction, &picture, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&area, &refused);
    EXPECT_FALSE(refused.isAccepted());
}

TEST_F(CoverEditor, BadPicturesNeverCrashAndHugeOnesAreRefused) {
    QImage transparent = filled(30, 30, Qt::transparent, QImage::Format_ARGB32);
    struct Case {
        const char* name;
        std::function<fs::path(const fs::path&)> make;
        bool crops;
    };
    // The last field tells whether the picture can be cropped. Odd shapes, full transparency and
    // CMYK colours are accepted; only the oversized picture is turned down.
    const std::vector<Case> cases{
        {"1x1.png", [](const fs::path& p) { return savePicture(filled(1, 1, Qt::red), p, "PNG"); },
         true},
        {"tall.png",
         [](const fs::path& p) { return savePicture(filled(1, 10000, Qt::red), p, "PNG"); }, true},
        {"clear.png", [&](const fs::path& p) { return savePicture(transparent, p, "PNG"); }, true},
        {"cmyk.jpg",
         [](const fs::path& p) {
             // ImageMagick makes the CMYK file, so the test needs its convert tool; the exit code
             // check reports a failed run directly.
             const auto result = test::runProcess(
                 {"convert", "-size", "20x20", "xc:red", "-colorspace", "CMYK", p.string()});
             EXPECT_EQ(result.exitCode, 0) << result.output;
             return p;
         },
         true},
        {"huge.png",
         [](const fs::path& p) {
             // A PNG header claiming 20,000 px a side over a few bytes of data.
             const auto result = test::runProcess(
                 {"python3", "-c",
                  "import struct,zlib,sys\n"
                  "def chunk(t,d):\n"
                  "  return struct.pack('>I',len(d))+t+d+struct.pack('>I',zlib.crc32(t+d))\n"
                  "open(sys.argv[1],'wb').write(b'\\x89PNG\\r\\n\\x1a\\n'+chunk(b'IHDR',"
                  "struct.pack('>IIBBBBB',20000,20000,8,2,0,0,0))+chunk(b'IDAT',"
                  "zlib.compress(b'\\0'*64))+chunk(b'IEND',b''))",
                  p.string()});
             EXPECT_EQ(result.exitCode, 0) << result.output;
             return p;
         },
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CoverEditorModel fresh;
        fresh.setDetails(&details);
        // Keeps the crops under the test's home folder instead of the default crops folder.
        fresh.setCropFolder(home.path() / "crops");
        fresh.acceptFile(QString::fromStdString(c.make(home.path() / c.name).string()));
        settle();
        EXPECT_EQ(fresh.isCropping(), c.crops);
        if (c.crops) {
            // The hardest crop for each picture: full zoom in a far corner. For the 1 by 1 picture
            // that is a fifth of a pixel, and a file still has to come out of it.
            fresh.setZoom(5);
            fresh.panBy(1e9, 1e9);
            fresh.applyCrop();
            ASSERT_TRUE(test::runUntil([&] { return !fresh.isCropping(); }));
        }
    }
}

// Reads a finished crop with ImageMagick, so size, colour space, quality and format are confirmed
// by a reader other than Qt.
std::string identify(const std::string& path) {
    const auto result =
        test::runProcess({"identify", "-format", "%w %h %[colorspace] %Q %m", path});
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return result.output;
}

TEST_F(CoverEditor, CropsAreNewSquareJpegsAsSeen) {
    // Neither level of this folder exists yet, so applying the crop has to create both.
    const fs::path folder = home.path() / "deep" / "crops";
    editor.setCropFolder(folder);
    editor.beginCrop(filled(400, 300, Qt::red), true);
    editor.applyCrop();
    editor.applyCrop(); // while the first runs: ignored
    ASSERT_TRUE(waitForCropping(false));
    ASSERT_TRUE(details.coverBgPath());
    const std::string first = *details.coverBgPath();
    // The square cut from this picture is 300 pixels a side, so the output is scaled up to the
    // fixed 1000.
    EXPECT_EQ(identify(first), "1000 1000 sRGB 90 JPEG");
    editor.recrop();
    editor.applyCrop();
    // Every apply writes under a new name, so a changed path marks the end of the second write.
    ASSERT_TRUE(test::runUntil([&] { return details.coverBgPath() != first; }));
    const std::regex name("[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}\\.jpg");
    int files = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_TRUE(std::regex_match(entry.path().filename().string(), name)) << entry.path();
    }
    // The applyCrop call made during the first write would show up here as a third file.
    EXPECT_EQ(files, 2) << "one file per apply, none deleted";
    EXPECT_EQ(fs::path(*details.coverBgPath()).parent_path(), folder);

    // Transparency ends black.
    editor.beginCrop(filled(50, 50, Qt::transparent, QImage::Format_ARGB32), true);
    editor.applyCrop();
    ASSERT_TRUE(waitForCropping(false));
    // JPEG has no alpha, so the transparent pixels must be given a colour. A brightness of 0 is
    // black whatever the hue.
    EXPECT_EQ(QImage(QString::fromStdString(*details.coverBgPath())).pixelColor(500, 500).value(),
              0);
}

// A camera's upright shot stored sideways: a JPEG of red left and blue right halves whose
// orientation 6 says "turn a quarter clockwise to show", so red is on top as seen.
fs::path sidewaysJpeg(const fs::path& path) {
    // The whole picture starts blue, and the loop then paints the left 200 of its 400 columns red.
    QImage stored = filled(400, 200, Qt::blue);
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 200; ++x) {
            stored.setPixelColor(x, y, Qt::red);
        }
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(stored.save(&buffer, "JPEG", 95));
    // An EXIF segment holding only Orientation = 6, big-endian, right after the start marker.
    const char exif[] = "\xFF\xE1\x00\x22"
                        "Exif\0\0"
                        "MM\0\x2A\0\0\0\x08"
                        "\0\x01"
                        "\x01\x12\0\x03\0\0\0\x01\0\x06\0\0"
                        "\0\0\0\0";
    // Offset 2 lies just behind the two-byte start marker. The array is built with a length
    // because the segment contains zeros; the 1 taken off is the literal's closing zero.
    bytes.insert(2, QByteArray(exif, sizeof exif - 1));
    std::ofstream(path, std::ios::binary).write(bytes.constData(), bytes.size());
    return path;
}

TEST_F(CoverEditor, ASidewaysStoredPhotoIsCroppedAsSeen) {
    const fs::path source = sidewaysJpeg(home.path() / "sideways.jpg");
    // The file really says what a camera would, as another reader sees it.
    const auto tag = test::runProcess(
        {"identify", "-format", "%w %h %[EXIF:Orientation]", source.string()});
    // The stored size has to be unturned and the tag present, or the crop checks below would prove
    // nothing about orientation.
    ASSERT_EQ(tag.output, "400 200 6") << tag.output;

    editor.setCropFolder(home.path() / "crops");
    editor.acceptFile(QString::fromStdString(source.string()));
    ASSERT_TRUE(waitForCropping(true));
    editor.applyCrop();
    ASSERT_TRUE(waitForCropping(false));
    ASSERT_TRUE(details.coverBgPath());
    const QImage crop(QString::fromStdString(*details.coverBgPath()));
    ASSERT_EQ(crop.size(), QSize(1000, 1000));
    // Seen upright the picture is 200 x 400, red over blue; its middle square is split across.
    // Read as stored it would be split down the middle instead.
    struct Probe {
        int x, y;
        QColor want;
    };
    // The crop takes the middle 200 rows, 100 to 299, of the upright picture. The colours meet at
    // row 200, halfway down, which is y = 500 in the 1000-pixel crop. The probes therefore sit
    // well inside each half, near the left and right edges too.
    for (const Probe& probe : {Probe{500, 150, Qt::red}, Probe{500, 850, Qt::blue},
                               Probe{150, 150, Qt::red}, Probe{850, 150, Qt::red},
                               Probe{150, 850, Qt::blue}, Probe{850, 850, Qt::blue}}) {
        const QColor got = crop.pixelColor(probe.x, probe.y);
        SCOPED_TRACE(testing::Message() << probe.x << "," << probe.y << " " << qPrintable(got.name()));
        // The picture passes through JPEG twice, as source and as crop, so colours are compared
        // with some slack.
        EXPECT_LT(std::abs(got.red() - probe.want.red()), 40);
        EXPECT_LT(std::abs(got.blue() - probe.want.blue()), 40);
    }
}

TEST_F(CoverEditor, AnUnwritableFolderLogsOnceAndKeepsCropMode) {
    // A plain file where a parent folder is needed makes creating the crop folder fail whatever
    // rights the test runs with.
    const fs::path blocker = home.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    editor.setCropFolder(blocker / "crops");
    editor.beginCrop(filled(40, 40, Qt::red), true);
    // Capturing starts before the apply, so the failure line cannot slip past.
    LogCapture capture;
    editor.applyCrop();
    // The wait is on the write itself and not on crop mode, because crop mode has to stay on after
    // a failure.
    ASSERT_TRUE(test::runUntil([&] { return !editor.applying(); }));
    EXPECT_TRUE(editor.isCropping());
    EXPECT_FALSE(details.coverBgPath());
    int failures = 0;
    for (const std::string& line : capture.lines()) {
        // rfind from position 0 matches only at the start of the line, so text quoted later in a
        // message does not count.
        failures += line.rfind("[CoverEditorModel] writeCrop failed: ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(failures, 1);
    EXPECT_FALSE(fs::exists(blocker / "crops"));
}

TEST_F(CoverEditor, WorkOutlivingTheEditorCompletesQuietly) {
    const fs::path png = savePicture(filled(64, 48, Qt::green), home.path() / "a.png", "PNG");
    const fs::path folder = home.path() / "crops";
    {
        // The threads are taken before work is queued, so both the decode and the write are sure
        // to be waiting when their editors are destroyed.
        HeldPool held;
        auto loading = std::make_unique<CoverEditorModel>();
        loading->setDetails(&details);
        loading->acceptFile(QString::fromStdString(png.string()));
        auto writing = std::make_unique<CoverEditorModel>();
        writing->setDetails(&details);
        writing->setCropFolder(folder);
        writing->beginCrop(filled(64, 48, Qt::green), true);
        writing->applyCrop();
        loading.reset();
        writing.reset(); // the editor closes with a decode and a write held
        // The release has to come before settle, which waits for the pool to empty and would
        // otherwise never return.
        held.release();
        settle();
    }
    // The details model outlives both editors, so a late result that still reached it would show
    // as a background path.
    EXPECT_FALSE(details.coverBgPath()) << "no binding touched after the editor closed";
    // Only the write produces a file; the load adds none.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1)
        << "the crop file stays, like every crop";
}

TEST_F(CoverEditor, AnAppliedCropAndThePlacedTitleAreSaved) {
    auto libraryRoads = makeLibrary();
    LibraryModel* library = &libraryRoads->library;
    await(library->reload());
    const std::optional<std::string> id = await(libraryRoads->edits.createPlaylist("Night Drive"));
    ASSERT_TRUE(id);
    const auto& playlists = library->playlists();
    // The details sheet needs the playlist as the library holds it, so it is looked up by the id
    // just returned.
    const auto found = std::find_if(playlists.begin(), playlists.end(),
                                    [&](const Playlist& p) { return p.id == *id; });
    ASSERT_NE(found, playlists.end());
    PlaylistDetailsModel sheet;
    sheet.setEdits(&libraryRoads->edits);
    sheet.setPlaylistValue(*found);
    CoverEditorModel cover;
    cover.setDetails(&sheet);
    cover.beginCrop(filled(400, 300, Qt::red), true);
    cover.applyCrop();
    ASSERT_TRUE(test::runUntil([&] { return !cover.isCropping(); }));
    const std::string crop = *sheet.coverBgPath();
    // No crop folder was set on this editor, so the file lands in the library's default one.
    EXPECT_EQ(fs::path(crop).parent_path(), LibraryPaths::coverCropsDirectory());
    // The drag comes after the crop because the title moves only over a background. 0.47 snaps to
    // 0.5, while 0.8 is too far from any snapping point and stays.
    cover.dragTitle(0.47 * 300, 0.8 * 300, false);
    // Attached before save, so that a quick close is counted as well.
    QSignalSpy closed(&sheet, &PlaylistDetailsModel::closed);
    sheet.save();
    ASSERT_TRUE(!closed.isEmpty() || closed.wait(30000));
    const std::string row = test::sqlRows(
        LibraryPaths::databaseFile().string(),
        "SELECT coverBgPath || '|' || coverTitleStyle FROM playlists WHERE id = ?", {*id});
    // The path in front of the separator shows that the row points at this very crop; the style
    // text behind it carries the placed title.
    EXPECT_NE(row.find(crop + "|"), std::string::npos) << row;
    EXPECT_NE(row.find("\"posX\":0.5"), std::string::npos) << row;
    EXPECT_NE(row.find("\"posY\":0.8"), std::string::npos) << row;
}

// Save while a chosen picture still waits for "Apply Crop": the crop is applied first and the
// save writes it; where the crop cannot be written the sheet stays open, unsaved, the picture
// still in its crop. Twice each, and a second Save while the crop is written adds nothing.
TEST_F(CoverEditor, SaveAppliesAPictureStillWaitingForItsCrop) {
    const fs::path blocker = home.path() / "not-a-folder";
    std::ofstream(blocker) << "x";
    const struct {
        const char* what;
        fs::path folder;
        bool written;
    } cases[] = {
        {"a crop written", home.path() / "crops", true},
        {"a crop that cannot be written", blocker / "crops", false},
    };
    for (const auto& c : cases) {
        for (int round = 1; round <= 2; ++round) {
            SCOPED_TRACE(std::string(c.what) + ", round " + std::to_string(round));
            PlaylistDetailsModel sheet;
            Playlist playlist{};
            playlist.id = "p1";
            playlist.name = "Night Drive";
            sheet.setPlaylistValue(playlist);
            std::vector<PlaylistDetails> saved;
            // Takes the place of the library's save: it records the details it is given and
            // returns no value, after which the sheet closes.
            sheet.useSave([&](PlaylistDetails details) -> QCoro::Task<std::optional<std::string>> {
                saved.push_back(std::move(details));
                co_return std::nullopt;
            });
            CoverEditorModel cover;
            cover.setDetails(&sheet);
            cover.setCropFolder(c.folder);
            // An edit apart from the picture, to show that the save held back for the crop still
            // carries the other fields.
            cover.editColor(QStringLiteral("#12AB34"));
            cover.beginCrop(filled(400, 300, Qt::red), true);
            QSignalSpy closed(&sheet, &PlaylistDetailsModel::closed);
            LogCapture capture;
            sheet.save();
            // Comes while the first save is still waiting for the crop, so it must add neither a
            // second write nor a second close.
            sheet.save();
            EXPECT_TRUE(sheet.isSaving());
            ASSERT_TRUE(test::runUntil([&] { return !cover.applying(); }));
            // The save follows the crop, so it needs more event passes. They also give an unwanted
            // second save time to show up in the counts.
            settle();
            if (c.written) {
                ASSERT_EQ(saved.size(), 1u);
                ASSERT_TRUE(saved[0].coverBackground);
                EXPECT_EQ(fs::path(*saved[0].coverBackground).parent_path(), c.folder);
                EXPECT_EQ(saved[0].coverFontColor, std::optional<std::string>("#12AB34"));
                EXPECT_EQ(closed.count(), 1);
            } else {
                // Nothing may be written without the picture, since that would drop the user's
                // choice unnoticed.
                EXPECT_TRUE(saved.empty());
                EXPECT_EQ(closed.count(), 0);
                EXPECT_FALSE(sheet.isSaving()) << "Save stays dimmed after the failed crop";
                EXPECT_TRUE(cover.isCropping());
            }
        }
    }
}

} // namespace
} // namespace vorrata

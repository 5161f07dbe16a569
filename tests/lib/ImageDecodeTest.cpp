/*
 * Feeds ImageDecode pictures made on the spot, whole and damaged, and checks which come back as an
 * image and which as a null one. Qt encodes most fixtures; convert makes the GIF, progressive and
 * rotated ones, so the tests that need it first assert that it is installed. Damaged bytes go
 * through both fromBytes and fromFile, the latter after being written under one reused name in a
 * temporary folder. Two tests look at side effects too: OpenWatch tells whether a path was opened,
 * and a forked child measures the memory a refusal takes.
 */
#include "lib/image/ImageDecode.h"

#include "support/FileBytes.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace vorrata {
namespace {

namespace fs = std::filesystem;

// Encodes in memory through Qt's writer for `format`. A failed save is reported with EXPECT,
// because ASSERT cannot be used in a function that returns a value; the caller then goes on with
// whatever bytes were written.
std::string encode(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, format)) << format;
    return bytes.toStdString();
}

/** Red, green, blue and white quarters: a turn or a mirror moves them differently. */
QImage quarters(int width, int height) {
    // The new image's pixels are uninitialised, so the four rectangles have to cover all of it.
    // The right and lower ones take the remainder of an odd size: a width of 5 splits into 2 and
    // 3.
    QImage image(width, height, QImage::Format_RGB32);
    QPainter painter(&image);
    const int w = width / 2;
    const int h = height / 2;
    painter.fillRect(0, 0, w, h, Qt::red);
    painter.fillRect(w, 0, width - w, h, Qt::green);
    painter.fillRect(0, h, w, height - h, Qt::blue);
    painter.fillRect(w, h, width - w, height - h, Qt::white);
    return image;
}

// The stream is a temporary, so it is flushed and closed before the path is returned and a decoder
// can read the whole file at once. An existing file is replaced, which lets the loops below reuse
// one name.
fs::path writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

/** The image `convert` makes of a quarters PNG with the given extra arguments. */
std::string convertQuarters(const fs::path& folder, const std::string& to,
                            const std::vector<std::string>& options = {}) {
    // The target's extension picks the format convert writes, and the options stand between input
    // and output so that they apply to the picture just read. A second call in the same folder
    // overwrites source.png with the same picture.
    const auto source = writeFile(folder / "source.png", encode(quarters(64, 48), "PNG"));
    const auto target = folder / to;
    std::vector<std::string> argv{"convert", source.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(target.string());
    const auto result = test::runProcess(argv);
    EXPECT_EQ(result.exitCode, 0) << result.output;
    return test::readBytes(target);
}

// Allows for the colour drift of lossy formats: each channel may be off by up to 47. The quarter
// colours differ from one another by 255 in at least one channel, so no two of them can be
// confused.
bool near(QColor actual, QColor expected) {
    return std::abs(actual.red() - expected.red()) < 48 &&
           std::abs(actual.green() - expected.green()) < 48 &&
           std::abs(actual.blue() - expected.blue()) < 48;
}

// Runs each format through both entry points under a misleading file name, so that only the
// content can decide the outcome.
TEST(ImageDecode, ReadsOnlyTheFiveFormatsJudgedByContent) {
    ASSERT_TRUE(test::hasProgram("convert"));
    const auto folder = test::makeTemporaryFolder("formats");
    const QImage picture = quarters(64, 48);
    static const struct {
        const char* name;
        std::string bytes;
        bool allowed;
    } rows[] = {
        {"jpeg", encode(picture, "JPEG"), true},
        {"png", encode(picture, "PNG"), true},
        {"webp", encode(picture, "WEBP"), true},
        {"gif", convertQuarters(folder, "q.gif"), true},
        {"bmp", encode(picture, "BMP"), true},
        {"tiff", encode(picture, "TIFF"), false},
        {"ico", encode(picture, "ICO"), false},
        {"ppm", encode(picture, "PPM"), false},
        {"xpm", encode(picture, "XPM"), false},
        {"svg",
         "<svg xmlns='http://www.w3.org/2000/svg' width='64' height='48'>"
         "<rect width='64' height='48' fill='red'/></svg>",
         false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Every refused row is a picture the installed plugins would read.
        ASSERT_FALSE(QImage::fromData(QByteArray::fromStdString(row.bytes)).isNull());
        // The scan names pictures of unknown type ".jpg": the name must not matter.
        const auto file = writeFile(folder / "cover.jpg", row.bytes);
        // The box of 256 is larger than the 64 x 48 picture, so an accepted one must keep its
        // stored size.
        const QImage fromBytes = ImageDecode::fromBytes(row.bytes, 256);
        const QImage fromFile = ImageDecode::fromFile(file.string(), 256);
        EXPECT_EQ(!fromBytes.isNull(), row.allowed);
        EXPECT_EQ(!fromFile.isNull(), row.allowed);
        if (row.allowed) {
            EXPECT_EQ(fromFile.size(), QSize(64, 48));
            // The quarters meet at (32, 24). Both points lie well inside their quarter, away from
            // the edges where compression mixes the colours.
            EXPECT_TRUE(near(fromFile.pixelColor(8, 8), Qt::red));
            EXPECT_TRUE(near(fromFile.pixelColor(56, 40), Qt::white));
        }
    }
}

// Each row names the stored size, the box and the size expected back. 300 x 1200 in a box of 128
// shrinks by 128/1200, giving 32 x 128. 4000 x 2 in 160 would be 0.08 pixels high, and the
// expected height of 1 demands that no side vanishes. 100 x 50 already fits and must stay as it
// is.
TEST(ImageDecode, FitsTheLongerSideWithoutEnlargingAndPremultiplies) {
    static const struct {
        QSize stored;
        const char* format;
        int pixels;
        QSize expected;
    } rows[] = {
        {{1000, 500}, "JPEG", 256, {256, 128}}, {{500, 500}, "PNG", 256, {256, 256}},
        {{300, 1200}, "PNG", 128, {32, 128}},   {{4000, 2}, "BMP", 160, {160, 1}},
        {{100, 50}, "JPEG", 256, {100, 50}},    {{256, 256}, "WEBP", 256, {256, 256}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.format) + " " + std::to_string(row.stored.width()) + "x" +
                     std::to_string(row.stored.height()) + " at " + std::to_string(row.pixels));
        const QImage image = ImageDecode::fromBytes(
            encode(quarters(row.stored.width(), row.stored.height()), row.format), row.pixels);
        EXPECT_EQ(image.size(), row.expected);
        EXPECT_EQ(image.format(), QImage::Format_ARGB32_Premultiplied);
    }

    // A picture of a single half-transparent colour, smaller than the box, so scaling cannot alter
    // the pixel looked at below.
    QImage translucent(8, 8, QImage::Format_ARGB32);
    translucent.fill(qRgba(255, 0, 0, 128));
    const QImage decoded = ImageDecode::fromBytes(encode(translucent, "PNG"), 128);
    ASSERT_FALSE(decoded.isNull());
    // Reads the stored word straight from the scan line, since QImage's pixel accessors would undo
    // the premultiplication. Red 255 at alpha 128 is stored as 255 * 128 / 255 = 128;
    // unpremultiplied data would show 255 here.
    const QRgb stored = reinterpret_cast<const QRgb*>(decoded.constScanLine(4))[4];
    EXPECT_EQ(qAlpha(stored), 128);
    EXPECT_NEAR(qRed(stored), 128, 1); // premultiplied: red scaled by alpha
}

/**
 * The JPEG with an EXIF block holding orientation 1 (upright) right after its start marker:
 * convert changes an orientation only where an EXIF block already exists.
 */
std::string withUprightExif(const std::string& jpeg) {
    // The lengths are passed explicitly because the literals contain zero bytes, at which a plain
    // conversion would stop. The orientation is a 16-bit value at the front of a four-byte field,
    // hence 00 01 00 00; the last four zeros say that no further directory follows.
    const std::string tiff = std::string("MM\x00\x2A\x00\x00\x00\x08", 8) + // big-endian header
                             std::string("\x00\x01", 2) +                   // one entry
                             std::string("\x01\x12\x00\x03\x00\x00\x00\x01", 8) + // orientation
                             std::string("\x00\x01\x00\x00", 4) + std::string(4, '\0');
    const std::string payload = std::string("Exif\x00\x00", 6) + tiff;
    // The segment length counts its own two bytes but not the marker: 6 + 26 bytes of payload make
    // 32, so 34 is written, high byte first.
    const size_t length = payload.size() + 2;
    return jpeg.substr(0, 2) + "\xFF\xE1" + static_cast<char>(length >> 8) +
           static_cast<char>(length & 0xFF) + payload + jpeg.substr(2);
}

// Compares the decoder's own turning of a tagged JPEG with a copy that convert has already turned,
// so the expected picture comes from an independent tool.
TEST(ImageDecode, TurnsAJpegUprightAsAutoOrientDoes) {
    ASSERT_TRUE(test::hasProgram("convert"));
    const auto folder = test::makeTemporaryFolder("orient");
    const auto plain =
        writeFile(folder / "plain.jpg", withUprightExif(encode(quarters(64, 48), "JPEG")));
    const auto tagged = folder / "tagged.jpg";
    const auto upright = folder / "upright.jpg";
    // The order matters: the first command writes the tagged file, and the other two read it.
    for (const auto& argv : std::vector<std::vector<std::string>>{
             {"convert", plain.string(), "-orient", "RightTop", tagged.string()},
             {"convert", tagged.string(), "-auto-orient", upright.string()},
             {"identify", "-format", "%[orientation]", tagged.string()}}) {
        const auto result = test::runProcess(argv);
        ASSERT_EQ(result.exitCode, 0) << result.output;
        // Without this check a tag that was never written would leave both pictures unturned, and
        // the comparison of the two would prove nothing about orientation.
        if (argv[0] == "identify") {
            ASSERT_EQ(result.output, "RightTop") << "the fixture must carry orientation 6";
        }
    }
    const QImage turned = ImageDecode::fromFile(tagged.string(), 128);
    const QImage reference = ImageDecode::fromFile(upright.string(), 128);
    ASSERT_FALSE(turned.isNull());
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(turned.size(), QSize(48, 64)); // stored 64 x 48, shown a quarter turn round
    ASSERT_EQ(reference.size(), turned.size());
    // One point in each quarter of the upright 48 x 64 picture, whose quarters meet at (24, 32). A
    // wrong turn or a mirror would disagree in at least two of them.
    for (const QPoint at : {QPoint(8, 8), QPoint(40, 8), QPoint(8, 56), QPoint(40, 56)}) {
        SCOPED_TRACE(std::to_string(at.x()) + "," + std::to_string(at.y()));
        EXPECT_TRUE(near(turned.pixelColor(at), reference.pixelColor(at)));
    }
    // A quarter turn clockwise puts the stored bottom-left (blue) at the top left.
    EXPECT_TRUE(near(turned.pixelColor(8, 8), Qt::blue));
}

/** Counts opens of a path through inotify. */
class OpenWatch {
public:
    // The descriptor is non-blocking so that touched() can ask for events without waiting for one.
    // If the path cannot be watched, the watch descriptor is negative and watching() returns
    // false.
    explicit OpenWatch(const fs::path& path)
        : mFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)),
          mWatch(::inotify_add_watch(mFd, path.c_str(), IN_OPEN | IN_ACCESS)) {}
    // Closing the inotify descriptor also drops its watch, so nothing else has to be removed.
    ~OpenWatch() { ::close(mFd); }
    OpenWatch(const OpenWatch&) = delete;
    OpenWatch& operator=(const OpenWatch&) = delete;

    [[nodiscard]] bool watching() const { return mWatch >= 0; }
    /** Whether any open or read happened since the watch began. */
    [[nodiscard]] bool touched() const {
        // The kernel writes inotify_event records into the buffer, hence the alignment. With no
        // event pending the read fails at once and the result is false. Reading consumes the
        // events, so a second call reports only what came after the first.
        alignas(inotify_event) char buffer[4096];
        return ::read(mFd, buffer, sizeof buffer) > 0;
    }

private:
    // Must stay declared before mWatch: members are initialised in this order, and adding the
    // watch needs the open descriptor.
    int mFd;
    int mWatch;
};

// Checks not only that such paths give no image but also that they are not opened on the way.
// Merely opening a fifo for reading can block until a writer appears, and /dev/zero never reaches
// an end.
TEST(ImageDecode, NeverOpensWhatIsNotARegularFileByAbsolutePath) {
    const auto folder = test::makeTemporaryFolder("odd");
    const std::string jpeg = encode(quarters(64, 48), "JPEG");
    writeFile(folder / "cover.jpg", jpeg);
    const auto fifo = folder / "fifo.jpg";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto directory = folder / "folder.jpg";
    fs::create_directory(directory);
    const auto linkToFifo = folder / "link.jpg";
    fs::create_symlink(fifo, linkToFifo);
    // The working directory belongs to the whole process, so it is kept here and put back once the
    // rows are done.
    const fs::path previous = fs::current_path();
    fs::current_path(folder); // "cover.jpg" would resolve to a real cover

    // `watched` is the object that must stay untouched, which for the link is the fifo behind it.
    // It is empty where there is nothing to watch.
    static const struct {
        const char* name;
        std::string path;
        fs::path watched;
    } rows[] = {
        {"empty", "", {}},
        {"relative", "cover.jpg", folder / "cover.jpg"},
        {"dot relative", "./cover.jpg", folder / "cover.jpg"},
        {"directory", directory.string(), directory},
        {"fifo", fifo.string(), fifo},
        {"link to a fifo", linkToFifo.string(), fifo},
        {"character device", "/dev/zero", "/dev/zero"},
        {"missing", (folder / "gone.jpg").string(), {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The watch starts just before the decode, after the fixtures were written, so their own
        // opens are not counted. A fresh one per row keeps the events of one row out of the next.
        std::optional<OpenWatch> watch;
        if (!row.watched.empty()) {
            watch.emplace(row.watched);
        }
        EXPECT_TRUE(ImageDecode::fromFile(row.path, 256).isNull());
        // A path that could not be watched still has its null result checked; only the claim about
        // opening is skipped.
        if (watch && watch->watching()) {
            EXPECT_FALSE(watch->touched()) << "opened " << row.watched;
        }
    }
    // The same cover decodes by its absolute path, which shows that the relative rows were refused
    // for the path and not for the picture.
    fs::current_path(previous);
    EXPECT_FALSE(ImageDecode::fromFile((folder / "cover.jpg").string(), 256).isNull());
}

/** A JPEG whose frame header declares another size; the scan data stays as it was. */
std::string withDeclaredSize(std::string jpeg, uint16_t width, uint16_t height) {
    // Expects a baseline JPEG, whose frame header starts with FF C0. Two length bytes and one
    // precision byte follow the marker, so the height lies at offset 5 and the width at 7, both
    // high byte first: 60000 is EA 60.
    const size_t frame = jpeg.find("\xFF\xC0");
    EXPECT_NE(frame, std::string::npos);
    jpeg[frame + 5] = static_cast<char>(height >> 8);
    jpeg[frame + 6] = static_cast<char>(height & 0xFF);
    jpeg[frame + 7] = static_cast<char>(width >> 8);
    jpeg[frame + 8] = static_cast<char>(width & 0xFF);
    return jpeg;
}

// Damages one good file per format in different ways and expects a null image each time, rather
// than a partly filled picture.
TEST(ImageDecode, RefusesCutOffDamagedAndOversizedPictures) {
    ASSERT_TRUE(test::hasProgram("convert"));
    const auto folder = test::makeTemporaryFolder("bad");
    const QImage picture = quarters(64, 48);
    const std::string jpeg = encode(picture, "JPEG");
    const std::string png = encode(picture, "PNG");
    const std::string gif = convertQuarters(folder, "q.gif");
    const std::string bmp = encode(picture, "BMP");
    const std::string webp = encode(picture, "WEBP");
    const std::string progressive = convertQuarters(folder, "p.jpg", {"-interlace", "JPEG"});
    auto half = [](const std::string& bytes) { return bytes.substr(0, bytes.size() / 2); };
    auto allButLast = [](const std::string& bytes, size_t n) {
        return bytes.substr(0, bytes.size() - n);
    };
    // Overwrites every seventh byte from a third of the way in, but spares the last two. The end
    // marker survives, so looking for it is not enough to notice this damage.
    std::string scrambled = jpeg;
    for (size_t i = scrambled.size() / 3; i < scrambled.size() - 2; i += 7) {
        scrambled[i] = static_cast<char>(0xFF);
    }

    // The whole files decode, so each refusal below is the damage's doing.
    for (const auto* whole : {&jpeg, &png, &gif, &bmp, &webp, &progressive}) {
        ASSERT_FALSE(ImageDecode::fromBytes(*whole, 256).isNull());
    }
    // 60,000 x 60,000 at 4 bytes a pixel would be 13.4 GiB.
    const std::string huge = withDeclaredSize(jpeg, 60000, 60000);

    // The BMP row drops 64 * 4 = 256 bytes, enough for one row of 64 pixels at up to four bytes
    // each. The JPEG without its end marker loses only those two bytes and still has all its scan
    // data.
    static const struct {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"jpeg cut in half", half(jpeg)},
        {"jpeg without its end marker", allButLast(jpeg, 2)},
        {"progressive jpeg cut in half", half(progressive)},
        {"jpeg with damaged markers", scrambled},
        {"png cut in half", half(png)},
        {"gif cut in half", half(gif)},
        {"bmp short of a row", allButLast(bmp, 64 * 4)},
        {"webp cut in half", half(webp)},
        {"signature only", jpeg.substr(0, 3)},
        {"jpeg declaring 60000 x 60000", huge},
        {"empty", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ImageDecode::fromBytes(row.bytes, 256).isNull());
        const auto file = writeFile(folder / "cover.jpg", row.bytes);
        EXPECT_TRUE(ImageDecode::fromFile(file.string(), 256).isNull());
    }
    // A box of zero leaves no room for a picture, so even a sound file gives a null image.
    EXPECT_TRUE(ImageDecode::fromBytes(jpeg, 0).isNull());
    // Bytes after the end marker (padding some taggers leave) do not make a JPEG cut off.
    EXPECT_FALSE(ImageDecode::fromBytes(jpeg + std::string(100, '\0'), 256).isNull());
}

// PNG stores its chunk lengths high byte first. 1426063397 is 0x55000025 and becomes 55 00 00 25.
std::string bigEndian(uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// RIFF, the container of WebP, stores its sizes low byte first, so the same number becomes 25 00
// 00 55.
std::string littleEndian(uint32_t value) {
    return {static_cast<char>(value), static_cast<char>(value >> 8),
            static_cast<char>(value >> 16), static_cast<char>(value >> 24)};
}

// The most resident memory this process held, in bytes (VmHWM).
int64_t residentPeak() {
    // The kernel gives the peak in kB, hence the factor of 1024. The parse skips the padding after
    // the colon and stops at the unit. A status without the line gives -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0) {
            return std::stoll(line.substr(6)) * 1024;
        }
    }
    return -1;
}

// How much more resident memory the refusal of `bytes` took than the process held before, in a
// child process of its own, so that nothing else this test did counts.
int64_t residentCostOfDecoding(const std::string& bytes) {
    // The peak never falls, so the cost is its rise across one decode. The child sends that number
    // through the pipe and leaves with _exit, which skips the exit handlers and buffered output it
    // inherited from the test.
    int channel[2];
    EXPECT_EQ(::pipe(channel), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const int64_t before = residentPeak();
        const bool refused = ImageDecode::fromBytes(bytes, 64).isNull();
        // Bytes that decode after all are reported as -1, which the caller's check for a cost of
        // at least 0 turns into a failure.
        const int64_t cost = refused ? residentPeak() - before : -1;
        (void)!::write(channel[1], &cost, sizeof cost);
        ::_exit(0);
    }
    ::close(channel[1]);
    int64_t cost = -1;
    // The parent has closed its own write end by now, so a child that dies early makes this read
    // return 0 instead of hanging, and the cost stays at -1.
    EXPECT_EQ(::read(channel[0], &cost, sizeof cost), static_cast<ssize_t>(sizeof cost));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return cost;
}

// A few hundred bytes whose chunks claim gigabytes: the decoders would take the room first and
// find the bytes missing after. The claim is judged against what is there before any decoding.
TEST(ImageDecode, RefusesPngAndWebpWhoseChunksClaimMoreThanRemains) {
    const std::string png = encode(quarters(16, 12), "PNG");
    const std::string webp = encode(quarters(16, 12), "WEBP");
    // The four-byte length stands before the chunk's name, so the chunk starts four bytes ahead of
    // it. An end chunk carries no data: length, name and checksum make the 12 bytes asserted next.
    const size_t iend = png.rfind("IEND") - 4;
    ASSERT_EQ(png.size() - iend, 12u);
    const std::string pixels = png.substr(0, iend); // up to the end chunk
    // A 16 x 12 picture whose text chunk after the pixels claims 1,426,063,397 bytes, as the
    // committed fuzz seed png-text-chunk-claiming-gigabytes.png.
    const std::string textClaim =
        pixels + bigEndian(1426063397) + "tEXt" + std::string("Comment\0", 8) + std::string(146, 'x');
    std::string idatClaim = png;
    const size_t idat = png.find("IDAT") - 4;
    // The cast through uint8_t keeps bytes above 0x7F from being sign-extended into the higher
    // bits of the length.
    const auto byte = [&](size_t at) { return static_cast<uint32_t>(static_cast<uint8_t>(png[at])); };
    const uint32_t idatLength =
        byte(idat) << 24 | byte(idat + 1) << 16 | byte(idat + 2) << 8 | byte(idat + 3);
    // After the pixel data come only its 4-byte checksum and the 12-byte end chunk, so a length
    // raised by 4096 reaches past the end of the file.
    idatClaim.replace(idat, 4, bigEndian(idatLength + 4096));
    std::string riffClaim = webp;
    // The RIFF size follows the four letters at offset 4. The first chunk starts after the 12-byte
    // header, so its own size lies at 12 + 4 = 16.
    riffClaim.replace(4, 4, littleEndian(1426063397));
    std::string webpChunkClaim = webp;
    webpChunkClaim.replace(16, 4, littleEndian(1426063397));

    ASSERT_FALSE(ImageDecode::fromBytes(png, 64).isNull());
    ASSERT_FALSE(ImageDecode::fromBytes(webp, 64).isNull());
    const auto folder = test::makeTemporaryFolder("claims");
    static const struct {
        const char* name;
        const std::string* bytes;
    } rows[] = {
        {"png whose text chunk claims 1.4 GB", &textClaim},
        {"png whose pixel chunk claims more than it holds", &idatClaim},
        {"png without its end chunk", &pixels},
        {"webp whose RIFF size claims 1.4 GB", &riffClaim},
        {"webp whose first chunk claims 1.4 GB", &webpChunkClaim},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_TRUE(ImageDecode::fromBytes(*row.bytes, 64).isNull());
        const auto file = writeFile(folder / "cover.png", *row.bytes);
        EXPECT_TRUE(ImageDecode::fromFile(file.string(), 64).isNull());
        // Refused before the claim is taken: a normal cover's decode costs a few megabytes.
        const int64_t cost = residentCostOfDecoding(*row.bytes);
        EXPECT_GE(cost, 0) << "decoded";
        // The limit is 64 MiB, far above what a small refusal needs and far below the claimed 1.4
        // GB.
        EXPECT_LT(cost, int64_t{64} << 20) << "bytes resident for the refusal";
    }
    // Bytes after the end chunk, or after the RIFF data, are no claim.
    EXPECT_FALSE(ImageDecode::fromBytes(png + std::string(100, '\0'), 64).isNull());
    EXPECT_FALSE(ImageDecode::fromBytes(webp + std::string(100, '\0'), 64).isNull());
}

} // namespace
} // namespace vorrata

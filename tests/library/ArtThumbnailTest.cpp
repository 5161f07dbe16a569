/*
 * Checks both ends of a thumbnail's life: making a small JPEG from an image, and the decode gate
 * that its base64 text must pass before use. The gate is tried with made-up bytes that merely
 * start like a JPEG, the maker with a real picture drawn by ffmpeg and measured by ffprobe. Input
 * that holds no image must give an empty result and not an exception.
 */
#include "library/ArtThumbnail.h"

#include "base/Base64.h"
#include "support/Process.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace vorrata {
namespace {

// Needs a size of at least 2, since the first two bytes are overwritten with the JPEG start
// marker. The rest is filler, which decode does not look into.
std::string jpegLike(size_t size) {
    std::string bytes(size, '\x42');
    bytes[0] = '\xFF';
    bytes[1] = '\xD8';
    return bytes;
}

TEST(ArtThumbnail, DecodeAcceptsOnlySmallStrictBase64Jpegs) {
    const std::string png = "\x89PNG\r\n\x1A\n....";
    // The limit is 65536 bytes after decoding, and the two start bytes alone are enough. The last
    // three rows would decode to a JPEG start in a lenient reader: a line break between two groups
    // of four, a space at the end, and a "*" in the first group.
    static const struct {
        const char* name;
        std::string text;
        bool accepted;
    } rows[] = {
        {"empty text", "", false},
        {"65537 bytes", base64Encode(jpegLike(65537)), false},
        {"65536 bytes", base64Encode(jpegLike(65536)), true},
        {"two bytes", base64Encode("\xFF\xD8"), true},
        {"one byte", base64Encode("\xFF"), false},
        {"png", base64Encode(png), false},
        {"line break", base64Encode(jpegLike(100)).insert(8, "\n"), false},
        {"trailing space", base64Encode(jpegLike(100)) + " ", false},
        {"bad character", "/9j*" + base64Encode(jpegLike(99)), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto bytes = ArtThumbnail::decode(row.text);
        EXPECT_EQ(bytes.has_value(), row.accepted);
        if (bytes) {
            // Encoding the bytes again must give the same text, so an accepted text has one
            // spelling and loses nothing.
            EXPECT_EQ(base64Encode(*bytes), row.text);
        }
    }
}

struct ImageSize {
    int width = 0;
    int height = 0;
    std::string codec;
};

// Reads lines such as "width=160" from ffprobe. If the probe fails, the size keeps its zeros and
// empty codec, which the caller's checks then report.
ImageSize probe(const std::filesystem::path& file) {
    const auto result = test::runProcess({"ffprobe", "-v", "error", "-select_streams", "v:0",
                                          "-show_entries", "stream=codec_name,width,height", "-of",
                                          "default=noprint_wrappers=1", file.string()});
    ImageSize size;
    std::istringstream lines(result.output);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("width=", 0) == 0) {
            size.width = std::stoi(line.substr(6));
        } else if (line.rfind("height=", 0) == 0) {
            size.height = std::stoi(line.substr(7));
        } else if (line.rfind("codec_name=", 0) == 0) {
            size.codec = line.substr(11);
        }
    }
    return size;
}

TEST(ArtThumbnail, FileThumbnailIsASmallJpegThatDecodeAccepts) {
    const auto folder = test::makeTemporaryFolder("art");
    const auto png = folder / "cover.png";
    const auto made = test::runProcess({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                        "testsrc2=size=1200x800", "-frames:v", "1", png.string()});
    ASSERT_EQ(made.exitCode, 0) << made.output;

    const auto text = ArtThumbnail::base64FromFile(png);
    ASSERT_TRUE(text);
    const auto jpeg = ArtThumbnail::decode(*text);
    ASSERT_TRUE(jpeg) << "a fresh thumbnail must pass the gate";
    EXPECT_LE(jpeg->size(), ArtThumbnail::kMaxBytes);

    const auto written = folder / "thumb.jpg";
    // The unnamed stream closes at the end of this statement, so the file is complete before
    // ffprobe opens it.
    std::ofstream(written, std::ios::binary) << *jpeg;
    const ImageSize size = probe(written);
    EXPECT_EQ(size.codec, "mjpeg");
    EXPECT_EQ(size.width, 160);
    // The longer side becomes 160, and 800 * 160 / 1200 = 106.67 rounds to 107. The codec name
    // "mjpeg" is what ffprobe calls a JPEG.
    EXPECT_EQ(size.height, 107);
}

TEST(ArtThumbnail, UnreadableInputGivesNoThumbnail) {
    EXPECT_EQ(ArtThumbnail::make("not an image at all", 160, 0.7), std::nullopt);
    EXPECT_EQ(ArtThumbnail::make("", 160, 0.7), std::nullopt);
    // The right start bytes are not enough here: unlike decode, make needs a picture it can read.
    EXPECT_EQ(ArtThumbnail::make("\xFF\xD8\xFF\xE0truncated", 160, 0.7), std::nullopt);
    const auto folder = test::makeTemporaryFolder("art");
    EXPECT_EQ(ArtThumbnail::base64FromFile(folder / "missing.png"), std::nullopt);
    EXPECT_EQ(ArtThumbnail::base64FromFile(folder), std::nullopt); // a folder is not a file
}

} // namespace
} // namespace vorrata

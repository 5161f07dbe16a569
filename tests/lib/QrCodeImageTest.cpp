/*
 * Encodes texts with QrCode, draws them with qrCodeImage and scans the picture back, which must
 * give the same bytes. Each Case states the version its text must come out as; the picture's size
 * follows from the code's width, at ten pixels a module with a margin of four modules.
 */
#include "lib/image/QrCodeImage.h"
#include "lib/qrencode/QrCode.h"

#include "support/Process.h"
#include "support/QrScan.h"

#include <gtest/gtest.h>

#include <string>

namespace vorrata {
namespace {

using test::scannedCode;

std::string pairLink(size_t bytes) {
    std::string link = "vorrata://pair?v=2&h=192.0.2.10&p=8384&fp=";
    while (link.size() < bytes) {
        // The link alone has 42 bytes, so padding starts at 'a' + 42 % 26, a 'q'; a smaller size
        // gives the link uncut.
        link += static_cast<char>('a' + link.size() % 26);
    }
    return link;
}

struct Case {
    const char* name;
    std::string text;
    int version;
};

class QrPicture : public testing::TestWithParam<Case> {};

TEST_P(QrPicture, ScansBackToTheExactBytes) {
    if (!test::hasProgram("zbarimg")) {
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    }
    const Case& c = GetParam();
    const auto code = QrCode::encode(c.text);
    ASSERT_TRUE(code);
    EXPECT_EQ(code->version(), c.version);

    const auto image = qrCodeImage(c.text);
    ASSERT_TRUE(image);
    // Version 13 is 69 modules wide: (69 + 8) * 10 = 770 pixels.
    const int side = (code->width() + 8) * 10;
    EXPECT_EQ(image->size(), QSize(side, side));
    // The quiet zone: four light modules on every side.
    for (int i = 0; i < side; ++i) {
        // The outermost and innermost pixel lines of each 40-pixel margin.
        for (int edge : {0, 39, side - 40, side - 1}) {
            ASSERT_EQ(image->pixel(i, edge), 0xFFFFFFFFU) << i << "," << edge;
            ASSERT_EQ(image->pixel(edge, i), 0xFFFFFFFFU) << edge << "," << i;
        }
    }
    // The finder pattern's corner module is dark, drawn as one 10 × 10 block.
    EXPECT_EQ(image->pixel(40, 40), 0xFF000000U);
    EXPECT_EQ(image->pixel(49, 49), 0xFF000000U);
    EXPECT_EQ(scannedCode(*image), c.text);
}

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the struct's
// bytes.
void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, QrPicture,
    testing::Values(Case{"PairLink", pairLink(311), 13},
                    Case{"NotAscii", "vorrata://pair?n=J\xC3\xBCrgen\xE2\x80\x99s \xE2\x99\xAB", 3},
                    Case{"Largest", std::string(2331, 'x'), 40}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QrPicture, NoCodeForNothingOrTooMuch) {
    EXPECT_EQ(pairLink(311).size(), 311U);
    EXPECT_FALSE(qrCodeImage(""));
    // One byte more than the Largest case, which fills version 40, the highest.
    EXPECT_FALSE(qrCodeImage(std::string(2332, 'x')));
    EXPECT_FALSE(QrCode::encode(std::string(2332, 'x')));
}

} // namespace
} // namespace vorrata

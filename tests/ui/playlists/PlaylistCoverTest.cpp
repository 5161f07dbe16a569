#include "library/CoverPile.h"

#include "ui/kit/ArtworkLoader.h"
#include "ui/kit/FontRegistry.h"
#include "ui/playlists/CoverBlur.h"
#include "ui/playlists/PlaylistCoverRenderer.h"

#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>
#include <cctype>
#include <cstdlib>
#include <string>

namespace vorrata {
namespace {

class PlaylistCoverTest : public testing::Test {
protected:
    static void SetUpTestSuite() { FontRegistry::registerAll(); }
};

// The blur is the same along either axis, whatever the image's shape or line padding: blurring
// the mirrored image across its diagonal and mirroring back gives the same picture (up to the
// rounding of the passes' order), and a lone dot spreads evenly from its place.
TEST_F(PlaylistCoverTest, TheBlurTreatsBothAxesAlikeOnEveryShape) {
    struct Case {
        int width, height, padding;
        double radius;
    };
    const auto transposed = [](const QImage& image) {
        QImage out(image.height(), image.width(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                out.setPixel(y, x, image.pixel(x, y));
            }
        }
        return out;
    };
    for (const Case& c : {Case{37, 23, 0, 6}, Case{23, 37, 3, 6}, Case{64, 1, 0, 9},
                          Case{1, 64, 5, 9}, Case{200, 120, 7, 30}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " +" << c.padding);
        // Rows padded past their width, as a window onto a larger buffer has them.
        const int line = (c.width + c.padding) * 4;
        std::vector<uchar> buffer(static_cast<size_t>(line) * c.height, 0);
        QImage image(buffer.data(), c.width, c.height, line, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int alpha = (x * 37 + y * 91) % 256;
                image.setPixel(x, y, qRgba(alpha * ((x + y) % 3) / 2, alpha / 2, 0, alpha));
            }
        }
        QImage across = transposed(image);
        CoverBlur::blur(image, c.radius);
        CoverBlur::blur(across, c.radius);
        const QImage back = transposed(across);
        int worst = 0;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const QRgb a = image.pixel(x, y);
                const QRgb b = back.pixel(x, y);
                worst =
                    std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            }
        }
        EXPECT_LE(worst, 3);
        for (int y = 0; y < c.height; ++y) {
            for (int p = c.width * 4; p < line; ++p) {
                ASSERT_EQ(buffer[static_cast<size_t>(y) * line + p], 0) << "padding written";
            }
        }
    }

    QImage dot(41, 41, QImage::Format_ARGB32_Premultiplied);
    dot.fill(Qt::transparent);
    dot.setPixel(20, 20, qRgba(255, 255, 255, 255));
    // Premultiplied 8-bit light: a wide dot would round to nothing, so a small radius.
    CoverBlur::blur(dot, 2);
    EXPECT_GT(qAlpha(dot.pixel(20, 20)), qAlpha(dot.pixel(21, 20)));
    for (int d = 1; d <= 3; ++d) {
        SCOPED_TRACE(d);
        const int right = qAlpha(dot.pixel(20 + d, 20));
        EXPECT_EQ(qAlpha(dot.pixel(20 - d, 20)), right);
        EXPECT_NEAR(qAlpha(dot.pixel(20, 20 + d)), right, 1);
        EXPECT_NEAR(qAlpha(dot.pixel(20, 20 - d)), right, 1);
    }
    EXPECT_EQ(qAlpha(dot.pixel(0, 0)), 0);
}

// An 8-bit alpha image is blurred as its one channel: exactly what the alpha of a colour image
// with the same values becomes, on every shape and with rows padded past their width.
TEST_F(PlaylistCoverTest, AnAlphaImageBlursAsTheAlphaOfAColourOne) {
    struct Case {
        int width, height, padding;
        double radius;
    };
    for (const Case& c : {Case{37, 23, 3, 6}, Case{1, 64, 5, 9}, Case{64, 1, 1, 9},
                          Case{90, 60, 0, 30}, Case{5, 5, 2, 0.4}}) {
        SCOPED_TRACE(testing::Message()
                     << c.width << "x" << c.height << " +" << c.padding << " r" << c.radius);
        const int line = c.width + c.padding;
        std::vector<uchar> buffer(static_cast<size_t>(line) * c.height, 0);
        QImage alpha(buffer.data(), c.width, c.height, line, QImage::Format_Alpha8);
        QImage colour(c.width, c.height, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int value = (x * 53 + y * 29) % 256;
                alpha.scanLine(y)[x] = static_cast<uchar>(value);
                colour.setPixel(x, y, qRgba(value, value, value, value));
            }
        }
        CoverBlur::blur(alpha, c.radius);
        CoverBlur::blur(colour, c.radius);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                ASSERT_EQ(alpha.constScanLine(y)[x], qAlpha(colour.pixel(x, y))) << x << "," << y;
            }
            for (int p = c.width; p < line; ++p) {
                ASSERT_EQ(buffer[static_cast<size_t>(y) * line + p], 0) << "padding written";
            }
        }
    }
}

// The sleeves' shadows are built from blurred edges, a blurred square being the product of
// its blurred sides: that product matches blurring the square itself.
TEST_F(PlaylistCoverTest, ABlurredSquareIsTheProductOfItsBlurredEdges) {
    struct Case {
        int side, margin;
        double radius;
    };
    for (const Case& c : {Case{40, 9, 4}, Case{138, 29, 13.8}, Case{10, 3, 1}, Case{3, 12, 11}}) {
        SCOPED_TRACE(testing::Message() << c.side << " +" << c.margin << " r" << c.radius);
        const int total = c.side + 2 * c.margin;
        QImage square(total, total, QImage::Format_Alpha8);
        square.fill(0);
        std::vector<uint8_t> edge(static_cast<size_t>(total), 0);
        for (int i = c.margin; i < c.margin + c.side; ++i) {
            edge[static_cast<size_t>(i)] = 255;
            std::fill_n(square.scanLine(i) + c.margin, c.side, uchar{255});
        }
        CoverBlur::blur(square, c.radius);
        CoverBlur::blurRun(edge.data(), total, c.radius);
        int worst = 0;
        for (int y = 0; y < total; ++y) {
            for (int x = 0; x < total; ++x) {
                const int product =
                    (edge[static_cast<size_t>(x)] * edge[static_cast<size_t>(y)] + 127) / 255;
                worst = std::max(worst, std::abs(product - square.constScanLine(y)[x]));
            }
        }
        EXPECT_LE(worst, 2);
        EXPECT_GT(square.constScanLine(total / 2)[c.margin - 1], 0) << "the edge is soft";
    }
}

// The spread the blur reports is the one it gives: the slope of a blurred edge has that
// standard deviation (the softness of the worn ring is worked out from it).
TEST_F(PlaylistCoverTest, TheBlurGivesTheSpreadItReports) {
    for (const double radius : {0.6, 2.0, 6.0, 13.8, 30.0}) {
        SCOPED_TRACE(radius);
        const int length = 400;
        std::vector<uint8_t> run(static_cast<size_t>(length), 0);
        std::fill(run.begin() + length / 2, run.end(), uint8_t{255});
        CoverBlur::blurRun(run.data(), length, radius);
        double mean = 0;
        double total = 0;
        for (int i = 1; i < length * 3 / 4; ++i) {
            const double slope = run[static_cast<size_t>(i)] - run[static_cast<size_t>(i - 1)];
            mean += slope * i;
            total += slope;
        }
        mean /= total;
        double variance = 0;
        for (int i = 1; i < length * 3 / 4; ++i) {
            const double slope = run[static_cast<size_t>(i)] - run[static_cast<size_t>(i - 1)];
            variance += slope * (i - mean) * (i - mean);
        }
        EXPECT_NEAR(std::sqrt(variance / total), CoverBlur::spread(radius), 0.2);
    }
    EXPECT_EQ(CoverBlur::spread(0.4), 0);
}

Playlist playlistNamed(const std::string& id, const std::string& name) {
    Playlist playlist{};
    playlist.id = id;
    playlist.name = name;
    playlist.titleStyle = CoverTitleStyle::standard();
    return playlist;
}

std::vector<std::string> artPaths(int count) {
    std::vector<std::string> paths;
    for (int i = 0; i < count; ++i) {
        paths.push_back("/art/" + std::to_string(i) + ".jpg");
    }
    return paths;
}

// Art made from its path: a hue per number with a light diagonal band, so each sleeve's art,
// crop and rotation show. A path without a number has no art (an unreadable file).
QImage madeArt(const std::string& path, int64_t pixels) {
    const auto slash = path.rfind('/');
    const auto dot = path.rfind('.');
    if (slash == std::string::npos || dot == std::string::npos || dot <= slash + 1 ||
        !std::isdigit(static_cast<unsigned char>(path[slash + 1]))) {
        return {};
    }
    const int number = std::atoi(path.substr(slash + 1, dot - slash - 1).c_str());
    const int side = static_cast<int>(pixels);
    QImage art(side, side * 3 / 4, QImage::Format_RGB32);
    art.fill(QColor::fromHsv((number * 47) % 360, 200, 220));
    QPainter painter(&art);
    painter.setPen(QPen(QColor(255, 255, 255, 160), side / 10.0));
    painter.drawLine(0, art.height(), art.width(), 0);
    return art;
}

// Compares with tests/ui/golden/<name>.png; VORRATA_UPDATE_GOLDEN=1 writes it instead. Fonts
// and blending may differ by a few levels between builds, so a small share of pixels may be
// off by a little.
void expectGolden(const QImage& image, const QString& name) {
    const char* source = std::getenv("VORRATA_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "VORRATA_SOURCE_DIR names the checkout";
    const QString path = QDir(QString::fromUtf8(source))
                             .filePath(QStringLiteral("tests/ui/golden/") + name + ".png");
    const QImage actual = image.convertToFormat(QImage::Format_ARGB32);
    if (qEnvironmentVariable("VORRATA_UPDATE_GOLDEN") == QLatin1String("1")) {
        ASSERT_TRUE(actual.save(path)) << path.toStdString();
        return;
    }
    const QImage expected = QImage(path).convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(expected.isNull())
        << "no golden " << path.toStdString() << " (VORRATA_UPDATE_GOLDEN=1 writes it)";
    ASSERT_EQ(actual.size(), expected.size()) << name.toStdString();
    int64_t off = 0;
    for (int y = 0; y < actual.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(actual.constScanLine(y));
        const auto* e = reinterpret_cast<const QRgb*>(expected.constScanLine(y));
        for (int x = 0; x < actual.width(); ++x) {
            const int diff = std::max(
                {std::abs(qRed(a[x]) - qRed(e[x])), std::abs(qGreen(a[x]) - qGreen(e[x])),
                 std::abs(qBlue(a[x]) - qBlue(e[x])), std::abs(qAlpha(a[x]) - qAlpha(e[x]))});
            if (diff > 24) {
                ++off;
            }
        }
    }
    const int64_t total = static_cast<int64_t>(actual.width()) * actual.height();
    EXPECT_LE(off * 200, total) << name.toStdString() << ": " << off << " of " << total
                                << " pixels differ";
}

TEST_F(PlaylistCoverTest, TheFirstFieldThatHoldsChoosesTheCover) {
    using PlaylistCover::Kind;
    const auto with = [](std::optional<std::string> bg, std::optional<std::string> cover,
                         int arts) {
        Playlist playlist = playlistNamed("p", "P");
        playlist.coverBgPath = std::move(bg);
        playlist.coverPath = std::move(cover);
        playlist.trackArtPaths = artPaths(arts);
        return playlist;
    };
    static const struct {
        const char* label;
        std::optional<std::string> bg;
        std::optional<std::string> cover;
        int arts;
        Kind kind;
    } rows[] = {
        {"custom over stored", "/bg.png", "/cover.png", 3, Kind::Custom},
        {"empty background text is still custom", "", "/cover.png", 3, Kind::Custom},
        {"stored over pile", std::nullopt, "/cover.png", 3, Kind::Stored},
        {"pile from art", std::nullopt, std::nullopt, 3, Kind::Pile},
        {"nothing", std::nullopt, std::nullopt, 0, Kind::Placeholder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        EXPECT_EQ(PlaylistCover::kind(with(row.bg, row.cover, row.arts)), row.kind);
    }
}

TEST_F(PlaylistCoverTest, SmallCoversUseFourArtsAndNoPileShowsMoreThanSixteen) {
    Playlist playlist = playlistNamed("p", "P");
    playlist.trackArtPaths = artPaths(10);
    EXPECT_EQ(PlaylistCover::pileArtPaths(playlist, 79).size(), 4u);
    EXPECT_EQ(PlaylistCover::pileArtPaths(playlist, 80).size(), 10u);
    playlist.trackArtPaths = artPaths(20);
    EXPECT_EQ(PlaylistCover::pileArtPaths(playlist, 200), artPaths(16));
}

TEST_F(PlaylistCoverTest, APileIsTheSameForTheSameValueAndDiffersByIdOnly) {
    Playlist playlist = playlistNamed("playlist-a", "Late Night");
    playlist.trackArtPaths = artPaths(6);
    const QImage first = PlaylistCover::render(playlist, 120, 2, madeArt);
    EXPECT_EQ(first.size(), QSize(240, 240));
    EXPECT_EQ(PlaylistCover::render(playlist, 120, 2, madeArt), first);
    EXPECT_EQ(PlaylistCover::renderKey(playlist, 120, 2),
              PlaylistCover::renderKey(playlist, 120, 2));

    Playlist other = playlist;
    other.id = "playlist-b";
    EXPECT_NE(PlaylistCover::render(other, 120, 2, madeArt), first);
    EXPECT_NE(PlaylistCover::renderKey(other, 120, 2), PlaylistCover::renderKey(playlist, 120, 2));
    // A description is not drawn: it neither changes the key nor the picture.
    Playlist described = playlist;
    described.description = "words";
    EXPECT_EQ(PlaylistCover::renderKey(described, 120, 2),
              PlaylistCover::renderKey(playlist, 120, 2));
    EXPECT_NE(PlaylistCover::renderKey(playlist, 120, 1),
              PlaylistCover::renderKey(playlist, 120, 2));
}

TEST_F(PlaylistCoverTest, PilesMatchTheirGoldenPictures) {
    static const struct {
        int arts;
        double side;
        double scale;
    } rows[] = {{1, 80, 1}, {4, 80, 1}, {10, 79, 1}, {10, 80, 1}, {12, 120, 1}, {16, 120, 2}};
    for (const auto& row : rows) {
        Playlist playlist = playlistNamed("pile-" + std::to_string(row.arts), "Night Drive");
        playlist.trackArtPaths = artPaths(row.arts);
        const QString name =
            QStringLiteral("cover_pile_%1_at_%2x%3").arg(row.arts).arg(row.side).arg(row.scale);
        SCOPED_TRACE(name.toStdString());
        expectGolden(PlaylistCover::render(playlist, row.side, row.scale, madeArt), name);
    }
}

TEST_F(PlaylistCoverTest, CustomCoversMatchTheirGoldenPicturesInEveryFont) {
    for (const char* font : {"SHARPIE", "INTER", "OXANIUM", "DOTO", "INSTRUMENT"}) {
        for (const bool shadow : {false, true}) {
            Playlist playlist = playlistNamed("custom", "Sunday Morning Coffee");
            playlist.coverBgPath = "/art/3.jpg";
            playlist.coverFont = font;
            playlist.coverFontColor = "#FFE08A";
            playlist.coverShadow = shadow;
            playlist.titleStyle.posY = 0.35;
            const QString name = QStringLiteral("cover_custom_%1%2")
                                     .arg(QString::fromUtf8(font).toLower(),
                                          shadow ? QStringLiteral("_shadow") : QString());
            SCOPED_TRACE(name.toStdString());
            expectGolden(PlaylistCover::render(playlist, 120, 1, madeArt), name);
        }
    }
}

TEST_F(PlaylistCoverTest, TheHoveredLookIsGreyWithAScanLineEveryThirdRow) {
    Playlist playlist = playlistNamed("crt", "Neon");
    playlist.trackArtPaths = artPaths(4);
    const QImage cover = PlaylistCover::render(playlist, 100, 1, madeArt);
    const QImage crt = PlaylistCover::crtCopy(cover);
    expectGolden(crt, QStringLiteral("cover_crt"));
    for (int y = 40; y < 46; ++y) {
        const QRgb pixel = crt.pixel(50, y);
        EXPECT_EQ(qRed(pixel), qGreen(pixel));
        EXPECT_EQ(qGreen(pixel), qBlue(pixel));
    }
    // A scan line darkens its row against the grey copy; the rows between stay as they were.
    const QImage grey = PlaylistCover::greyCopy(cover);
    EXPECT_LT(qRed(crt.pixel(50, 45)), qRed(grey.pixel(50, 45)));
    EXPECT_EQ(crt.pixel(50, 46), grey.pixel(50, 46));
    // Outside the rounded corner nothing is drawn, scan lines included.
    EXPECT_EQ(qAlpha(crt.pixel(0, 0)), 0);
}

TEST_F(PlaylistCoverTest, MissingArtAndBadSizesLeaveTheBackdropOrNothing) {
    Playlist playlist = playlistNamed("bad", std::string(300, 'W') + "\n\u202Eevil <i>x</i>");
    playlist.trackArtPaths = {"/no-number.jpg", "", "/art/x.jpg"};
    // Sleeves without art keep their place as dark squares; no colour appears (no title
    // below 80 px).
    const QImage cover = PlaylistCover::render(playlist, 79, 1, madeArt);
    ASSERT_EQ(cover.size(), QSize(79, 79));
    int brightest = 0;
    for (int y = 0; y < cover.height(); ++y) {
        for (int x = 0; x < cover.width(); ++x) {
            const QRgb pixel = cover.pixel(x, y);
            brightest = std::max({brightest, qRed(pixel), qGreen(pixel), qBlue(pixel)});
        }
    }
    EXPECT_LT(brightest, 100);
    EXPECT_EQ(PlaylistCover::render(playlist, 120, 1, madeArt).size(), QSize(120, 120));

    Playlist custom = playlistNamed("c", "");
    custom.coverBgPath = "";
    custom.coverFont = "NO SUCH FONT";
    custom.coverFontColor = "#GGG";
    const QImage plain = PlaylistCover::render(custom, 100, 1, madeArt);
    EXPECT_EQ(plain.pixel(50, 50), PlaylistCover::kBackdrop);

    for (const double side : {0.0, -5.0, std::nan(""), 1e9}) {
        EXPECT_TRUE(PlaylistCover::render(playlist, side, 1, madeArt).isNull()) << side;
    }
    EXPECT_EQ(PlaylistCover::render(playlist, 50, std::nan(""), madeArt).size(), QSize(50, 50));
}

// Art one pixel across or down, or a few pixels, fills the sleeve with its colour: a sleeve
// reads two neighbouring art pixels at once, and none lies past the art's edge. The cover's
// centre lies well inside the one sleeve, under only the light veils.
TEST_F(PlaylistCoverTest, ThinArtFillsTheSleeveWithItsColour) {
    Playlist playlist = playlistNamed("thin", "");
    playlist.trackArtPaths = {"/thin.png"};
    for (const QSize size : {QSize(1, 1), QSize(1, 40), QSize(40, 1), QSize(2, 3), QSize(3, 2)}) {
        SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height());
        QImage art(size, QImage::Format_RGB32);
        art.fill(QColor(200, 40, 40));
        const auto images = [&](const std::string&, int64_t) { return art; };
        const QImage cover = PlaylistCover::render(playlist, 79, 2, images);
        const QRgb centre = cover.pixel(cover.width() / 2, cover.height() / 2);
        EXPECT_NEAR(qRed(centre), 200, 30);
        EXPECT_NEAR(qGreen(centre), 40, 20);
        EXPECT_NEAR(qBlue(centre), 40, 20);
    }
}

// The renderer reads premultiplied words a row apart by the image's own line length: art
// decoded in another format, or with padding after each line, draws exactly as the same
// picture handed over premultiplied and packed.
TEST_F(PlaylistCoverTest, ArtInAnyFormatOrWithPaddedLinesDrawsAsItsPremultipliedPicture) {
    Playlist playlist = playlistNamed("formats", "");
    playlist.trackArtPaths = {"/a.png", "/b.png"};
    QImage art(23, 17, QImage::Format_ARGB32);
    for (int y = 0; y < art.height(); ++y) {
        for (int x = 0; x < art.width(); ++x) {
            art.setPixel(x, y, qRgba(x * 11, y * 15, 200 - x * 5, 90 + (x * y) % 166));
        }
    }
    const auto drawn = [&](const QImage& image) {
        return PlaylistCover::render(playlist, 79, 2,
                                     [&](const std::string&, int64_t) { return image; });
    };
    // The same premultiplied words, each line followed by three words of noise.
    const QImage premultiplied = art.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const int paddedLine = premultiplied.width() * 4 + 12;
    std::vector<uchar> padded(static_cast<size_t>(paddedLine * premultiplied.height()), 0xA5);
    for (int y = 0; y < premultiplied.height(); ++y) {
        std::copy_n(premultiplied.constScanLine(y), premultiplied.width() * 4,
                    padded.data() + static_cast<ptrdiff_t>(y) * paddedLine);
    }
    const QImage withPadding(padded.data(), premultiplied.width(), premultiplied.height(),
                             paddedLine, QImage::Format_ARGB32_Premultiplied);
    const struct {
        const char* label;
        QImage image;
    } rows[] = {
        {"straight alpha", art},
        {"padded lines", withPadding},
        {"sixteen bits a channel", art.convertToFormat(QImage::Format_RGBA64)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // copy() packs the lines.
        const QImage packed = row.image.convertToFormat(QImage::Format_ARGB32_Premultiplied).copy();
        ASSERT_EQ(packed.bytesPerLine(), packed.width() * 4);
        EXPECT_EQ(drawn(row.image), drawn(packed));
    }

    // Opaque art in a format of three bytes a pixel draws as its 32-bit copy.
    const QImage opaque = art.convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(drawn(opaque.convertToFormat(QImage::Format_RGB888)), drawn(opaque));
}

// The worn ring is too faint for the golden pictures' tolerance, so it is looked for here: on
// a bare sleeve, a dashed light circle inset from the edge, on every screen scale.
TEST_F(PlaylistCoverTest, ABareSleeveShowsADashedWornRing) {
    Playlist playlist = playlistNamed("ring", "");
    playlist.trackArtPaths = {"/no-art.jpg"};
    const double side = 79; // no title
    const std::vector<CoverPile::Sleeve> sleeves = CoverPile::layout(1, CoverPile::seed("ring"));
    ASSERT_EQ(sleeves.size(), 1u);
    for (const double scale : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(scale);
        const QImage cover = PlaylistCover::render(playlist, side, scale, madeArt);
        const CoverPile::Sleeve& sleeve = sleeves.front();
        const double s = sleeve.side * side;
        const double radius = (0.93 * s - std::max(0.5, 0.018 * s)) / 2 * scale;
        const QPointF centre(sleeve.centerX * side * scale, sleeve.centerY * side * scale);
        const auto level = [&](double angle, double distance) {
            const QPointF at = centre + distance * QPointF(std::cos(angle), std::sin(angle));
            return qGreen(cover.pixel(static_cast<int>(at.x()), static_cast<int>(at.y())));
        };
        int lit = 0;
        int dark = 0;
        constexpr int kAngles = 720;
        for (int i = 0; i < kAngles; ++i) {
            const double angle = 2 * M_PI * i / kAngles;
            // The sheen changes slowly across the face; the ring stands out from both sides.
            const double lift = level(angle, radius) -
                                (level(angle, radius * 0.85) + level(angle, radius * 1.08)) / 2.0;
            lit += lift >= 3 ? 1 : 0;
            dark += std::abs(lift) <= 1 ? 1 : 0;
        }
        EXPECT_GT(lit, kAngles * 6 / 10) << "dashes take most of the circle";
        EXPECT_GT(dark, kAngles * 3 / 100) << "gaps between them";
        EXPECT_LT(dark, kAngles * 25 / 100);
    }
}

TEST_F(PlaylistCoverTest, SleevesReadTheSharedCacheAtVersionZero) {
    // A picture already decoded for a path stays in use though the file behind it is gone.
    const QImage held(128, 128, QImage::Format_RGB32);
    const ArtworkKey key{QStringLiteral("/nowhere/cover.jpg"), 128, false, 0};
    ArtworkCache::shared().insert(key.cacheKey(), held);
    EXPECT_EQ(PlaylistCover::sharedImage("/nowhere/cover.jpg", 128), held);
    EXPECT_TRUE(PlaylistCover::sharedImage("/nowhere/other.jpg", 128).isNull());
}

} // namespace
} // namespace vorrata

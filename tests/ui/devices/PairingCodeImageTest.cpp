#include "ui/devices/PairingCodeImageProvider.h"

#include "lib/image/QrCodeImage.h"

#include <gtest/gtest.h>

#include <QString>

namespace vorrata {
namespace {

TEST(PairingCodeImage, OnlyTheShownGenerationGetsThePicture) {
    const auto code = qrCodeImage("vorrata://pair?v=2&s=SECRET");
    ASSERT_TRUE(code);
    PairingCodeImageProvider provider;
    provider.show(7, &*code);

    struct Case {
        const char* id;
        bool picture;
    };
    for (const auto& c : {Case{"7", true}, Case{"6", false}, Case{"8", false}, Case{"", false},
                          Case{"7x", false}, Case{"-1", false}}) {
        QSize size(-5, -5);
        const QImage image = provider.requestImage(QString::fromLatin1(c.id), &size, {220, 220});
        EXPECT_EQ(!image.isNull(), c.picture) << c.id;
        EXPECT_EQ(size, image.size()) << c.id;
        if (c.picture) {
            // Served as drawn: the view scales it without smoothing.
            EXPECT_EQ(image, *code);
        }
    }

    // A ticket without a picture (or none shown) serves nothing, even for its generation.
    provider.show(8, nullptr);
    QSize size;
    EXPECT_TRUE(provider.requestImage(QStringLiteral("8"), &size, {}).isNull());
    EXPECT_TRUE(provider.requestImage(QStringLiteral("7"), &size, {}).isNull());
}

} // namespace
} // namespace vorrata

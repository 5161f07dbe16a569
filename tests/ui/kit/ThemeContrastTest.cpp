#include "ui/kit/Theme.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vorrata {
namespace {

TEST(ThemeContrast, RatiosOfTheTextsTheDialogsDraw) {
    static const struct {
        const char* label;
        QColor text;
        QColor ground;
        double ratio;
    } cases[] = {
        {"black on white", QColor(0, 0, 0), QColor(255, 255, 255), 21},
        {"either way round", QColor(255, 255, 255), QColor(0, 0, 0), 21},
        {"a colour on itself", QColor(42, 42, 42), QColor(42, 42, 42), 1},
        // The primary text on a light ground: not readable.
        {"#F5F5F5 on white", QColor(0xF5, 0xF5, 0xF5), QColor(255, 255, 255), 1.0902},
        {"#C0C0C0 on black", QColor(0xC0, 0xC0, 0xC0), QColor(0, 0, 0), 11.5423},
        {"black on the danger red", QColor(0, 0, 0), QColor(0xFF, 0x3D, 0x3D), 5.9869},
        // Half-transparent white over black reads as the grey it blends to.
        {"white at half over black", QColor(255, 255, 255, 128), QColor(0, 0, 0), 5.3172},
        {"fully transparent text", QColor(255, 255, 255, 0), QColor(0, 0, 0), 1},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(Theme::contrastRatio(c.text, c.ground), c.ratio, 0.001) << c.label;
    }
    // The theme's own texts on the dialogs' ground are readable.
    for (const QColor& text : {Theme::textPrimary(), Theme::textSecondary()}) {
        EXPECT_GE(Theme::contrastRatio(text, Theme::background()), 4.5)
            << text.name().toStdString();
    }
}

// The panels were drawn as the material's fill with black at 0.55 over it; their one opaque
// ground must show what that drew.
TEST(ThemeContrast, ThePanelGroundIsTheMaterialUnderItsBlackAsBlended) {
    QImage drawn(1, 1, QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Theme::vibrancyFill());
    {
        QPainter painter(&drawn);
        painter.setOpacity(Theme::kPanelDimming);
        painter.fillRect(QRect(0, 0, 1, 1), Qt::black);
    }
    const QColor blended = drawn.pixelColor(0, 0);
    const QColor ground = Theme::panelGround();
    EXPECT_EQ(ground.alpha(), 255);
    EXPECT_LE(std::abs(ground.red() - blended.red()), 1) << ground.name().toStdString();
    EXPECT_LE(std::abs(ground.green() - blended.green()), 1) << ground.name().toStdString();
    EXPECT_LE(std::abs(ground.blue() - blended.blue()), 1) << ground.name().toStdString();
    EXPECT_NE(ground, Theme::background()) << "the panel still stands apart from the window";
}

} // namespace
} // namespace vorrata

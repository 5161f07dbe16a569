#include "lib/image/QrCodeImage.h"

#include "lib/qrencode/QrCode.h"

#include <cstring>

namespace vorrata {

namespace {
constexpr int kModulePixels = 10;
// The encoder draws the symbol alone; readers need this much light margin round it.
constexpr int kQuietModules = 4;
} // namespace

std::optional<QImage> qrCodeImage(std::string_view text) {
    try {
        const auto code = QrCode::encode(text);
        if (!code) {
            return std::nullopt;
        }
        const int modules = code->width() + 2 * kQuietModules;
        const int side = modules * kModulePixels;
        QImage image(side, side, QImage::Format_Grayscale8);
        if (image.isNull()) {
            return std::nullopt;
        }
        image.fill(0xFF);
        for (int y = 0; y < code->width(); ++y) {
            const int top = (y + kQuietModules) * kModulePixels;
            for (int x = 0; x < code->width(); ++x) {
                if (!code->isDark(x, y)) {
                    continue;
                }
                const int left = (x + kQuietModules) * kModulePixels;
                for (int row = top; row < top + kModulePixels; ++row) {
                    std::memset(image.scanLine(row) + left, 0, kModulePixels);
                }
            }
        }
        return image;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace vorrata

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
        // One pixel row per module row, copied down the module's height.
        uchar* const bits = image.bits();
        const qsizetype stride = image.bytesPerLine();
        for (int y = 0; y < code->width(); ++y) {
            uchar* const first =
                bits + static_cast<qsizetype>(y + kQuietModules) * kModulePixels * stride;
            for (int x = 0; x < code->width(); ++x) {
                if (code->isDark(x, y)) {
                    std::memset(first + (x + kQuietModules) * kModulePixels, 0, kModulePixels);
                }
            }
            for (int row = 1; row < kModulePixels; ++row) {
                std::memcpy(first + row * stride, first, static_cast<size_t>(side));
            }
        }
        return image;
    } catch (...) {
        // An allocation failure inside Qt is "no image", not a crash; the caller says so.
        return std::nullopt;
    }
}

} // namespace vorrata

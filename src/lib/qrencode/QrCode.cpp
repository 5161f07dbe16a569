/*
 * Turns bytes into a symbol through libqrencode and copies its modules into a vector of 0 and 1,
 * so the library's own structure is freed before `encode` returns.
 */
#include "lib/qrencode/QrCode.h"

#include <qrencode.h>

#include <climits>
#include <memory>

namespace vorrata {

namespace {
struct FreeCode {
    void operator()(QRcode* code) const noexcept { QRcode_free(code); }
};
} // namespace

std::optional<QrCode> QrCode::encode(std::string_view bytes) {
    // The library takes the size as an int, so a longer input must be turned away before the cast.
    if (bytes.empty() || bytes.size() > static_cast<size_t>(INT_MAX)) {
        return std::nullopt;
    }
    // 8-bit mode on the bytes themselves: no character-set guess, nothing added.
    const std::unique_ptr<QRcode, FreeCode> code(
        QRcode_encodeData(static_cast<int>(bytes.size()),
                          reinterpret_cast<const unsigned char*>(bytes.data()), 0, QR_ECLEVEL_M));
    if (!code || code->width <= 0) {
        return std::nullopt;
    }
    const auto modules = static_cast<size_t>(code->width) * static_cast<size_t>(code->width);
    std::vector<uint8_t> dark(modules);
    for (size_t i = 0; i < modules; ++i) {
        // The higher bits of the library's module byte carry other flags; only the lowest means
        // dark.
        dark[i] = code->data[i] & 1U;
    }
    return QrCode(code->version, code->width, std::move(dark));
}

int QrCode::version() const noexcept {
    return mVersion;
}

int QrCode::width() const noexcept {
    return mWidth;
}

bool QrCode::isDark(int x, int y) const noexcept {
    // At width 21, x = 3 and y = 2 read element 2 * 21 + 3 = 45.
    return mDark[static_cast<size_t>(y) * static_cast<size_t>(mWidth) + static_cast<size_t>(x)] !=
           0;
}

} // namespace vorrata

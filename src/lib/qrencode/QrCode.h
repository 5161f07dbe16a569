#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vorrata {

/** One QR symbol: a square of dark and light modules, without the quiet zone round it. */
class QrCode {
public:
    /**
     * Encodes `bytes` exactly as given, in 8-bit mode at error correction level M, in the
     * smallest version that holds them. Absent for no bytes or more than the largest symbol
     * holds. Any thread.
     */
    [[nodiscard]] static std::optional<QrCode> encode(std::string_view bytes);

    /** 1 to 40. */
    [[nodiscard]] int version() const noexcept;
    /** Modules per side. */
    [[nodiscard]] int width() const noexcept;
    /** `x` and `y` in [0, width()). */
    [[nodiscard]] bool isDark(int x, int y) const noexcept;

private:
    QrCode(int version, int width, std::vector<uint8_t> dark)
        : mVersion(version), mWidth(width), mDark(std::move(dark)) {}

    int mVersion;
    int mWidth;
    // Row by row, 1 for a dark module.
    std::vector<uint8_t> mDark;
};

} // namespace vorrata

#pragma once

#include <QImage>

#include <optional>
#include <string_view>

namespace vorrata {

/**
 * The QR code of `text`'s UTF-8 bytes (level M) as a picture for a phone camera: each module
 * 10 × 10 pixels, black on white, with the four-module quiet zone round the symbol. Absent
 * when no code could be made (no text, or too long). Never throws; any thread.
 */
[[nodiscard]] std::optional<QImage> qrCodeImage(std::string_view text);

} // namespace vorrata

#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

/*
 * The short technical label of a song ("FLAC 1.4k", "AAC 256", "MP3 320") from its MIME
 * type and stored bit rate. Pure; any thread.
 */
namespace vorrata::AudioInfo {

/**
 * The label: the codec name when the MIME type is present and not empty, then the rate
 * when the bit rate is above 0, joined by one space; empty when neither. A bit rate above
 * 9999 counts as bits per second. MP3 and AAC rates snap to the nearest standard rate.
 */
[[nodiscard]] std::string label(const std::optional<std::string>& mimeType,
                                std::optional<int64_t> bitrate);

/** The codec name of a lower-case MIME type ("audio/x-aiff" without a known codec gives
 *  "X-AIFF", its last "/" piece in upper case). */
[[nodiscard]] std::string codecName(std::string_view lowerMimeType);

/** The standard lossy rate (32 … 320 kbit/s) nearest to `kbps`; the lower one on a tie. */
[[nodiscard]] int64_t nearestStandardBitrate(int64_t kbps) noexcept;

/** "320" below 1000; otherwise thousands with one decimal, ".0" dropped: "1.4k", "2k". */
[[nodiscard]] std::string rateText(int64_t kbps);

} // namespace vorrata::AudioInfo

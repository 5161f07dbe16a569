/*
 * Builds a song's label in two halves, codec and rate. label lower-cases the MIME type for
 * codecName, brings the bit rate to kbit/s, snaps it to a standard rate when the codec found is
 * MP3 or AAC, and has rateText write it. The codec therefore has to be known before the rate is
 * handled.
 */
#include "library/AudioInfo.h"

#include "base/UnicodeText.h"

#include <array>
#include <charconv>
#include <cstdlib>
#include <utility>

namespace vorrata::AudioInfo {

namespace {

// Order matters: "audio/mp4; codecs=alac" is labelled by the container row first.
constexpr std::array<std::pair<std::string_view, std::string_view>, 9> kCodecNames{{
    {"flac", "FLAC"},
    {"mp3", "MP3"},
    {"mpeg", "MP3"},
    {"aac", "AAC"},
    {"mp4", "AAC"},
    {"m4a", "AAC"},
    {"ogg", "OGG"},
    {"wav", "WAV"},
    {"alac", "ALAC"},
}};

constexpr std::array<int64_t, 9> kStandardRates{32, 64, 96, 128, 160, 192, 224, 256, 320};

} // namespace

// Matches by substring, so parameters and prefixes do not matter: "audio/mpeg" and "audio/x-mpeg"
// both give "MP3". The argument must already be lower case.
std::string codecName(std::string_view lowerMimeType) {
    for (const auto& [contains, name] : kCodecNames) {
        if (lowerMimeType.find(contains) != std::string_view::npos) {
            return std::string(name);
        }
    }
    std::string_view lastPiece;
    size_t from = 0;
    while (from <= lowerMimeType.size()) {
        // std::min turns npos into the text's length, so the last piece is handled like the others
        // and the next `from` ends the loop. Empty pieces are skipped: "audio/x-aiff/" still gives
        // "x-aiff".
        const size_t slash = std::min(lowerMimeType.find('/', from), lowerMimeType.size());
        if (slash > from) {
            lastPiece = lowerMimeType.substr(from, slash - from);
        }
        from = slash + 1;
    }
    return toUpperCase(lastPiece.empty() ? lowerMimeType : lastPiece);
}

int64_t nearestStandardBitrate(int64_t kbps) noexcept {
    // Subtracts the smaller from the larger as unsigned numbers, because a signed difference could
    // overflow for an extreme kbps.
    const auto distance = [kbps](int64_t rate) {
        return kbps > rate ? static_cast<uint64_t>(kbps) - static_cast<uint64_t>(rate)
                           : static_cast<uint64_t>(rate) - static_cast<uint64_t>(kbps);
    };
    int64_t best = kStandardRates.front();
    for (const int64_t rate : kStandardRates) {
        // Strictly nearer only, so the lower of two equally near rates stays.
        if (distance(rate) < distance(best)) {
            best = rate;
        }
    }
    return best;
}

// 1411 becomes 1.411, then "1.4k"; 1999 rounds to "2.0" and becomes "2k".
std::string rateText(int64_t kbps) {
    if (kbps < 1000) {
        return std::to_string(kbps);
    }
    // to_chars, never printf: a Qt application sets the process locale, which could turn
    // the decimal point into a comma.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, static_cast<double>(kbps) / 1000.0,
                                      std::chars_format::fixed, 1);
    std::string_view formatted(text, static_cast<size_t>(result.ptr - text));
    if (formatted.ends_with(".0")) {
        formatted.remove_suffix(2);
    }
    return std::string(formatted) + "k";
}

std::string label(const std::optional<std::string>& mimeType, std::optional<int64_t> bitrate) {
    std::string text;
    std::string codec;
    if (mimeType) {
        const std::string lower = toLowerCase(*mimeType);
        if (!lower.empty()) {
            codec = codecName(lower);
            text = codec;
        }
    }
    if (bitrate && *bitrate > 0) {
        int64_t kbps = *bitrate;
        // 9999 is still kbit/s, while 10000 becomes 10. A stored 1411200 gives 1411, as the
        // remainder 200 is below 500.
        if (kbps > 9999) {
            kbps = kbps / 1000 + (kbps % 1000 >= 500 ? 1 : 0); // halves away from zero
        }
        // A rate of 130 is shown as 128 for these two codecs; others keep their own rate.
        if (codec == "MP3" || codec == "AAC") {
            kbps = nearestStandardBitrate(kbps);
        }
        if (!text.empty()) {
            text += ' ';
        }
        text += rateText(kbps);
    }
    return text;
}

} // namespace vorrata::AudioInfo

/*
 * Turns the four header bytes of a Layer III frame into its size and timing, using bit fields and
 * small tables. Reserved and free-format values are turned away first, so the table look-ups that
 * follow stay in range. The length it gives is what lets a caller step from one frame to the next.
 */
#include "lib/ffmpeg/Mp3Frame.h"

#include <array>

namespace vorrata {

std::optional<Mp3Frame> mp3FrameAt(std::string_view bytes, size_t at) {
    // Testing `at` first keeps the unsigned subtraction from wrapping.
    if (at > bytes.size() || bytes.size() - at < 4) {
        return std::nullopt;
    }
    auto b = [&](size_t i) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at + i]));
    };
    if (b(0) != 0xFF || (b(1) & 0xE0) != 0xE0) {
        return std::nullopt;
    }
    const unsigned version = (b(1) >> 3) & 0x03; // 0: 2.5, 2: 2, 3: 1
    const unsigned layer = (b(1) >> 1) & 0x03;   // 1: Layer III
    const unsigned bitrateIndex = b(2) >> 4;
    const unsigned rateIndex = (b(2) >> 2) & 0x03;
    if (version == 1 || layer != 1 || bitrateIndex == 0 || bitrateIndex == 0x0F || rateIndex == 3) {
        return std::nullopt;
    }
    static constexpr std::array<int64_t, 15> kMpeg1Rates = {0,   32,  40,  48,  56,  64,  80, 96,
                                                            112, 128, 160, 192, 224, 256, 320};
    static constexpr std::array<int64_t, 15> kMpeg2Rates = {0,  8,  16, 24,  32,  40,  48, 56,
                                                            64, 80, 96, 112, 128, 144, 160};
    static constexpr std::array<int64_t, 3> kSampleRates = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const bool mono = (b(3) >> 6) == 3;
    Mp3Frame frame;
    frame.bitRate = (mpeg1 ? kMpeg1Rates : kMpeg2Rates)[bitrateIndex] * 1000;
    frame.sampleRate = kSampleRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    frame.samples = mpeg1 ? 1152 : 576;
    // The division drops the fraction and the padding bit adds a byte: MPEG-1 at 128 kbit/s and
    // 44100 Hz gives 144 * 128000 / 44100 = 417, or 418 padded.
    frame.length = static_cast<size_t>((mpeg1 ? 144 : 72) * frame.bitRate / frame.sampleRate +
                                       ((b(2) >> 1) & 0x01));
    frame.sideInfo = mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17);
    frame.versionAndRate = (version << 2) | rateIndex;
    return frame;
}

} // namespace vorrata

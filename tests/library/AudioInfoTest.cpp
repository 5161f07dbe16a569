/*
 * Checks the short text that describes a track's sound, such as "MP3 128", built from a MIME type
 * and a bit rate, either of which may be missing. A table covers the codec names, the units and
 * the rounding; a second test switches the process locale for a moment to show that the decimal
 * point stays.
 */
#include "library/AudioInfo.h"

#include "support/Services.h"

#include <gtest/gtest.h>

#include <limits>

namespace vorrata {
namespace {

TEST(AudioInfo, LabelNamesTheCodecAndTheRate) {
    using Mime = std::optional<std::string>;
    using Rate = std::optional<int64_t>;
    // A rate of 10000 or more counts as bits and is divided by 1000; MP3 and AAC then snap to a
    // standard rate, and 1000 or more is shown in k. So 1411200 becomes 1411 and "1.4k", while 112
    // for MP3 lies midway between 96 and 128 and becomes 96. Zero and negative rates are left out.
    static const struct {
        Mime mime;
        Rate bitrate;
        const char* label;
    } rows[] = {
        {std::nullopt, 320, "320"}, // no codec, no snapping
        {"audio/mpeg", 128000, "MP3 128"},
        {"audio/mp4", 255, "AAC 256"},
        {"audio/flac", 0, "FLAC"},
        {std::nullopt, std::nullopt, ""},
        {"", 256, "256"},
        {"audio/flac", 1411, "FLAC 1.4k"},
        {"audio/flac", 2000, "FLAC 2k"},
        {"audio/flac", 9999, "FLAC 10k"}, // not divided: 9.999 shows as 10
        {"audio/flac", 10000, "FLAC 10"}, // divided
        {"audio/mpeg", 10000, "MP3 32"},  // divided, then snapped
        {"audio/flac", 1411200, "FLAC 1.4k"},
        {"audio/flac", 320499, "FLAC 320"}, // rounds to the nearest kilobit
        {"audio/flac", 320500, "FLAC 321"}, // halves away from zero
        {"audio/mpeg", 112, "MP3 96"},      // tie: the lower standard rate
        {"audio/mpeg", 400, "MP3 320"},
        {"audio/mp4; codecs=alac", 1000, "AAC 320"}, // the container row wins
        {"audio/x-alac", 700, "ALAC 700"},
        {"AUDIO/FLAC", -5, "FLAC"},
        {"audio/opus", 96, "OPUS 96"},
        {"audio/x-aiff", 1411, "X-AIFF 1.4k"},
        {"audio/ogg", 160, "OGG 160"},
        {"audio/wav", 1536, "WAV 1.5k"},
        {"//", std::nullopt, "//"},
        {"audio/", std::nullopt, "AUDIO"},
        {"audio/mpeg", std::numeric_limits<int64_t>::max(), "MP3 320"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.mime.value_or("(none)") + " " +
                     (row.bitrate ? std::to_string(*row.bitrate) : "(none)"));
        EXPECT_EQ(AudioInfo::label(row.mime, row.bitrate), row.label);
    }
}

TEST(AudioInfo, RateTextIgnoresTheProcessLocale) {
    // A locale with a decimal comma must not leak into "%.1f".
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    // A later setlocale call may overwrite the returned text, so it is copied before the locale
    // changes.
    const std::string saved = previous ? previous : "C";
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
        // Where the services are required a missing locale is a failure; elsewhere the test is
        // skipped.
        if (test::servicesRequired()) {
            FAIL() << "no de_DE.UTF-8 locale (scripts/setup generates it)";
        }
        GTEST_SKIP() << "no de_DE.UTF-8 locale (scripts/setup generates it)";
    }
    const std::string text = AudioInfo::rateText(1411);
    // Restored before the check, so that tests running later in this process get the old locale
    // back.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text, "1.4k");
}

} // namespace
} // namespace vorrata

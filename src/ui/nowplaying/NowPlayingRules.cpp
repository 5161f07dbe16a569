/*
 * Turns plain numbers and text into what the now-playing panel shows: its smallest height, where
 * the offer card sits, which queue entries are listed, and its labels and symbol names. The
 * functions keep no state and do not call one another, so one can change without disturbing the
 * rest. The casts from a double to an integer are reached only after NaN and infinity have been
 * replaced or turned away.
 */
#include "ui/nowplaying/NowPlayingRules.h"

#include "base/UnicodeText.h"
#include "lyrics_text/LRCLIBRecord.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vorrata::NowPlayingRules {

std::optional<NowPlayingTab> tabFromRaw(std::string_view raw) noexcept {
    if (raw == "upNext") {
        return NowPlayingTab::UpNext;
    }
    if (raw == "lyrics") {
        return NowPlayingTab::Lyrics;
    }
    return std::nullopt;
}

std::string_view rawTab(NowPlayingTab tab) noexcept {
    return tab == NowPlayingTab::Lyrics ? "lyrics" : "upNext";
}

int minimumHeight(double header, double fixedContent, bool hasTrack,
                  std::optional<double> card) noexcept {
    // Without a track the measured content is ignored. Header 50, no track and a card of 100 give
    // 50 + 120 + 104 + 20 = 294.
    const double base = hasTrack ? fixedContent : kEmptyBase;
    const double cardTerm = card ? *card + kOfferPadding : 0;
    const double sum = header + base + cardTerm + kBottomPadding;
    // Converting NaN or infinity to int is undefined, so a sum spoiled by one bad measurement
    // reports 0 instead.
    if (!std::isfinite(sum) || sum <= 0) {
        return 0;
    }
    // Measured heights carry float noise (572.0000001 is 572, not 573).
    return static_cast<int>(std::ceil(sum - 1e-6));
}

double offerTop(double height, double fixedContent, bool hasTrack, double card) noexcept {
    const double rowsEnd = hasTrack ? fixedContent : 0;
    // With height 400 and card 100 the card starts at 296. If the rows end at 320, that wins and
    // the card starts there.
    const double atBottom = height - card - kOfferPadding;
    // Not yet measured: the card waits under the rows.
    return std::isfinite(atBottom) && atBottom > rowsEnd ? atBottom : rowsEnd;
}

bool showsSection(double height, double fixedContent) noexcept {
    return height - fixedContent >= kSectionMinimum;
}

UpcomingRange upcomingRange(size_t queueSize, int currentIndex) noexcept {
    if (currentIndex < 0 || static_cast<size_t>(currentIndex) >= queueSize) {
        return {};
    }
    const size_t first = static_cast<size_t>(currentIndex) + 1;
    // With 30 entries and index 4 this gives [5, 24). On the last entry, index 29, first and end
    // are both 30, so the range is empty but still valid.
    return {first, std::min(queueSize, first + kUpcomingLimit)};
}

std::string positionLine(int currentIndex, size_t queueSize) {
    if (currentIndex < 0) {
        return {};
    }
    return "Track " + std::to_string(currentIndex + 1) + " of " + std::to_string(queueSize);
}

std::string_view volumeSymbol(float volume) noexcept {
    // Only exactly 0 counts as silent; 0.01 still shows one wave, and 0.5 already shows three.
    if (volume == 0) {
        return "speaker.slash.fill";
    }
    return volume < 0.5f ? "speaker.wave.1.fill" : "speaker.wave.3.fill";
}

std::string_view repeatSymbol(RepeatMode mode) noexcept {
    return mode == RepeatMode::One ? "repeat.1" : "repeat";
}

std::string artistLine(std::string_view artistName) {
    return foldDiacritics(toUpperCase(artistName));
}

int litSegments(float level) noexcept {
    // Infinity is caught before the clamp, so it lights nothing, as NaN does, rather than filling
    // the column.
    const float clamped = std::isfinite(level) ? std::clamp(level, 0.0f, 1.0f) : 0.0f;
    // Levels are floats; the product is taken in double so 0.0833f × 6 stays under one half.
    return static_cast<int>(std::lround(static_cast<double>(clamped) * kMeterRows));
}

std::string durationText(double seconds) {
    double whole = std::isfinite(seconds) ? std::round(seconds) : 0;
    // The test sees the rounded value: negatives end here as 0, while 0.6 has already become 1 and
    // reads 0:01.
    if (whole < 1) {
        whole = 0;
    }
    // Beyond any real song; keeps the integer conversion defined.
    whole = std::min(whole, 1e9);
    const auto total = static_cast<long long>(whole);
    char text[32];
    // Minutes are not split into hours: 3725 seconds reads 62:05.
    std::snprintf(text, sizeof text, "%lld:%02lld", total / 60, total % 60);
    return text;
}

std::string_view kindLabel(const LRCLIBRecord& record) noexcept {
    if (record.instrumental) {
        return "Instrumental";
    }
    // Synced lyrics that are present but empty fall through to "Plain".
    if (record.syncedLyrics && !record.syncedLyrics->empty()) {
        return "Timed";
    }
    return "Plain";
}

} // namespace vorrata::NowPlayingRules

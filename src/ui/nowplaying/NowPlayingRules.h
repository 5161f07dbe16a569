#pragma once

#include "playback/RepeatMode.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

struct LRCLIBRecord;

/** The two views of the now-playing panel's lower section; raw values "upNext" and "lyrics". */
enum class NowPlayingTab { UpNext, Lyrics };

/**
 * The now-playing panel's rules that need no view: sizes, texts and symbols. Pure functions;
 * any thread, nothing throws but bad_alloc.
 */
namespace NowPlayingRules {

/** The tab for a stored raw value; none for any other text (case counts). */
[[nodiscard]] std::optional<NowPlayingTab> tabFromRaw(std::string_view raw) noexcept;
[[nodiscard]] std::string_view rawTab(NowPlayingTab tab) noexcept;

/** Room the lower section needs under the fixed content before it shows at all. */
inline constexpr double kSectionMinimum = 90;
/** Bottom padding of the panel and the base used while nothing plays. */
inline constexpr double kBottomPadding = 20;
inline constexpr double kEmptyBase = 120;

/**
 * The smallest height the panel fits in, rounded up to whole points: the header, the fixed
 * content (120 while nothing plays), the offer card and its 4-point padding (`card` when an
 * offer shows) and the bottom padding.
 */
[[nodiscard]] int minimumHeight(double header, double fixedContent, bool hasTrack,
                                std::optional<double> card) noexcept;

/** True when at least 90 points are left under the fixed content of a `height`-high reader. */
[[nodiscard]] bool showsSection(double height, double fixedContent) noexcept;

/** The padding under the offer card. */
inline constexpr double kOfferPadding = 4;
/**
 * Where the offer card starts in a `height`-high reader under the header: at the bottom, its
 * padding below it, but never above the end of the fixed content (`fixedContent` with a track,
 * the reader's top without one), so a short panel pushes the card down rather than over the
 * rows. Pure.
 */
[[nodiscard]] double offerTop(double height, double fixedContent, bool hasTrack,
                              double card) noexcept;

/** Queue positions [first, end) listed under "Up Next": at most 19 after the current one. */
struct UpcomingRange {
    size_t first = 0;
    size_t end = 0;
};
[[nodiscard]] UpcomingRange upcomingRange(size_t queueSize, int currentIndex) noexcept;
inline constexpr size_t kUpcomingLimit = 19;

/** "Track 3 of 12"; empty without a current position. */
[[nodiscard]] std::string positionLine(int currentIndex, size_t queueSize);

[[nodiscard]] std::string_view volumeSymbol(float volume) noexcept;
[[nodiscard]] std::string_view repeatSymbol(RepeatMode mode) noexcept;

/** The artist as the panel shows it: upper case, then without diacritics ("MANANA CLUB"). */
[[nodiscard]] std::string artistLine(std::string_view artistName);

/** Lit segments of a meter column for a level: clamped to 0 ... 1 (NaN 0), × 6, rounded. */
[[nodiscard]] int litSegments(float level) noexcept;
inline constexpr int kMeterRows = 6;
inline constexpr int kMeterColumns = 16;

/** A record's length as "m:ss", whole seconds rounded half away from zero; under 1 s is 0:00. */
[[nodiscard]] std::string durationText(double seconds);
/** "Instrumental", "Timed" or "Plain". */
[[nodiscard]] std::string_view kindLabel(const LRCLIBRecord& record) noexcept;

} // namespace NowPlayingRules
} // namespace vorrata

#pragma once

#include <QRect>

#include <optional>
#include <string_view>
#include <vector>

namespace vorrata {

class UserDefaults;

/**
 * The window's size and place from one run to the next: the content rectangle of the full
 * window (the mini player is never what comes back), in screen coordinates, under one key of
 * the user's defaults. Main thread only.
 */
namespace WindowPlacement {

inline constexpr std::string_view kKey = "windowGeometry";

/** Stores `content` (x, y, width, height) for the next start. */
void store(UserDefaults& defaults, const QRect& content);

/**
 * The rectangle stored last, put where a person can reach it on `screens` (their usable
 * areas); none when nothing usable is stored or there is no screen.
 */
[[nodiscard]] std::optional<QRect> restored(const UserDefaults& defaults,
                                            const std::vector<QRect>& screens);

/**
 * `stored` as it may stand on `screens`: as it is while its top edge lies on one of them,
 * else moved onto the first screen (shrunk to it where larger), so that a window last seen on
 * a screen that is gone does not come back out of sight. None without a screen or for an
 * empty rectangle.
 */
[[nodiscard]] std::optional<QRect> fitted(const QRect& stored, const std::vector<QRect>& screens);

} // namespace WindowPlacement

} // namespace vorrata

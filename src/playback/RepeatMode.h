#pragma once

#include <string_view>

namespace vorrata {

/** How the queue repeats; the repeat button cycles through the cases in this order. */
enum class RepeatMode { Off, All, One };

/** The saved-state text: "OFF", "ALL" or "ONE". Never throws. */
[[nodiscard]] std::string_view storedText(RepeatMode mode) noexcept;

/** "ALL" gives All, "ONE" gives One, any other text (case counts) gives Off. Never throws. */
[[nodiscard]] RepeatMode repeatModeFromStored(std::string_view text) noexcept;

} // namespace vorrata

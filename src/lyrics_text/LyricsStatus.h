#pragma once

#include <optional>
#include <string_view>

namespace vorrata {

/**
 * What is known about a song's lyrics, stored and sent as "found", "instrumental" or "none".
 * The store's rows also hold "notFound", which is deliberately no case here: it is never
 * shown or sent, only used to schedule the next online lookup.
 */
enum class LyricsStatus {
    /** Synced text, plain text or both exist. */
    Found,
    /** The song has no words. */
    Instrumental,
    /** No lyrics are to be shown. */
    None,
};

/** The stored and wire text of `status`. Never throws. Any thread. */
[[nodiscard]] std::string_view lyricsStatusText(LyricsStatus status) noexcept;

/** The status whose text is exactly `text`; absent for any other text ("notFound" too). */
[[nodiscard]] std::optional<LyricsStatus> lyricsStatusFromText(std::string_view text) noexcept;

} // namespace vorrata

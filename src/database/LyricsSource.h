#pragma once

#include <optional>
#include <string_view>

namespace vorrata {

/** Where a song's stored lyrics came from; stored as "file", "sidecar", "lrclib", "user". */
enum class LyricsSource {
    /** The lyrics tag of the song's own file. */
    File,
    /** An LRC file beside the audio file. */
    Sidecar,
    /** The online lyrics service. */
    Lrclib,
    /** Chosen, typed or removed by the user; automatic work never replaces it. */
    User,
};

/** The stored text of `source`. Never throws. Any thread. */
[[nodiscard]] std::string_view lyricsSourceText(LyricsSource source) noexcept;

/** The source whose stored text is exactly `text`; absent for any other text. Any thread. */
[[nodiscard]] std::optional<LyricsSource> lyricsSourceFromText(std::string_view text) noexcept;

} // namespace vorrata

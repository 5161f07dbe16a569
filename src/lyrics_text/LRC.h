#pragma once

#include "lyrics_text/LyricLine.h"

#include <optional>
#include <string_view>
#include <vector>

/*
 * Reading LRC text: lines that begin with one or more time tags ("[mm:ss.xx]") followed by
 * the words. Pure; any thread.
 */
namespace vorrata::LRC {

/**
 * The timed lines of an LRC text (UTF-8), sorted by time; lines with equal times keep their
 * order of appearance. An "[offset:ms]" line anywhere shifts every line (a positive offset
 * makes lyrics earlier; times below 0 become 0). Absent when no line carries a time tag:
 * plain text and an empty text alike. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<std::vector<LyricLine>> parse(std::string_view text);

/**
 * The index of the last line whose time is at or before `time` (seconds) in `lines`, sorted by
 * time; with several lines at one time the last of them. Absent for no lines, a time before the
 * first line, or a time that is not a number. Logarithmic, no allocation. Never throws.
 */
[[nodiscard]] std::optional<size_t> activeLineIndex(const std::vector<LyricLine>& lines,
                                                    double time) noexcept;

} // namespace vorrata::LRC

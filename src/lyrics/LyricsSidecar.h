#pragma once

#include <optional>
#include <string>

namespace vorrata {

/**
 * The text of the LRC file beside an audio file: "<stem>.lrc" first, then the same stem with
 * "lrc" in any letter case (file systems here tell case apart). Absent when there is none, or
 * when it cannot be read, is larger than 1 MiB or is not valid UTF-8. Never throws but
 * bad_alloc. Any thread.
 */
[[nodiscard]] std::optional<std::string> readLyricsSidecar(const std::string& audioPath);

} // namespace vorrata

#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vorrata {

/**
 * JSON text whose strings hold text the JSON grammar cannot carry, made readable: inside each
 * string, every byte sequence that is not UTF-8 becomes U+FFFD, every \u escape of a surrogate
 * without its partner becomes \ufffd, and every raw control character becomes its \u escape.
 * Such text is what a device writes when it cuts a name inside an emoji or passes on bytes it
 * never decoded; each string stays one string and keeps every character that can be read.
 * Outside strings nothing changes, so text that is not JSON stays so. Absent when there is
 * nothing to repair. Pure; any thread.
 */
[[nodiscard]] std::optional<std::string> repairedJsonText(std::string_view text);

} // namespace vorrata

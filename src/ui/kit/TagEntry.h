#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

/**
 * How the tag field turns typing into tags. Each rule returns the whole new list, which the
 * field writes back in one assignment; commits pass the list through PlaylistTags::normalize,
 * removals do not. Pure; any thread.
 */
namespace TagEntry {

/** The field's state after a rule: the tags and the text left in the entry. */
struct State {
    std::vector<std::string> tags;
    std::string entry;
    friend bool operator==(const State&, const State&) = default;
};

/**
 * The entry's text changed to `entry`. Without a comma nothing happens (nullopt). Otherwise
 * the text is split at every comma, empty parts kept; every part but the last is appended to
 * the tags and the list normalised; the last part stays in the entry exactly as typed.
 */
[[nodiscard]] std::optional<State> entryChanged(const std::vector<std::string>& tags,
                                                const std::string& entry);

/** Return: the entry appended and the list normalised; the entry becomes empty. */
[[nodiscard]] State submit(const std::vector<std::string>& tags, const std::string& entry);

/**
 * The Delete key: with an empty entry and at least one tag, the tags without the last one
 * (the key is handled); otherwise nullopt, and the key goes on to the text field.
 */
[[nodiscard]] std::optional<std::vector<std::string>>
deleteKey(const std::vector<std::string>& tags, const std::string& entry);

/** A chip's remove button: the tags without the one at `position`, unchanged when outside. */
[[nodiscard]] std::vector<std::string> removeAt(const std::vector<std::string>& tags,
                                                std::ptrdiff_t position);

} // namespace TagEntry
} // namespace vorrata

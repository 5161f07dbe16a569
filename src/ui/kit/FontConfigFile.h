#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The fontconfig configuration the window draws with. Qt asks fontconfig for every face and for
 * what stands in where a face has no glyph, and fontconfig answers from whatever the machine has
 * installed: with one more package, Greek in a light role is drawn in another weight of the same
 * family, and a character no named face has goes to a face nobody chose. So the program names
 * the files behind each family it falls back to, and hides the other files of those families.
 *
 * Two sets:
 * - `systemAndPinned` (the program): the system's configuration, with the fallback families
 *   pinned to their files; faces of other families still draw the scripts ours have no glyph for.
 * - `pinnedOnly` (pictures compared with stored ones, tests): only the pinned files and the
 *   program's own faces, with the rendering settings written out, so the same commit draws the
 *   same pixels on every machine.
 *
 * No Qt: the file must be in place before Qt first asks fontconfig for anything.
 */
namespace FontConfigFile {

enum class FontSet { systemAndPinned, pinnedOnly };

/** A family and the font files that serve it (shell globs in `pinnedFamilies`). */
struct PinnedFamily {
    std::string family;
    std::vector<std::string> files;
};

/**
 * The families the views name beyond their own faces (the fallbacks, the symbol font, the
 * console's monospace and the digital face), each with the files scripts/setup installs.
 */
[[nodiscard]] const std::vector<PinnedFamily>& pinnedFamilies();

/**
 * The configuration's text. `present` holds the pinned families whose files exist (a family
 * without files is neither pinned nor hidden); `systemConfig` is the file `systemAndPinned`
 * includes. Attribute and text values are escaped.
 */
[[nodiscard]] std::string text(FontSet set, const std::vector<PinnedFamily>& present,
                               std::string_view systemConfig);

/** The pinned families with at least one existing file, each with its existing files. */
[[nodiscard]] std::vector<PinnedFamily> presentFamilies();

/**
 * Writes the configuration of `set` under `folder` (made when missing) and points
 * FONTCONFIG_FILE at it; call first thing in main, before any thread starts. The system file
 * included is the FONTCONFIG_FILE already set, else fontconfig's own. Returns the file, or an
 * empty path when it could not be written (the environment is then left as it was, and the
 * system's choice stands).
 */
std::filesystem::path use(FontSet set, const std::filesystem::path& folder);

/**
 * The folder `use` writes to by default: $XDG_RUNTIME_DIR/vorrata, else the cache folder
 * ($XDG_CACHE_HOME or ~/.cache) /Vorrata.
 */
[[nodiscard]] std::filesystem::path defaultFolder();

} // namespace FontConfigFile

} // namespace vorrata

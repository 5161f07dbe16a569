/*
 * Decides from the text of a path alone, without opening the file, whether its format and its
 * folder matter to tag writing.
 */
#include "library/TagWriteTargets.h"

#include <array>
#include <string>

namespace vorrata {

namespace TagWriteTargets {

bool hasWritableFormat(const std::filesystem::path& path) {
    std::string extension = path.extension().string();
    // extension() keeps its dot: ".MP3" becomes "MP3" here and "mp3" after the loop. No extension
    // leaves an empty string, which matches nothing.
    if (!extension.empty() && extension[0] == '.') {
        extension.erase(0, 1);
    }
    for (auto& c : extension) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return extension == "mp3" || extension == "m4a" || extension == "flac";
}

} // namespace TagWriteTargets

namespace ManagedMusicLibrary {

bool contains(const std::filesystem::path& path) {
    static const std::array<std::string, 2> kFolders{"Media.localized", "iTunes Media"};
    for (const auto& component : path) {
        for (const auto& folder : kFolders) {
            // Whole components are compared, so a folder named "iTunes Media 2" does not match.
            if (component.string() == folder) {
                return true;
            }
        }
    }
    return false;
}

} // namespace ManagedMusicLibrary

} // namespace vorrata

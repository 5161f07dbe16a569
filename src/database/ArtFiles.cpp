/*
 * Turns an id and image bytes into a file path inside a given folder, and deletes the files a
 * newer image replaces. Both ways of making a path check the id, create the folder, then build the
 * name from the id and the extension found in the bytes; only the cover path also writes the file.
 * Deleting is left to separate calls, so that a caller can first update whatever still names the
 * old files.
 */
#include "database/ArtFiles.h"

#include "base/AtomicFile.h"
#include "database/ImageFormat.h"

#include <algorithm>
#include <array>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace vorrata::ArtFiles {
namespace {

constexpr std::array<std::string_view, 3> kCoverExtensions{"jpg", "png", "webp"};
constexpr std::array<std::string_view, 4> kArtistExtensions{"jpg", "jpeg", "png", "webp"};

// Album and artist ids are MD5 digests, but they also arrive from phones and the relay: only
// the hexadecimal form may name a file, so no id can reach another folder or a hidden name.
bool isHexId(std::string_view id) {
    // An empty id is refused too, as the rest alone would make a hidden name such as ".jpg".
    return !id.empty() && id.size() <= 128 && std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

// The file `<id><rest>` in `folder`, refused unless it resolves (links included) to a file
// directly inside the folder. The folder must exist.
std::filesystem::path imageFileIn(const std::filesystem::path& folder, std::string_view id,
                                  std::string_view rest) {
    if (!isHexId(id)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    // Both sides of the comparison are resolved, so a folder that is itself a link is accepted. A
    // link `<id>.jpg` in it that points to another folder resolves to that folder as parent and is
    // refused.
    const auto base = std::filesystem::weakly_canonical(std::filesystem::absolute(folder));
    auto path = base / (std::string(id) + std::string(rest));
    if (std::filesystem::weakly_canonical(path).parent_path() != base) {
        throw std::invalid_argument("image file " + path.string() + " leaves its folder");
    }
    return path;
}

} // namespace

void removeQuietly(const std::filesystem::path& path) noexcept {
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
}

void removeOtherCoverFiles(const std::filesystem::path& cover, const std::string& albumId) {
    // The extension keeps its dot: for "ab12.png" this is ".png", so ab12.jpg and ab12.webp are
    // removed. The id is not checked here; it should be the one `cover` was written under.
    const auto kept = cover.extension().string();
    for (auto extension : kCoverExtensions) {
        if (kept != "." + std::string(extension)) {
            removeQuietly(cover.parent_path() / (albumId + "." + std::string(extension)));
        }
    }
}

void removeOlderArtistFiles(const std::filesystem::path& picture, const std::string& artistId) {
    std::error_code error;
    std::filesystem::directory_iterator entries(picture.parent_path(), error);
    if (error) {
        return;
    }
    // Matches are gathered first and deleted after the listing, because it is unspecified whether
    // a directory iterator notices files removed while it runs. A listing that breaks off still
    // has its matches so far deleted.
    std::vector<std::filesystem::path> older;
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const auto name = it->path().filename();
        if (name != picture.filename() && isArtistImageFile(name.string(), artistId)) {
            older.push_back(it->path());
        }
    }
    for (const auto& path : older) {
        removeQuietly(path);
    }
}

bool isArtistImageFile(std::string_view name, std::string_view artistId) noexcept {
    for (auto extension : kArtistExtensions) {
        // The extension and its dot, so 4 for "jpg".
        const size_t suffixSize = extension.size() + 1;
        if (name.size() < suffixSize || name[name.size() - suffixSize] != '.' ||
            name.substr(name.size() - extension.size()) != extension) {
            continue;
        }
        if (name.substr(0, name.size() - suffixSize) == artistId) {
            return true;
        }
        // The size check keeps the dash ahead of the suffix and the index in range. For id "ab",
        // "ab-17.jpg" has 9 characters of the 7 needed and a dash at index 2, so it matches;
        // "abc.jpg" has a 'c' there and does not.
        if (name.size() >= artistId.size() + 1 + suffixSize &&
            name.substr(0, artistId.size()) == artistId && name[artistId.size()] == '-') {
            return true;
        }
    }
    return false;
}

std::filesystem::path writeArtFile(const std::string& albumId, std::string_view imageData,
                                   const std::filesystem::path& folder) {
    const std::string extension = imageFileExtension(imageData);
    // Checked ahead of imageFileIn's own test so that a refused id leaves no new folder behind.
    if (!isHexId(albumId)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    std::filesystem::create_directories(folder);
    auto path = imageFileIn(folder, albumId, "." + extension);
    // A second cover of the same format has the same name and replaces the first in place.
    writeFileAtomically(path, imageData);
    return path;
}

std::filesystem::path newArtistImagePath(const std::string& artistId, std::string_view imageData,
                                         const std::filesystem::path& folder, int64_t millis) {
    if (!isHexId(artistId)) {
        throw std::invalid_argument("an image file name needs a hexadecimal id");
    }
    std::filesystem::create_directories(folder);
    // Id "ab12" at 1700 with PNG data gives "ab12-1700.png", a form isArtistImageFile recognises,
    // so a later clean-up can find it.
    const std::string name =
        "-" + std::to_string(millis) + "." + std::string(imageFileExtension(imageData));
    return imageFileIn(folder, artistId, name);
}

} // namespace vorrata::ArtFiles

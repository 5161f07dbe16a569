/*
 * Finds an album's cover file and turns it into thumbnail text, reusing earlier encodes.
 * thumbnail() asks imageURL() for the file, builds a key from its path and modification time, and
 * tries the cache before it calls the maker. The cache takes its lock inside each find(), store()
 * and size(), so no lock is held while an image is encoded.
 */
#include "library/AlbumThumbs.h"

#include "library/ArtThumbnail.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace vorrata::AlbumThumbs {
namespace {

// Seconds in their shortest round-trip form, always with a fraction or exponent, so one
// time has one key.
std::string secondsText(double seconds) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, seconds);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 12 prints as "12" and becomes "12.0", while 1.5 stays as it is; the letters in the set also
    // leave exponents, inf and nan alone.
    if (text.find_first_of(".enai") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// For the id "12" this takes "12.jpg" and "12-large.png" but not "123.jpg": after the id the stem
// must end or go on with a hyphen.
bool belongsToAlbum(const std::filesystem::path& name, std::string_view albumId) {
    const std::string stem = name.stem().string();
    return stem == albumId || (stem.size() > albumId.size() &&
                               std::string_view(stem).substr(0, albumId.size()) == albumId &&
                               stem[albumId.size()] == '-');
}

} // namespace

// Process-wide: relay pages are built on whichever connection sends them, and a thumbnail
// depends only on its file, so every sender shares the encodes.
Cache& Cache::shared() {
    static Cache cache;
    return cache;
}

std::optional<std::string> Cache::find(const std::string& key) const {
    std::lock_guard lock(mLock);
    auto found = mEntries.find(key);
    if (found == mEntries.end()) {
        return std::nullopt;
    }
    // Returned as a copy, so the caller's text outlives a store() that empties the map.
    return found->second;
}

void Cache::store(const std::string& key, std::string text) {
    std::lock_guard lock(mLock);
    // A full cache is dropped whole, even when the key is already in it; what is still wanted gets
    // encoded again.
    if (mEntries.size() >= kCapacity) {
        mEntries.clear();
    }
    mEntries.insert_or_assign(key, std::move(text));
}

size_t Cache::size() const {
    std::lock_guard lock(mLock);
    return mEntries.size();
}

std::optional<std::filesystem::path> imageURL(std::string_view albumId,
                                              const std::optional<std::string>& artPath,
                                              const std::filesystem::path& folder) {
    std::error_code error;
    // With an error_code, a path that can't be checked counts as missing instead of throwing, and
    // the folder is searched next.
    if (artPath && !artPath->empty() && std::filesystem::exists(*artPath, error)) {
        return std::filesystem::path(*artPath);
    }
    // An empty id would match every file whose name starts with a hyphen.
    if (albumId.empty()) {
        return std::nullopt;
    }
    std::filesystem::directory_iterator entries(folder, error);
    if (error) {
        return std::nullopt;
    }
    std::optional<std::filesystem::path> pick;
    std::optional<double> pickDate;
    // A listing that fails midway ends the walk, and the best pick so far stands.
    for (auto it = entries; it != std::filesystem::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const auto name = it->path().filename();
        if (name.string().starts_with('.') || !belongsToAlbum(name, albumId)) {
            continue;
        }
        auto date = modificationDate(it->path());
        // A file without a date counts as the oldest; of equal dates the first listed stays.
        if (!pick || (date && (!pickDate || *date > *pickDate))) {
            pick = it->path();
            pickDate = date;
        }
    }
    return pick;
}

std::optional<double> modificationDate(const std::filesystem::path& file) noexcept {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    // 100 s and 250000000 ns give 100.25.
    return static_cast<double>(info.st_mtim.tv_sec) +
           static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

int64_t pixelSize(double points, double scale) noexcept {
    // A scale below 1, or NaN, counts as 1. 100 points at 1.5 make 150 pixels, which the last line
    // rounds up to 256, the next multiple of 128, so nearby sizes share one result.
    const double px = std::ceil(points * (scale >= 1 ? scale : 1.0));
    if (!(px > 0)) {
        return 128; // also NaN
    }
    // Tested before the cast, which is undefined for a double beyond the integer's range, infinity
    // included.
    if (px >= static_cast<double>(kMaxPixelSize)) {
        return kMaxPixelSize;
    }
    const auto whole = static_cast<int64_t>(px);
    return std::max<int64_t>((whole + 127) / 128 * 128, 128);
}

std::optional<std::string> makeThumbnail(const std::filesystem::path& file) {
    return ArtThumbnail::base64FromFile(file);
}

std::optional<std::string> thumbnail(std::string_view albumId,
                                     const std::optional<std::string>& artPath,
                                     const std::filesystem::path& folder, const Maker& maker,
                                     Cache& cache) {
    auto file = imageURL(albumId, artPath, folder);
    if (!file) {
        return std::nullopt;
    }
    // A changed file gets a new key, so its old thumbnail is no longer found and just waits for
    // the cache to be emptied. A file without a date uses "0.0".
    const std::string key = file->string() + "|" + secondsText(modificationDate(*file).value_or(0));
    if (auto cached = cache.find(key)) {
        return cached;
    }
    // Two callers that miss at the same time may both encode; the later store() replaces the
    // earlier text.
    auto made = maker(*file);
    // Text that doesn't decode is neither returned nor stored, so the next call tries the file
    // again.
    if (!made || !ArtThumbnail::decode(*made)) {
        return std::nullopt;
    }
    cache.store(key, *made);
    return made;
}

} // namespace vorrata::AlbumThumbs

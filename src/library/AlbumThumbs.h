#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

/*
 * Album art in the small form that travels inside library edits: finds an album's image
 * file and turns it into a Base64 JPEG thumbnail, cached in memory by file path and
 * modification time, so an unchanged image is encoded once however often it is sent. Any
 * thread; failures are silent and give no thumbnail.
 */
namespace vorrata::AlbumThumbs {

/**
 * Thumbnails by "path|modification time". Emptied whole when a new entry would make it pass
 * kCapacity; there is no other eviction. Thread-safe: every access holds the lock.
 */
class Cache {
public:
    static constexpr size_t kCapacity = 500;

    /** The process-wide cache, made on first use. Any thread. */
    [[nodiscard]] static Cache& shared();

    /** The entry under `key`, if any. Never throws but bad_alloc. */
    [[nodiscard]] std::optional<std::string> find(const std::string& key) const;
    /** Stores `text` under `key`, first emptying the cache when it is full. */
    void store(const std::string& key, std::string text);
    /** How many entries there are. Never throws. */
    [[nodiscard]] size_t size() const;

private:
    mutable std::mutex mLock; // guards mEntries
    std::unordered_map<std::string, std::string> mEntries;
};

/** Makes a Base64 thumbnail of an image file, or nothing. */
using Maker = std::function<std::optional<std::string>(const std::filesystem::path&)>;

/**
 * The album's image file: `artPath` when it names an existing file; otherwise, for a
 * non-empty album id, the newest non-hidden file of `folder` whose name without extension is
 * the album id or begins with the album id and "-" (of equal dates the first listed; a file
 * without a readable date counts as oldest). Absent when nothing qualifies or the folder
 * cannot be listed. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<std::filesystem::path>
imageURL(std::string_view albumId, const std::optional<std::string>& artPath,
         const std::filesystem::path& folder);

/** The file's modification time in seconds since 1970; absent when it cannot be read. */
[[nodiscard]] std::optional<double> modificationDate(const std::filesystem::path& file) noexcept;

/**
 * The pixel size to ask the artwork loader for, for a tile `points` wide on a screen of
 * backing `scale` (below 1 counts as 1): the device pixels rounded up to a multiple of 128,
 * at least 128, so nearby tile sizes share one decoded thumbnail. A size that is not a
 * finite positive number gives 128; the result is capped at kMaxPixelSize. Never throws.
 */
[[nodiscard]] int64_t pixelSize(double points, double scale) noexcept;
inline constexpr int64_t kMaxPixelSize = 1 << 16;

/** The standard thumbnail of the image file (160 pixels, quality 0.7), or nothing. */
[[nodiscard]] std::optional<std::string> makeThumbnail(const std::filesystem::path& file);

/**
 * The album's thumbnail as Base64 text: the cached one for the image file as it is now, else
 * what `maker` makes of it, kept only when it is a valid art thumbnail (then also cached).
 * Absent when there is no image file or no valid thumbnail. `maker` runs outside the lock,
 * so two threads may make the same thumbnail at once. Never throws but bad_alloc.
 */
[[nodiscard]] std::optional<std::string> thumbnail(std::string_view albumId,
                                                   const std::optional<std::string>& artPath,
                                                   const std::filesystem::path& folder,
                                                   const Maker& maker = makeThumbnail,
                                                   Cache& cache = Cache::shared());

} // namespace vorrata::AlbumThumbs

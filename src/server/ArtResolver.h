#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace vorrata {

/**
 * Album art in the art folder, found by album id. A file is art of id X when its stem (the
 * name before its last ".", or the whole name) equals X or begins with X + "-"; stems and ids
 * match by canonical equivalence and case-sensitively. Of several, the newest modification
 * time wins and ties keep listing order. Hidden names are skipped. Every failure of the file
 * system reads as "no art". Each call lists the folder anew; any thread.
 */
class ArtResolver {
public:
    explicit ArtResolver(std::filesystem::path artDir) : mArtDir(std::move(artDir)) {}

    /** The newest art file of `id`; absent when there is none or the folder cannot be listed. */
    [[nodiscard]] std::optional<std::filesystem::path> albumArt(std::string_view id) const;

    /**
     * Every stem of the folder (in NFC) and every part of a stem before one of its hyphens:
     * "a-b-c" gives "a", "a-b" and "a-b-c". Look ids up through `hasArt`.
     */
    [[nodiscard]] std::unordered_set<std::string> albumIdsWithArt() const;
    /** Whether `ids` (from albumIdsWithArt) holds `id`, compared canonically. */
    [[nodiscard]] static bool hasArt(const std::unordered_set<std::string>& ids,
                                     std::string_view id);

    /** The file's modification time; absent when it cannot be read. */
    [[nodiscard]] static std::optional<timespec>
    modificationDate(const std::filesystem::path& file);
    /** The modification time in milliseconds since 1970, truncated toward zero; 0 when absent. */
    [[nodiscard]] static int64_t mtimeMillis(const std::filesystem::path& file);
    /** `path` when given and something (a folder too) exists there. */
    [[nodiscard]] static std::optional<std::filesystem::path>
    fileIfExists(const std::optional<std::string>& path);

    [[nodiscard]] const std::filesystem::path& artDir() const noexcept { return mArtDir; }

private:
    std::filesystem::path mArtDir;
};

/**
 * The art folder listed once, for the many look-ups of one document: `albumArt` answers as
 * ArtResolver::albumArt did at the time of the listing, reading only the candidates' times.
 * Immutable after construction; any thread.
 */
class ArtFolderIndex {
public:
    explicit ArtFolderIndex(const std::filesystem::path& artDir);

    [[nodiscard]] std::optional<std::filesystem::path> albumArt(std::string_view id) const;

private:
    struct Entry {
        std::string stem; // NFC
        std::string name;
        size_t order;
    };
    std::filesystem::path mArtDir;
    std::vector<Entry> mEntries; // by stem
};

/** Milliseconds since 1970 of a time, truncated toward zero. */
[[nodiscard]] int64_t millisSince1970(const timespec& time) noexcept;

} // namespace vorrata

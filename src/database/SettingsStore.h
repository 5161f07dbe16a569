#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorrata {

class LibraryDatabase;

/**
 * Settings rows. Each operation is one read or one write and throws SqliteError unchanged;
 * only a missing row or an unreadable value falls back to the default.
 */
class SettingsStore {
public:
    /** Works on `database`, which must outlive the store. */
    explicit SettingsStore(LibraryDatabase& database) : mDb(database) {}

    /** The settings value of `key`; absent when no row has it. */
    [[nodiscard]] std::optional<std::string> setting(const std::string& key);

    /** Stores one settings row, replacing its value. */
    void setSetting(const std::string& key, const std::string& value);

    /** "recently_added_limit" as a whole decimal number; 50 when missing or unreadable. */
    [[nodiscard]] int64_t recentlyAddedLimit();

    /** "music_directories"; empty when missing or not a JSON array of texts. */
    [[nodiscard]] std::vector<std::string> musicDirectories();

    /**
     * Stores the folders as a compact JSON array with escaped slashes. Also throws
     * std::invalid_argument for a path that is not UTF-8; nothing is stored then.
     */
    void setMusicDirectories(const std::vector<std::string>& directories);

    /** "volume_normalization": off only for "0". */
    [[nodiscard]] bool volumeNormalizationEnabled();

    void setVolumeNormalizationEnabled(bool on);

    /** "volume_normalization_started": on only for "1". */
    [[nodiscard]] bool volumeNormalizationStarted();

    void markVolumeNormalizationStarted();

    /** The "weighted_shuffle" setting: on unless it holds exactly "false". */
    [[nodiscard]] bool weightedShuffle();

    /** Stores "weighted_shuffle" as "true" or "false". */
    void setWeightedShuffle(bool on);

private:
    LibraryDatabase& mDb;
};

} // namespace vorrata

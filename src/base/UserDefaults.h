#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * The user's small preferences that are no library data, such as the order of the sidebar's
 * lists: one JSON object in one file (~/.vorrata/defaults.json, mode 0600), read once when
 * the store is made and rewritten whole, atomically, on every set. One store per process
 * (`standard`) serves every key, so a write under one key never drops another key's value.
 * A value that cannot be read as asked reads as empty, and is logged. Any thread.
 */
class UserDefaults {
public:
    /** The store over `file`; a missing, unreadable or malformed file starts it empty. */
    explicit UserDefaults(std::filesystem::path file);
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    /** The process's store over ~/.vorrata/defaults.json, made at the first call. */
    static UserDefaults& standard();
    /** ~/.vorrata/defaults.json. Throws std::runtime_error when no home folder is known. */
    [[nodiscard]] static std::filesystem::path standardFile();

    /** The strings stored under `key`; empty when absent or not an array of strings. */
    [[nodiscard]] std::vector<std::string> stringArray(std::string_view key) const;

    /**
     * Stores `value` under `key` and rewrites the file (creating its folder, 0700). A failed
     * write is logged; the value is kept in memory for the rest of the run.
     */
    void setStringArray(std::string_view key, const std::vector<std::string>& value);

    [[nodiscard]] const std::filesystem::path& file() const noexcept { return mFile; }

private:
    std::filesystem::path mFile;
    mutable std::mutex mMutex;
    std::string mJson; // the whole object as last read or written
};

} // namespace vorrata

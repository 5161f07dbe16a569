// Single rows of settings and sync_state, with the typed readings of the settings the scan,
// the Recently Added playlist and loudness normalisation depend on. Values are text; each
// reading falls back to its default only for a missing row or a value it cannot read, never
// for a database error.

#include "database/SettingsStore.h"

#include "database/FavoriteSteps.h"
#include "database/LibraryDatabase.h"
#include "database/SettingsSteps.h"
#include "database/SqlSteps.h"
#include "database/TextListJson.h"

#include <charconv>
#include <stdexcept>

namespace vorrata {
namespace {

constexpr int64_t kDefaultRecentlyAddedLimit = 50;

// A whole decimal number with an optional sign and nothing around it.
std::optional<int64_t> wholeNumber(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-') {
            return std::nullopt;
        }
    }
    int64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<std::string> SettingsStore::setting(const std::string& key) {
    return mDb.read([&](ReadTransaction& tx) {
        return SqlSteps::first<std::string>(tx, "SELECT value FROM settings WHERE key = ?", key);
    });
}

void SettingsStore::setSetting(const std::string& key, const std::string& value) {
    mDb.write([&](WriteTransaction& tx) { SettingsSteps::storeSetting(tx, key, value); });
}

int64_t SettingsStore::recentlyAddedLimit() {
    auto value = setting("recently_added_limit");
    if (!value) {
        return kDefaultRecentlyAddedLimit;
    }
    return wholeNumber(*value).value_or(kDefaultRecentlyAddedLimit);
}

std::vector<std::string> SettingsStore::musicDirectories() {
    auto value = setting("music_directories");
    return value ? TextListJson::decode(*value) : std::vector<std::string>{};
}

void SettingsStore::setMusicDirectories(const std::vector<std::string>& directories) {
    auto text = TextListJson::encode(directories);
    if (!text) {
        throw std::invalid_argument("a music folder path is not UTF-8 text");
    }
    setSetting("music_directories", *text);
}

bool SettingsStore::volumeNormalizationEnabled() {
    return setting("volume_normalization") != "0";
}

void SettingsStore::setVolumeNormalizationEnabled(bool on) {
    setSetting("volume_normalization", on ? "1" : "0");
}

bool SettingsStore::volumeNormalizationStarted() {
    return setting("volume_normalization_started") == "1";
}

void SettingsStore::markVolumeNormalizationStarted() {
    setSetting("volume_normalization_started", "1");
}

bool SettingsStore::weightedShuffle() {
    return FavoriteSteps::readsOn(setting("weighted_shuffle"));
}

void SettingsStore::setWeightedShuffle(bool on) {
    setSetting("weighted_shuffle", on ? "true" : "false");
}

} // namespace vorrata

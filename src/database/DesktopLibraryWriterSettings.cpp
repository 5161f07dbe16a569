// Single rows of settings and sync_state, with the typed readings of the settings the scan,
// the Recently Added playlist and loudness normalisation depend on. Values are text; each
// reading falls back to its default only for a missing row or a value it cannot read, never
// for a database error.

#include "database/DesktopLibraryWriter.h"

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

std::optional<std::string> DesktopLibraryWriter::setting(const std::string& key) {
    return read([&](ReadTransaction& tx) {
        return SqlSteps::first<std::string>(tx, "SELECT value FROM settings WHERE key = ?", key);
    });
}

void DesktopLibraryWriter::setSetting(const std::string& key, const std::string& value) {
    write([&](WriteTransaction& tx) { SettingsSteps::storeSetting(tx, key, value); });
}

int64_t DesktopLibraryWriter::recentlyAddedLimit() {
    auto value = setting("recently_added_limit");
    if (!value) {
        return kDefaultRecentlyAddedLimit;
    }
    return wholeNumber(*value).value_or(kDefaultRecentlyAddedLimit);
}

std::vector<std::string> DesktopLibraryWriter::musicDirectories() {
    auto value = setting("music_directories");
    return value ? TextListJson::decode(*value) : std::vector<std::string>{};
}

void DesktopLibraryWriter::setMusicDirectories(const std::vector<std::string>& directories) {
    auto text = TextListJson::encode(directories);
    if (!text) {
        throw std::invalid_argument("a music folder path is not UTF-8 text");
    }
    setSetting("music_directories", *text);
}

bool DesktopLibraryWriter::volumeNormalizationEnabled() {
    return setting("volume_normalization") != "0";
}

void DesktopLibraryWriter::setVolumeNormalizationEnabled(bool on) {
    setSetting("volume_normalization", on ? "1" : "0");
}

bool DesktopLibraryWriter::volumeNormalizationStarted() {
    return setting("volume_normalization_started") == "1";
}

void DesktopLibraryWriter::markVolumeNormalizationStarted() {
    setSetting("volume_normalization_started", "1");
}

} // namespace vorrata

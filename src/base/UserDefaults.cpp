/*
 * Keeps one JSON object as text in memory and mirrors it to a file. The constructor fills the text
 * from disk; after that the file is not read again, so an edit made by another program stays
 * unseen and is overwritten by the next set. Getter and setter both take the mutex and parse the
 * text anew, and the setter replaces the text before it touches the disk.
 */
#include "base/UserDefaults.h"

#include "base/AtomicFile.h"
#include "base/Log.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <system_error>

namespace vorrata {

namespace {

constexpr std::string_view kComponent = "UserDefaults";

// With exceptions off, a parse failure gives a discarded value, which is no object, so callers can
// index the result by key whatever the text was.
nlohmann::json parseObject(const std::string& text) {
    auto value = nlohmann::json::parse(text, nullptr, false);
    return value.is_object() ? value : nlohmann::json::object();
}

} // namespace

UserDefaults::UserDefaults(std::filesystem::path file) : mFile(std::move(file)) {
    std::ifstream in(mFile, std::ios::binary);
    if (!in) {
        mJson = "{}";
        return;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const auto value = nlohmann::json::parse(text.str(), nullptr, false);
    if (!value.is_object()) {
        log(kComponent,
            "defaults file " + mFile.string() + " holds no JSON object; starting empty");
        mJson = "{}";
        return;
    }
    // The strict dump cannot fail here: the parser has already refused text that is not valid
    // UTF-8.
    mJson = value.dump();
}

std::filesystem::path UserDefaults::standardFile() {
    const char* home = std::getenv("HOME");
    if (home == nullptr || *home == '\0') {
        throw std::runtime_error("no home folder");
    }
    return std::filesystem::path(home) / ".vorrata" / "defaults.json";
}

UserDefaults& UserDefaults::standard() {
    // If standardFile throws, the static stays unmade and the next call tries again.
    static UserDefaults defaults(standardFile());
    return defaults;
}

std::vector<std::string> UserDefaults::stringArray(std::string_view key) const {
    std::lock_guard lock(mMutex);
    const auto object = parseObject(mJson);
    const auto found = object.find(std::string(key));
    if (found == object.end()) {
        return {};
    }
    std::vector<std::string> result;
    if (found->is_array()) {
        for (const auto& item : *found) {
            if (!item.is_string()) {
                result.clear();
                break;
            }
            result.push_back(item.get<std::string>());
        }
        // An empty array passes as 0 == 0 and is not logged. For ["a", 3] the cleared result has 0
        // items against 2, so the call goes on to the log line.
        if (result.size() == found->size()) {
            return result;
        }
    }
    log(kComponent, "\"" + std::string(key) + "\" is not an array of strings; read as empty");
    return {};
}

void UserDefaults::setStringArray(std::string_view key, const std::vector<std::string>& value) {
    std::lock_guard lock(mMutex);
    auto object = parseObject(mJson);
    object[std::string(key)] = value;
    // Ids are kept byte for byte; a text that is not UTF-8 is written with U+FFFD in its place
    // rather than failing the whole file.
    mJson = object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    try {
        std::error_code ignored;
        // True only when the folder was made just now, so the permissions of an existing folder
        // are left alone.
        if (std::filesystem::create_directories(mFile.parent_path(), ignored)) {
            std::filesystem::permissions(mFile.parent_path(), std::filesystem::perms::owner_all,
                                         ignored);
        }
        writeFileAtomically(mFile, mJson, 0600);
    } catch (const std::exception& error) {
        log(kComponent, "could not write " + mFile.string() + ": " + error.what());
    }
}

} // namespace vorrata

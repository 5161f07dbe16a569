/*
 * File look-ups that turn trouble on the disk or in the key store into a plain answer instead of
 * an exception: absent, fewer names, or a default. They share no state. A caller resolving many
 * artists can list the folder once with fileNames and pass the set to resolveArtFile, which then
 * skips the disk for the folder's names.
 */
#include "server/ServedFiles.h"

#include "base/Log.h"
#include "database/DeviceKeyReader.h"
#include "database/ManifestRows.h"

#include <sys/stat.h>

namespace vorrata::ServedFiles {

std::string_view imageContentType(const std::filesystem::path& file) {
    std::string extension = file.extension().string();
    // Lowers ASCII letters by hand, so the result does not depend on the locale: "cover.PNG" is
    // matched as ".png".
    for (char& c : extension) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    if (extension == ".png")
        return "image/png";
    if (extension == ".webp")
        return "image/webp";
    if (extension == ".gif")
        return "image/gif";
    if (extension == ".heic")
        return "image/heic";
    return "image/jpeg";
}

std::optional<int64_t> fileSize(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(info.st_size);
}

std::set<std::string> fileNames(const std::filesystem::path& folder) {
    std::set<std::string> names;
    std::error_code error;
    // The error_code forms do not throw on a file system error; a failure midway ends the loop and
    // keeps the names read so far.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end;
         it.increment(error)) {
        names.insert(it->path().filename().string());
    }
    return names;
}

std::optional<std::filesystem::path> resolveArtFile(const ManifestArtistRow& artist,
                                                    const std::filesystem::path& folder,
                                                    const std::set<std::string>* names) {
    std::error_code error;
    // This test goes to the disk even when `names` is given. An error counts as not existing and
    // falls through to the folder.
    if (artist.artUri && !artist.artUri->empty() &&
        std::filesystem::exists(*artist.artUri, error)) {
        return std::filesystem::path(*artist.artUri);
    }
    const std::string& id = artist.id;
    if (id.empty() || id == "." || id == ".." || id.find('/') != std::string::npos ||
        id.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    // The order decides between several files: with "a1.png" and "a1.webp" present, id "a1" gets
    // the PNG. In `names` the match is case-sensitive.
    for (const char* extension : {".jpg", ".jpeg", ".png", ".webp"}) {
        std::string name = id + extension;
        if (names ? names->count(name) > 0 : std::filesystem::exists(folder / name, error)) {
            return folder / name;
        }
    }
    return std::nullopt;
}

bool canChooseSync(const std::string& deviceId, DeviceKeyReader& reader) {
    try {
        std::optional<DeviceKeyInfo> info = reader.deviceKeyInfo(deviceId);
        return !info || info->permissions.count(KeyPermission::Choose) > 0;
    } catch (const std::exception&) {
        // As for a device without a key row: the choice is the phone's.
        logCaught("ServedFiles", "reading the key of " + deviceId + " failed; it may choose");
        return true;
    }
}

} // namespace vorrata::ServedFiles

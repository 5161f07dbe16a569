#include "server/ArtResolver.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace vorrata {
namespace {

/** The folder's visible names in listing order; absent when it cannot be listed. */
std::optional<std::vector<std::string>> visibleNames(const std::filesystem::path& folder) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

std::string_view stemOf(std::string_view name) {
    size_t dot = name.rfind('.');
    return dot == std::string_view::npos ? name : name.substr(0, dot);
}

bool isArtOf(std::string_view stem, std::string_view id) {
    return stem.size() >= id.size() && stem.compare(0, id.size(), id) == 0 &&
           (stem.size() == id.size() || stem[id.size()] == '-');
}

bool later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

// The newest of `names` (in listing order) inside `folder`; a name whose time cannot be read
// counts as the earliest, so it still wins when it is alone.
std::optional<std::filesystem::path> newest(const std::filesystem::path& folder,
                                            const std::vector<const std::string*>& names) {
    // A lone candidate wins whatever its time: a manifest asks this of thousands of albums,
    // and each time read is a file system call.
    if (names.size() == 1) {
        return folder / *names.front();
    }
    const std::string* best = nullptr;
    std::optional<timespec> bestTime;
    for (const std::string* name : names) {
        std::optional<timespec> time = ArtResolver::modificationDate(folder / *name);
        if (!best || (time && (!bestTime || later(*time, *bestTime)))) {
            best = name;
            bestTime = time;
        }
    }
    if (!best) {
        return std::nullopt;
    }
    return folder / *best;
}

} // namespace

int64_t millisSince1970(const timespec& time) noexcept {
    // Truncated toward zero: before 1970 a fraction of a millisecond rounds up.
    int64_t millis = static_cast<int64_t>(time.tv_sec) * 1000;
    if (time.tv_sec < 0) {
        return millis + (time.tv_nsec + 999'999) / 1'000'000;
    }
    return millis + time.tv_nsec / 1'000'000;
}

std::optional<std::filesystem::path> ArtResolver::albumArt(std::string_view id) const {
    std::optional<std::vector<std::string>> names = visibleNames(mArtDir);
    if (!names) {
        return std::nullopt;
    }
    const std::string wanted = toNfc(id);
    std::vector<const std::string*> candidates;
    for (const std::string& name : *names) {
        std::string_view stem = stemOf(name);
        if (isArtOf(stem, wanted) || (!isAscii(stem) && isArtOf(toNfc(stem), wanted))) {
            candidates.push_back(&name);
        }
    }
    return newest(mArtDir, candidates);
}

std::unordered_set<std::string> ArtResolver::albumIdsWithArt() const {
    std::unordered_set<std::string> ids;
    std::optional<std::vector<std::string>> names = visibleNames(mArtDir);
    if (!names) {
        return ids;
    }
    for (const std::string& name : *names) {
        std::string stem = toNfc(stemOf(name));
        for (size_t hyphen = stem.find('-'); hyphen != std::string::npos;
             hyphen = stem.find('-', hyphen + 1)) {
            ids.insert(stem.substr(0, hyphen));
        }
        ids.insert(std::move(stem));
    }
    return ids;
}

bool ArtResolver::hasArt(const std::unordered_set<std::string>& ids, std::string_view id) {
    return ids.count(isAscii(id) ? std::string(id) : toNfc(id)) > 0;
}

std::optional<timespec> ArtResolver::modificationDate(const std::filesystem::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return info.st_mtim;
}

int64_t ArtResolver::mtimeMillis(const std::filesystem::path& file) {
    std::optional<timespec> time = modificationDate(file);
    return time ? millisSince1970(*time) : 0;
}

std::optional<std::filesystem::path>
ArtResolver::fileIfExists(const std::optional<std::string>& path) {
    struct stat info {};
    if (!path || path->empty() || ::stat(path->c_str(), &info) != 0) {
        return std::nullopt;
    }
    return std::filesystem::path(*path);
}

ArtFolderIndex::ArtFolderIndex(const std::filesystem::path& artDir) : mArtDir(artDir) {
    std::optional<std::vector<std::string>> names = visibleNames(artDir);
    if (!names) {
        return;
    }
    mEntries.reserve(names->size());
    for (size_t i = 0; i < names->size(); ++i) {
        std::string& name = (*names)[i];
        mEntries.push_back(Entry{toNfc(stemOf(name)), std::move(name), i});
    }
    std::sort(mEntries.begin(), mEntries.end(),
              [](const Entry& a, const Entry& b) { return a.stem < b.stem; });
}

std::optional<std::filesystem::path> ArtFolderIndex::albumArt(std::string_view id) const {
    const std::string wanted = toNfc(id);
    // Every stem that is the id or begins with it sorts at or after the id, and they form one
    // run: a stem "id-…" comes after "id" and before any other stem beginning with "id" and a
    // byte above "-"; stems "id" + a byte below "-" can sit between, so the run is walked.
    std::vector<const Entry*> found;
    auto it = std::lower_bound(mEntries.begin(), mEntries.end(), wanted,
                               [](const Entry& e, const std::string& key) { return e.stem < key; });
    for (; it != mEntries.end() && it->stem.compare(0, wanted.size(), wanted) == 0; ++it) {
        if (isArtOf(it->stem, wanted)) {
            found.push_back(&*it);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Entry* a, const Entry* b) { return a->order < b->order; });
    std::vector<const std::string*> names;
    names.reserve(found.size());
    for (const Entry* entry : found) {
        names.push_back(&entry->name);
    }
    return newest(mArtDir, names);
}

} // namespace vorrata

#include "media/MusicFolders.h"

#include <filesystem>
#include <system_error>

namespace vorrata::MusicFolders {

std::string canonical(std::string_view path) {
    if (path.empty()) {
        return {};
    }
    std::error_code ec;
    std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::path(path), ec);
    if (ec) {
        absolute = std::filesystem::path(path);
    }
    // A folder on a disk that is not mounted cannot be resolved; its spelling is still made
    // plain, so it compares equal to itself once the disk is back.
    std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, ec);
    if (ec) {
        resolved = absolute.lexically_normal();
    }
    std::string text = resolved.string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isWithin(std::string_view folder, std::string_view outer) noexcept {
    if (!folder.starts_with(outer)) {
        return false;
    }
    return folder.size() == outer.size() || outer == "/" || folder[outer.size()] == '/';
}

std::optional<std::string> covering(const std::vector<std::string>& folders,
                                    std::string_view folder) {
    for (const std::string& stored : folders) {
        if (isWithin(folder, canonical(stored))) {
            return stored;
        }
    }
    return std::nullopt;
}

std::vector<std::string> scanRoots(const std::vector<std::string>& folders) {
    std::vector<std::string> spelled;
    spelled.reserve(folders.size());
    for (const std::string& folder : folders) {
        if (std::string path = canonical(folder); !path.empty()) {
            spelled.push_back(std::move(path));
        }
    }
    std::vector<std::string> roots;
    for (size_t i = 0; i < spelled.size(); ++i) {
        bool inside = false;
        for (size_t j = 0; j < spelled.size() && !inside; ++j) {
            if (i == j) {
                continue;
            }
            // Of two equal spellings the first stays.
            inside = spelled[i] == spelled[j] ? j < i : isWithin(spelled[i], spelled[j]);
        }
        if (!inside) {
            roots.push_back(spelled[i]);
        }
    }
    return roots;
}

} // namespace vorrata::MusicFolders

/*
 * Looks beside an audio file for its lyrics file and returns the contents as text. A direct probe
 * of the expected name comes first, and the folder is listed only when that misses. The file found
 * is then measured, read and checked in turn. Each failure on the way gives an absent result, so a
 * caller cannot tell a missing file from a rejected one.
 */
#include "lyrics/LyricsSidecar.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace vorrata {

namespace {

constexpr std::uintmax_t kMaxSidecarBytes = 1024 * 1024;

namespace fs = std::filesystem;

bool isLrcExtension(const fs::path& path) {
    std::string extension = path.extension().string();
    // The lambda takes unsigned char because std::tolower is undefined for the negative values
    // that bytes of 0x80 and up can have as plain char.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension == ".lrc";
}

std::optional<fs::path> findSidecar(const fs::path& audio) {
    std::error_code error;
    fs::path exact = audio;
    exact.replace_extension("lrc");
    if (fs::is_regular_file(exact, error)) {
        return exact;
    }
    // A bare name such as "song.flac" has an empty parent path, so the current folder is listed
    // instead.
    const fs::path folder = audio.parent_path().empty() ? fs::path(".") : audio.parent_path();
    const fs::path stem = audio.stem();
    std::vector<fs::path> others;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const fs::path& entry = it->path();
        if (entry.stem() == stem && isLrcExtension(entry) && fs::is_regular_file(entry, error)) {
            others.push_back(entry);
        }
    }
    if (others.empty()) {
        return std::nullopt;
    }
    // Several spellings beside one song: take the same one every time.
    return *std::min_element(others.begin(), others.end());
}

} // namespace

std::optional<std::string> readLyricsSidecar(const std::string& audioPath) {
    const auto path = findSidecar(fs::path(audioPath));
    if (!path) {
        return std::nullopt;
    }
    std::error_code error;
    const auto size = fs::file_size(*path, error);
    if (error || size > kMaxSidecarBytes) {
        return std::nullopt;
    }
    std::ifstream in(*path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read at most one byte past the cap, in case the file grew after it was measured.
    std::string text(static_cast<size_t>(size) + 1, '\0');
    // A short read is the normal case, as the buffer is one byte longer than the measured size;
    // gcount gives the true length.
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<size_t>(in.gcount()));
    if (text.size() > kMaxSidecarBytes || !isValidUtf8(text)) {
        return std::nullopt;
    }
    return text;
}

} // namespace vorrata

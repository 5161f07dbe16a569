#pragma once

#include "support/FileBytes.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace vorrata::test {

/** `value`'s low 32 bits, most significant byte first, as MP4 sizes and ID3v2.3 frame sizes are. */
[[nodiscard]] std::string be32(uint64_t value);

/** An MP4 atom of `type` (four characters) around `payload`. */
[[nodiscard]] std::string mp4Atom(const std::string& type, const std::string& payload);

/**
 * `levels` atoms of `type`, each holding `prefix` and then the next, around `inner`. Built from
 * the outside in, so a deep chain costs no more than its size.
 */
[[nodiscard]] std::string nestedMp4Atoms(const std::string& type, size_t levels,
                                         const std::string& inner = {},
                                         const std::string& prefix = {});

/** Replaces a file's content (no atomicity needed in tests). */
void writeBytes(const std::filesystem::path& path, const std::string& bytes);

/** MD5 of the decoded audio (ffmpeg's md5 muxer): equal when the audio is unchanged. */
[[nodiscard]] std::string decodedAudioMd5(const std::filesystem::path& path);

/**
 * What mutagen, an independent reader, finds in the file: title, artist, album,
 * albumartist, composer, genre, date, track, disc, lyrics (texts; numbers as mutagen shows
 * them), pictures (a list of {mime, md5, type}), plus "keys" (every tag key in file order).
 * Missing values are null.
 */
[[nodiscard]] nlohmann::json mutagenTags(const std::filesystem::path& path);

/**
 * Sets tags with mutagen. `tags` holds any of the keys mutagenTags reports, texts only;
 * "picture" is a path to a JPEG or PNG file embedded as the front cover. `id3Version` picks
 * ID3v2.3 or v2.4 for MP3.
 */
void setMutagenTags(const std::filesystem::path& path, const nlohmann::json& tags,
                    int id3Version = 4);

/** The title ffprobe, an independent reader, finds in the file; empty when none. */
[[nodiscard]] std::string ffprobeTitle(const std::filesystem::path& path);

/** Names in `folder` that begin with ".vr-" (leftover temporary files). */
[[nodiscard]] std::vector<std::string> temporaryLeftovers(const std::filesystem::path& folder);

/**
 * What happens to the files of a folder, or to one file, from construction on (inotify).
 * events() lists each event as it came: the name within a watched folder (empty for a
 * watched file) and its IN_* mask.
 */
class FileEvents {
public:
    FileEvents(const std::filesystem::path& watched, uint32_t mask);
    ~FileEvents();
    FileEvents(const FileEvents&) = delete;
    FileEvents& operator=(const FileEvents&) = delete;

    struct Event {
        std::string name;
        uint32_t mask = 0;
    };
    /** The events that came since the last call. */
    [[nodiscard]] std::vector<Event> events();

private:
    int mFd = -1;
};

/** A small image made by ffmpeg in the given format ("png", "mjpeg", "bmp", "webp"). */
[[nodiscard]] std::string makeImage(const std::filesystem::path& folder, const std::string& codec,
                                    const std::string& color = "0x3070C0");

} // namespace vorrata::test

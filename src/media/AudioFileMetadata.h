#pragma once

#include "base/FileTime.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace vorrata {

/**
 * What the library takes from one audio file's tags and stream. Texts are trimmed and never
 * blank when present. File size, times and path are not here: the scanner takes them from
 * the file system.
 */
struct AudioFileMetadata {
    std::optional<std::string> title;
    std::optional<std::string> artist;
    std::optional<std::string> album;
    std::optional<std::string> albumArtist;
    std::optional<int64_t> trackNumber; // the n of "n/m"; 0 or negative when a tag says so
    std::optional<int64_t> discNumber;
    std::optional<std::string> genre; // as tagged; no genre codes are mapped
    std::optional<std::string> composer;
    std::optional<int64_t> year;
    int64_t durationMs = 0;
    std::optional<int64_t> bitrate;     // bits per second
    std::optional<int64_t> sampleRate;  // hertz
    std::optional<std::string> artwork; // the chosen picture's bytes, unchanged; may be empty
    std::optional<std::string> lyrics;

    bool operator==(const AudioFileMetadata&) const = default;
};

/** A file's tags or stream could not be read; the text names the file and the reason. */
class AudioMetadataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/** Reads the tags and stream facts of one audio file. Implementations are stateless. */
class AudioMetadataReading {
public:
    virtual ~AudioMetadataReading() = default;

    /**
     * The metadata of the audio file at `path`. Throws AudioMetadataError when the file
     * cannot be opened or parsed; a missing value is never an error. Any thread; reads of
     * different files may run at once.
     */
    [[nodiscard]] virtual AudioFileMetadata read(const std::filesystem::path& path) const = 0;

    /**
     * As read, and `stamp` set to the size and modification time of the file as it was read.
     * Throws AudioMetadataError as read does, and when the file cannot be examined. The
     * default stamps the file after reading it; a reader that opens the file stamps the file
     * it opened, without another look-up of the path.
     */
    [[nodiscard]] virtual AudioFileMetadata readStamped(const std::filesystem::path& path,
                                                        FileStamp& stamp) const {
        AudioFileMetadata metadata = read(path);
        std::optional<FileStamp> found = readFileStamp(path);
        if (!found) {
            throw AudioMetadataError("cannot examine " + path.string());
        }
        stamp = *found;
        return metadata;
    }
};

} // namespace vorrata

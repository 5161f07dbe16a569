#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vorrata {

/**
 * One tag value of a file as the tag rules see it: a format-specific identifier ("id3/TPE2",
 * "mp4/trkn", "org.xiph.vorbis-comment/TITLE"), the format's own key, the format-independent
 * common key it maps to, and its values. Each part may be missing.
 */
struct MetadataItem {
    std::optional<std::string> identifier;
    std::optional<std::string> key;
    std::optional<std::string> commonKey;
    std::optional<std::string> stringValue;
    std::optional<int64_t> numberValue;
    std::optional<std::string> dataValue; // raw bytes
};

/** The two lists a file's tags are read from, each in file order. */
struct MetadataItems {
    std::vector<MetadataItem> common; // items that carry a common key
    // every item of every tag format in the file; a picture that is also in `common` has its
    // bytes there alone
    std::vector<MetadataItem> all;
};

namespace CommonKey {
inline constexpr std::string_view kTitle = "title";
inline constexpr std::string_view kArtist = "artist";
inline constexpr std::string_view kAlbumName = "albumName";
inline constexpr std::string_view kCreationDate = "creationDate";
inline constexpr std::string_view kArtwork = "artwork";
} // namespace CommonKey

namespace ItemIdentifier {
inline constexpr std::string_view kId3Prefix = "id3/";
inline constexpr std::string_view kMp4Prefix = "mp4/";
inline constexpr std::string_view kVorbisPrefix = "org.xiph.vorbis-comment/";
inline constexpr std::string_view kVorbisShortPrefix = "vorb/";
inline constexpr std::string_view kRiffPrefix = "riff/";
inline constexpr std::string_view kContainerPrefix = "container/";

inline constexpr std::string_view kMp4AlbumArtist = "mp4/aART";
inline constexpr std::string_view kMp4UserGenre = "mp4/\xC2\xA9gen";
inline constexpr std::string_view kMp4Composer = "mp4/\xC2\xA9wrt";
inline constexpr std::string_view kMp4TrackNumber = "mp4/trkn";
inline constexpr std::string_view kMp4DiscNumber = "mp4/disk";
inline constexpr std::string_view kMp4ReleaseDate = "mp4/\xC2\xA9"
                                                    "day";
inline constexpr std::string_view kMp4Lyrics = "mp4/\xC2\xA9lyr";
inline constexpr std::string_view kId3Band = "id3/TPE2";
inline constexpr std::string_view kId3ContentType = "id3/TCON";
inline constexpr std::string_view kId3Composer = "id3/TCOM";
inline constexpr std::string_view kId3TrackNumber = "id3/TRCK";
inline constexpr std::string_view kId3PartOfASet = "id3/TPOS";
inline constexpr std::string_view kId3Year = "id3/TYER";
inline constexpr std::string_view kId3RecordingTime = "id3/TDRC";
inline constexpr std::string_view kId3UnsynchronizedLyric = "id3/USLT";
inline constexpr std::string_view kVorbisPicture = "org.xiph.vorbis-comment/METADATA_BLOCK_PICTURE";
} // namespace ItemIdentifier

} // namespace vorrata

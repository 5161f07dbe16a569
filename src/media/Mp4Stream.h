#pragma once

#include "lib/ffmpeg/PlainStream.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace vorrata {

/**
 * The length, rate and stated bit rate of an MP4/M4A file of `fileSize` bytes read from its
 * movie header, where they settle what AudioStreamReader::measure would give: boxes that
 * start with "ftyp", each inside the file and ending where the file ends, one movie box
 * (before or after the media data) holding one sound track of AAC-LC described by one sample
 * entry whose decoder configuration states an average bit rate, at the rate of the media
 * timescale, with no spectral band replication possible, and at most one edit, which starts
 * inside the media. The length is the track's sample durations, cut to the edit where it is
 * shorter, as FFmpeg's stream duration is. Nothing for anything else, which is left to FFmpeg:
 * fragmented movies, more than one track (chapters, video), other codecs (ALAC, HE-AAC),
 * empty or several edits, boxes past the end. Throws what `read` throws. Any thread.
 */
[[nodiscard]] std::optional<PlainStreamFacts> readMp4Stream(uint64_t fileSize,
                                                            const FileBytes& read);

/**
 * The sample entry type of the first sound track of an MP4/M4A file of `fileSize` bytes
 * ("mp4a" for AAC, "alac" for Apple Lossless), read from box headers alone; nothing when the
 * file is no such file, its boxes do not fill it, or it has no sound track. Throws what `read`
 * throws. Any thread.
 */
[[nodiscard]] std::optional<std::string> readMp4SoundCodec(uint64_t fileSize,
                                                           const FileBytes& read);

/** The same for the file at `path`; nothing also when it cannot be read. Never throws but
 * bad_alloc. Any thread. */
[[nodiscard]] std::optional<std::string> readMp4SoundCodec(const std::filesystem::path& path);

} // namespace vorrata

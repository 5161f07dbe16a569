// Reading one file: the length playback has, the sample rate and the stated bit rate come from
// the headers of a plain FLAC, MP3, MP4 or WAV file, else from the audio stream reader's opening
// (which also gives generic tags for formats without a tag parser here); the tag parsers turn each
// tag format into a list of items in file order; MetadataLookup then applies the same
// source-by-source rules to every format.
#include "media/AVAudioMetadataReader.h"

#include "lib/ffmpeg/AudioStreamReader.h"
#include "lib/ffmpeg/FfmpegError.h"
#include "lib/ffmpeg/FormatProbe.h"
#include "lib/ffmpeg/PlainStream.h"
#include "media/FileTagItems.h"
#include "media/MetadataLookup.h"
#include "media/Mp4Stream.h"
#include "media/TagReadFile.h"
#include "media/WavStream.h"

#include <system_error>

namespace vorrata {
namespace {

// What the headers of a plainly laid out file say of its stream, as FFmpeg would find it.
std::optional<PlainStreamFacts> statedStream(uint64_t size, const FileBytes& read) {
    const std::string head = read(0, 8);
    if (head.size() == 8 && head.compare(4, 4, "ftyp") == 0) {
        return readMp4Stream(size, read);
    }
    if (head.compare(0, 4, "RIFF") == 0) {
        return readWavStream(size, read);
    }
    return readPlainStream(size, read);
}

} // namespace

AudioFileMetadata AVAudioMetadataReader::read(const std::filesystem::path& path) const {
    FileStamp stamp;
    return readStamped(path, stamp);
}

AudioFileMetadata AVAudioMetadataReader::readStamped(const std::filesystem::path& path,
                                                     FileStamp& stamp) const {
    // The file is opened once, and refused unless it is a regular file before anything reads
    // it; the headers, the tags and the stamp all come from that opening.
    std::optional<TagReadFile> opened;
    try {
        opened.emplace(path);
    } catch (const std::system_error& error) {
        throw AudioMetadataError(error.what());
    }
    const TagReadFile& file = *opened;
    // One opening of the file by the stream reader gives the container's facts and the length
    // playback has: the decoder's exact frame count, delay and padding trimmed. A file that
    // decodes to nothing is no song.
    AudioStreamFacts facts;
    AudioStreamLength length;
    auto measure = [&] {
        try {
            length = AudioStreamReader::measure(path.string(), &facts);
        } catch (const FfmpegError& error) {
            throw AudioMetadataError(error.what());
        }
    };
    // Most files are plain FLAC, MP3, MP4 or WAV, whose headers state all of that without
    // FFmpeg.
    std::optional<PlainStreamFacts> plain = statedStream(
        file.size(), [&](uint64_t offset, size_t size) { return file.readUpTo(offset, size); });
    if (file.failed()) {
        plain.reset();
    }
    if (plain) {
        length = {plain->frames, plain->sampleRate};
        facts.hasAudio = true;
        facts.bitRate = plain->bitRate;
        facts.sampleRate = plain->sampleRate;
    } else {
        measure();
    }
    if (length.sampleRate <= 0) {
        throw AudioMetadataError("no sample rate in " + path.string());
    }
    auto items = readFileTagItems(file);
    if (!items && plain) {
        measure(); // only FFmpeg reads the container's own tags
    }
    // The items are moved: a copy of a tagger's dozens of them costs as much as reading them.
    AudioFileMetadata metadata =
        MetadataLookup::tagFields(items ? std::move(*items) : containerTagItems(facts.tags));

    metadata.durationMs = (length.frames * 1000 + length.sampleRate / 2) / length.sampleRate;
    metadata.sampleRate = facts.sampleRate;
    std::optional<int64_t> trackRate;
    if (facts.hasAudio) {
        trackRate = facts.bitRate;
    }
    stamp = file.stamp();
    metadata.bitrate = AudioBitrate::resolve(trackRate, stamp.sizeBytes, metadata.durationMs);
    return metadata;
}

} // namespace vorrata

/*
 * Wraps one decoder together with the format and length read from it at opening; reads and seeks
 * move that decoder, while further readers are reopened from it.
 */
#include "audio/AudioFile.h"

#include "lib/ffmpeg/AudioStreamReader.h"

namespace vorrata {

std::shared_ptr<AudioFile> AudioFile::open(const std::filesystem::path& path) {
    auto reader = AudioStreamReader::open(path.string());
    return std::shared_ptr<AudioFile>(new AudioFile(path, std::move(reader)));
}

// Format and length come from mReader, not the moved-from parameter, so mReader must stay declared
// before them.
AudioFile::AudioFile(std::filesystem::path path, std::unique_ptr<AudioStreamReader> reader)
    : mPath(std::move(path)),
      mReader(std::move(reader)), mFormat{static_cast<double>(mReader->sampleRate()),
                                          mReader->channels()},
      mLength(mReader->length()) {}

AudioFile::~AudioFile() = default;

void AudioFile::seek(int64_t frame) {
    mReader->seek(frame);
}

size_t AudioFile::read(float* out, size_t frames) {
    return mReader->read(out, frames);
}

std::unique_ptr<AudioStreamReader> AudioFile::openReader() const {
    return mReader->reopen();
}

} // namespace vorrata

#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vorrata {

struct AudioStreamLayout;
struct AudioStreamContexts;
struct AudioStreamFacts;

/** A file's exact length as AudioStreamReader delivers it. */
struct AudioStreamLength {
    int64_t frames = 0;
    int sampleRate = 0;
};

/**
 * Decodes the first audio stream of a file to interleaved 32-bit float at the file's own
 * sample rate, one or two channels (more are mixed down to two).
 *
 * The length is exact: it is the number of frames `read` delivers from frame 0, with the
 * encoder's delay and padding trimmed. Formats whose container states the count exactly
 * (FLAC STREAMINFO, PCM data size, MP4 edit lists) are taken at their word; any other file
 * is scanned packet by packet once at open, which also yields a byte index for seeking, so
 * seeks land on the requested frame even where the format's own seek is approximate (MP3);
 * an MP3 info frame with the encoder's delay and padding states the count of such a file.
 *
 * One thread at a time per reader; `reopen` gives another thread its own reader without a
 * second scan.
 */
class AudioStreamReader {
public:
    /**
     * Opens `path` with bounded probing and works out its exact length.
     * Throws FfmpegError when the file cannot be opened, has no audio stream, or its
     * decoder is missing. Any thread.
     */
    [[nodiscard]] static std::unique_ptr<AudioStreamReader> open(const std::string& path);

    /**
     * The length `open(path)` would give, without a reader: the library stores this, so a
     * song's length is the one playback has. Skips the scan where the file states its count.
     * Throws FfmpegError as `open` does, and also when the file comes to no frames at all
     * (it is no song). With `facts`, also gives what probeAudioFile would, from the same
     * opening of the file. Any thread.
     */
    [[nodiscard]] static AudioStreamLength measure(const std::string& path,
                                                   AudioStreamFacts* facts = nullptr);

    ~AudioStreamReader();
    AudioStreamReader(const AudioStreamReader&) = delete;
    AudioStreamReader& operator=(const AudioStreamReader&) = delete;

    /**
     * A new reader on the same file positioned at frame 0, sharing this reader's length
     * and index. Throws FfmpegError when the file can no longer be opened. Any thread.
     */
    [[nodiscard]] std::unique_ptr<AudioStreamReader> reopen() const;

    /** Frames per second of the decoded audio. Never throws. */
    [[nodiscard]] int sampleRate() const noexcept;

    /** Channels of the decoded audio: 1 for mono sources, else 2. Never throws. */
    [[nodiscard]] int channels() const noexcept;

    /** Exact number of frames the reader delivers from frame 0. Never throws. */
    [[nodiscard]] int64_t length() const noexcept;

    /**
     * Moves to `frame` (clamped to 0 ... length); the next `read` starts exactly there.
     * Throws FfmpegError when the demuxer cannot seek.
     */
    void seek(int64_t frame);

    /**
     * Decodes up to `frames` frames into `out` (frames × channels floats) and returns how
     * many were written; 0 only at the end. Damaged stretches come out as silence so the
     * length still holds. Throws FfmpegError on a read error of the file.
     */
    size_t read(float* out, size_t frames);

private:
    AudioStreamReader(std::string path, std::shared_ptr<const AudioStreamLayout> layout,
                      std::unique_ptr<AudioStreamContexts> contexts);

    bool decodeMore();
    bool sendNextPacket();
    void takeFrame();

    std::string mPath;
    std::shared_ptr<const AudioStreamLayout> mLayout;
    std::unique_ptr<AudioStreamContexts> mContexts;
    int64_t mNext = 0;        // output index of the next frame `read` delivers
    int64_t mPacketStart = 0; // output index of the next sample of the packet being decoded
    size_t mEntryCursor = 0;  // scanned layouts: index entry expected for the next packet
    bool mDraining = false;   // the demuxer hit the end; the decoder is being flushed
    bool mFinished = false;   // nothing more comes out of the decoder
};

} // namespace vorrata

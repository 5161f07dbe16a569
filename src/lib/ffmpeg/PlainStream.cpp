// FFmpeg's opening of a file (probe, stream information, decoder) costs far more than a
// library scan's tag read, and for the two commonest formats the headers alone settle what it
// would find. Anything this reading is not sure of goes the FFmpeg way, so the stored length
// stays the one playback has.
#include "lib/ffmpeg/PlainStream.h"

#include "lib/ffmpeg/Mp3Frame.h"
#include "lib/ffmpeg/PlainFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace vorrata {
namespace {

constexpr size_t kId3HeaderSize = 10;
constexpr uint64_t kId3v1Size = 128;
constexpr uint64_t kApeFooterSize = 32;
// An APE tag of text is a few hundred bytes; one larger than this is not read through.
constexpr uint64_t kMostApeTag = 64 * 1024;
// What a plain file's headers take, read in one go: an ID3v2 tag of text and the first frames.
constexpr size_t kHeadRead = 16 * 1024;
// The first three MP3 frames, of the largest kind (320 kbit/s at 32 kHz, padded).
constexpr size_t kFramesWindow = 3 * 1441 + 4;
// More metadata blocks than a FLAC writer ever makes.
constexpr size_t kMostFlacBlocks = 1024;
// Frames are walked through the file in reads of this size.
constexpr size_t kWalkRead = 256 * 1024;

unsigned byteAt(std::string_view bytes, size_t at) {
    return static_cast<unsigned char>(bytes[at]);
}

uint32_t be32(std::string_view bytes, size_t at) {
    return (byteAt(bytes, at) << 24) | (byteAt(bytes, at + 1) << 16) |
           (byteAt(bytes, at + 2) << 8) | byteAt(bytes, at + 3);
}

// a × b / c rounded to nearest, halves away from zero, as FFmpeg rescales (all positive).
int64_t rescaled(int64_t a, int64_t b, int64_t c) {
    return static_cast<int64_t>((static_cast<__int128>(a) * b + c / 2) / c);
}

std::optional<PlainStreamFacts> flacStream(uint64_t size, const FileBytes& read) {
    const std::string head = read(0, 4 + 4 + 34);
    if (head.size() < 42 || head.compare(0, 4, "fLaC") != 0 || (byteAt(head, 4) & 0x7F) != 0 ||
        plainDemuxer(read) != "flac") {
        return std::nullopt;
    }
    // Rate (20 bits), channels (3), bits per sample (5), total samples (36) from byte 18 on.
    const int sampleRate = static_cast<int>(
        ((byteAt(head, 18) << 16) | (byteAt(head, 19) << 8) | byteAt(head, 20)) >> 4);
    const int64_t samples = (static_cast<int64_t>(byteAt(head, 21) & 0x0F) << 32) | be32(head, 22);
    if (samples <= 0) {
        return std::nullopt; // the stream does not state it: it must be counted
    }
    // Every metadata block must end inside the file, the stream-info block be the only one of
    // its kind and no block be of the invalid type; the audio must begin with a frame's sync.
    uint64_t at = 4;
    bool last = false;
    bool first = true;
    for (size_t blocks = 0; !last; ++blocks) {
        if (blocks == kMostFlacBlocks) {
            return std::nullopt; // no writer makes so many; each would cost a read
        }
        const std::string header = read(at, 4);
        if (header.size() < 4) {
            return std::nullopt;
        }
        last = (byteAt(header, 0) & 0x80) != 0;
        const unsigned type = byteAt(header, 0) & 0x7F;
        const uint64_t length =
            (byteAt(header, 1) << 16) | (byteAt(header, 2) << 8) | byteAt(header, 3);
        if ((type == 0) != first || type == 127) {
            return std::nullopt;
        }
        first = false;
        at += 4 + length;
        if (at >= size) {
            return std::nullopt;
        }
    }
    const std::string sync = read(at, 2);
    if (sync.size() < 2 || byteAt(sync, 0) != 0xFF || (byteAt(sync, 1) & 0xFE) != 0xF8) {
        return std::nullopt;
    }
    return PlainStreamFacts{samples, sampleRate, 0};
}

// The bit rate FFmpeg gives an MP3 whose first frame, at the start of `head`, is an info frame
// with its name at `tag`, in a stream of `streamSize` bytes; nothing where FFmpeg would
// estimate one from the frames it happens to look at.
std::optional<int64_t> infoFrameBitRate(std::string_view head, uint64_t streamSize,
                                        const Mp3Frame& first, size_t tag) {
    if (head.compare(tag, 4, "Info") == 0) {
        // A constant rate is the frames' own: that of the audio frames after the info frame.
        const auto second = mp3FrameAt(head, first.length);
        if (!second) {
            return std::nullopt;
        }
        const auto third = mp3FrameAt(head, first.length + second->length);
        if (!third || third->bitRate != second->bitRate) {
            return std::nullopt;
        }
        return second->bitRate;
    }
    const uint32_t flags = be32(head, tag + 4);
    if ((flags & 0x03) != 0x03 || tag + 16 > head.size()) {
        return std::nullopt;
    }
    const int64_t frames = be32(head, tag + 8);
    const uint64_t bytes = be32(head, tag + 12);
    // A file much longer than its info frame says is taken for several joined together, and
    // its rate estimated instead. The byte count is compared with what follows the header.
    const uint64_t rest = streamSize > 4 ? streamSize - 4 : 0;
    if (bytes == 0 || frames == 0 ||
        (rest > bytes && rest - bytes > std::min<uint64_t>(rest, bytes) >> 4)) {
        return std::nullopt;
    }
    return rescaled(static_cast<int64_t>(bytes), 8 * first.sampleRate, frames * first.samples);
}

uint32_t le32(std::string_view bytes, size_t at) {
    return byteAt(bytes, at) | (byteAt(bytes, at + 1) << 8) | (byteAt(bytes, at + 2) << 16) |
           (byteAt(bytes, at + 3) << 24);
}

// Where the frames of a stream from `start` to `size` end: before an ID3v1 tag, and before an
// APE tag (footer last, header optional) of text alone, which FFmpeg's frame parser passes over
// as it finds no sync byte in it. Nothing for an APE tag that could hold one (a picture, any
// binary item) or that is not whole.
std::optional<uint64_t> framesEnd(uint64_t start, uint64_t size, const FileBytes& read) {
    uint64_t end = size;
    if (size - start >= kId3v1Size && read(size - kId3v1Size, 3) == "TAG") {
        end -= kId3v1Size;
    }
    if (end - start < kApeFooterSize) {
        return end;
    }
    const std::string footer = read(end - kApeFooterSize, kApeFooterSize);
    if (footer.size() < kApeFooterSize || footer.compare(0, 8, "APETAGEX") != 0) {
        return end;
    }
    const uint32_t version = le32(footer, 8);
    const uint64_t items = le32(footer, 12); // the items and the footer
    const uint64_t tag = items + ((le32(footer, 20) & 0x80000000U) != 0 ? kApeFooterSize : 0);
    if ((version != 1000 && version != 2000) || items < kApeFooterSize || tag > end - start ||
        tag > kMostApeTag) {
        return std::nullopt;
    }
    const std::string bytes = read(end - tag, static_cast<size_t>(tag));
    if (bytes.size() != tag || bytes.find('\xFF') != std::string::npos) {
        return std::nullopt;
    }
    return end - tag;
}

// Frames back to back from `start` to where the frames end (framesEnd), all of the first one's
// version and rate, and with `oneBitRate` of its bit rate too: the count of their samples at
// that rate and bit rate; nothing at the first thing that is not such a frame.
std::optional<PlainStreamFacts> walkedFrames(uint64_t start, uint64_t size, const Mp3Frame& first,
                                             bool oneBitRate, const FileBytes& read) {
    const std::optional<uint64_t> end = framesEnd(start, size, read);
    if (!end) {
        return std::nullopt;
    }
    int64_t frames = 0;
    uint64_t at = start;
    std::string chunk;
    uint64_t chunkStart = 0;
    while (at < *end) {
        if (at + 4 > chunkStart + chunk.size()) {
            chunkStart = at;
            chunk = read(at, static_cast<size_t>(std::min<uint64_t>(*end - at, kWalkRead)));
        }
        const auto frame = mp3FrameAt(chunk, static_cast<size_t>(at - chunkStart));
        if (!frame || frame->versionAndRate != first.versionAndRate ||
            (oneBitRate && frame->bitRate != first.bitRate) || at + frame->length > *end) {
            return std::nullopt;
        }
        ++frames;
        at += frame->length;
    }
    if (frames == 0) {
        return std::nullopt;
    }
    return PlainStreamFacts{frames * first.samples, static_cast<int>(first.sampleRate),
                            first.bitRate};
}

// A stream whose first frame, at `start`, holds a VBRI header (in `head`): FFmpeg passes over
// that frame and takes the bit rate from the header's byte and frame counts, but the length,
// as for any stream without an encoder tag, from the frames it meets, which are walked here.
std::optional<PlainStreamFacts> vbriStream(std::string_view head, uint64_t start, uint64_t size,
                                           const Mp3Frame& first, const FileBytes& read) {
    // "VBRI", version, delay, quality, bytes, frames.
    constexpr size_t kVbri = 4 + 32;
    if (head.size() < kVbri + 18 || byteAt(head, kVbri + 4) != 0 || byteAt(head, kVbri + 5) != 1) {
        return std::nullopt; // another version, which FFmpeg takes for an audio frame
    }
    const int64_t bytes = be32(head, kVbri + 10);
    const int64_t frames = be32(head, kVbri + 14);
    if (bytes == 0 || frames == 0) {
        return std::nullopt; // FFmpeg estimates the bit rate from the frames it looks at
    }
    auto walked = walkedFrames(start + first.length, size, first, false, read);
    if (!walked) {
        return std::nullopt;
    }
    walked->bitRate = rescaled(bytes, 8 * first.sampleRate, frames * first.samples);
    return walked;
}

std::optional<PlainStreamFacts> mp3Stream(uint64_t size, const FileBytes& read) {
    if (plainDemuxer(read) != "mp3") {
        return std::nullopt;
    }
    const std::string id3 = read(0, kId3HeaderSize);
    uint64_t start = 0;
    if (id3.size() == kId3HeaderSize && id3.compare(0, 3, "ID3") == 0) {
        auto s = [&](size_t i) { return static_cast<uint64_t>(byteAt(id3, i) & 0x7F); };
        start = kId3HeaderSize + ((s(6) << 21) | (s(7) << 14) | (s(8) << 7) | s(9)) +
                ((byteAt(id3, 5) & 0x10) != 0 ? kId3HeaderSize : 0);
    }
    const std::string head = read(start, kFramesWindow);
    const auto first = mp3FrameAt(head, 0);
    if (!first || head.size() < 40) {
        return std::nullopt;
    }
    if (head.compare(36, 4, "VBRI") == 0) {
        return vbriStream(head, start, size, *first, read);
    }
    const size_t tag = 4 + first->sideInfo;
    const std::string_view name = std::string_view(head).substr(tag, 4);
    if (name != "Xing" && name != "Info") {
        return walkedFrames(start, size, *first, true, read);
    }
    const auto stated = readMp3InfoFrame(head, size - start);
    if (!stated || stated->sampleRate != first->sampleRate) {
        return std::nullopt;
    }
    const auto bitRate = infoFrameBitRate(head, size - start, *first, tag);
    if (!bitRate) {
        return std::nullopt;
    }
    return PlainStreamFacts{stated->samples, static_cast<int>(stated->sampleRate), *bitRate};
}

} // namespace

std::optional<PlainStreamFacts> readPlainStream(uint64_t fileSize, const FileBytes& read) {
    const std::string magic = read(0, 4);
    if (magic == "fLaC") {
        return flacStream(fileSize, read);
    }
    return mp3Stream(fileSize, read);
}

std::optional<PlainStreamFacts> readPlainStream(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return std::nullopt;
    }
    const auto size = static_cast<uint64_t>(info.st_size);
    // The opening bytes are asked for several times over: they are read once.
    const size_t wanted = static_cast<size_t>(std::min<uint64_t>(size, kHeadRead));
    const std::unique_ptr<char[]> buffer(new char[wanted]);
    const ssize_t got = ::pread(fd, buffer.get(), wanted, 0);
    const std::string_view head(buffer.get(), got > 0 ? static_cast<size_t>(got) : 0);
    bool failed = false;
    auto read = [&](uint64_t offset, size_t count) {
        if (offset + count <= head.size() || offset >= size) {
            return std::string(offset >= head.size() ? std::string_view()
                                                     : head.substr(offset, count));
        }
        std::string bytes(count, '\0');
        const ssize_t n = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
        failed = failed || n < 0;
        bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
        return bytes;
    };
    std::optional<PlainStreamFacts> facts;
    try {
        facts = readPlainStream(size, read);
    } catch (...) {
        ::close(fd);
        throw;
    }
    ::close(fd);
    return failed ? std::nullopt : facts;
}

} // namespace vorrata

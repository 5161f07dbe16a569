// FFmpeg's opening of an MP4 file reads the movie header, then decodes packets of every track,
// cover pictures included, to learn what the header of a plain AAC track already says. Only
// the layouts whose header settles FFmpeg's answer are read here; the rest go the FFmpeg way.
#include "media/Mp4Stream.h"

#include "media/ByteOrder.h"

#include <algorithm>
#include <array>
#include <fcntl.h>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace vorrata {
namespace {

constexpr size_t kBoxHeader = 8;
constexpr size_t kLargeBoxHeader = 16;
// Boxes on one level: far more than a writer makes, each a read.
constexpr size_t kMostBoxes = 256;
// The tables read whole (sample durations, sizes, chunk offsets): hours of audio fit.
constexpr uint64_t kMostTableBytes = 16 * 1024 * 1024;
// A sound sample entry's fields before its own boxes, after its header.
constexpr size_t kSoundEntryFields = 28;
constexpr unsigned kObjectTypeAudio = 0x40; // MPEG-4 audio, in a decoder configuration
constexpr unsigned kAacLowComplexity = 2;
constexpr unsigned kSpectralBandReplication = 5;
constexpr unsigned kSyncExtension = 0x2B7;
// Below this, a stream that does not say it lacks band replication may carry it unannounced,
// and then decodes at twice its stated rate.
constexpr uint32_t kHighestImplicitCoreRate = 24000;
constexpr uint32_t kUnitRate = 0x00010000; // an edit's rate of 1.0

constexpr std::array<uint32_t, 13> kAacRates = {96000, 88200, 64000, 48000, 44100, 32000, 24000,
                                                22050, 16000, 12000, 11025, 8000,  7350};

struct Box {
    std::string type;
    uint64_t body = 0;
    uint64_t end = 0;
};

// The boxes from `at` to `end`, headers only; nothing when they do not fill it exactly.
std::optional<std::vector<Box>> boxesIn(uint64_t at, uint64_t end, const FileBytes& read) {
    std::vector<Box> boxes;
    while (at < end) {
        if (boxes.size() == kMostBoxes || end - at < kBoxHeader) {
            return std::nullopt;
        }
        const std::string header = read(at, kLargeBoxHeader);
        if (header.size() < kBoxHeader) {
            return std::nullopt;
        }
        uint64_t size = bytes::be32(header, 0);
        uint64_t headerSize = kBoxHeader;
        if (size == 1) {
            if (header.size() < kLargeBoxHeader) {
                return std::nullopt;
            }
            size = bytes::be64(header, 8);
            headerSize = kLargeBoxHeader;
        }
        // A size of 0 ("to the end") is left to FFmpeg, as any size that does not fit.
        if (size < headerSize || size > end - at) {
            return std::nullopt;
        }
        boxes.push_back({header.substr(4, 4), at + headerSize, at + size});
        at += size;
    }
    return boxes;
}

// The one box of `type`; null when there is none or more than one.
const Box* onlyBox(const std::vector<Box>& boxes, std::string_view type) {
    const Box* found = nullptr;
    for (const Box& box : boxes) {
        if (box.type == type) {
            if (found != nullptr) {
                return nullptr;
            }
            found = &box;
        }
    }
    return found;
}

bool hasBox(const std::vector<Box>& boxes, std::string_view type) {
    return std::any_of(boxes.begin(), boxes.end(),
                       [&](const Box& box) { return box.type == type; });
}

std::optional<std::vector<Box>> childrenOf(const Box* box, const FileBytes& read) {
    if (box == nullptr) {
        return std::nullopt;
    }
    return boxesIn(box->body, box->end, read);
}

// The body of `box`, read whole; nothing when it is too large to be a header or cannot be read.
std::optional<std::string> bodyOf(const Box* box, const FileBytes& read, size_t least) {
    if (box == nullptr || box->end - box->body < least || box->end - box->body > kMostTableBytes) {
        return std::nullopt;
    }
    const auto size = static_cast<size_t>(box->end - box->body);
    std::string body = read(box->body, size);
    if (body.size() != size) {
        return std::nullopt;
    }
    return body;
}

struct Timing {
    uint32_t timescale = 0;
    uint64_t duration = 0;
};

// The timescale and duration of a movie or media header (version 0 or 1).
std::optional<Timing> headerTiming(const std::string& body) {
    if (body[0] == 0 && body.size() >= 20) {
        const uint32_t duration = bytes::be32(body, 16);
        return Timing{bytes::be32(body, 12), duration == 0xFFFFFFFF ? 0 : duration};
    }
    if (body[0] == 1 && body.size() >= 32) {
        return Timing{bytes::be32(body, 20), bytes::be64(body, 24)};
    }
    return std::nullopt;
}

class BitReader {
public:
    explicit BitReader(std::string_view bytes) : mBytes(bytes) {}
    [[nodiscard]] size_t left() const { return mBytes.size() * 8 - mAt; }
    // `count` bits, most significant first; callers check left() first.
    uint32_t take(unsigned count) {
        uint32_t value = 0;
        for (unsigned i = 0; i < count; ++i, ++mAt) {
            const auto byte = static_cast<unsigned char>(mBytes[mAt / 8]);
            value = (value << 1) | ((byte >> (7 - mAt % 8)) & 1);
        }
        return value;
    }

private:
    std::string_view mBytes;
    size_t mAt = 0;
};

// The decoded rate of an AAC-LC stream from its audio specific configuration; nothing for any
// other configuration, or where band replication could change the rate.
std::optional<uint32_t> aacLowComplexityRate(std::string_view config) {
    BitReader bits(config);
    if (bits.left() < 16 || bits.take(5) != kAacLowComplexity) {
        return std::nullopt;
    }
    const uint32_t rateIndex = bits.take(4);
    uint32_t rate = 0;
    if (rateIndex == 15) {
        if (bits.left() < 24 + 7) {
            return std::nullopt;
        }
        rate = bits.take(24);
    } else if (rateIndex < kAacRates.size()) {
        rate = kAacRates[rateIndex];
    } else {
        return std::nullopt;
    }
    const uint32_t channels = bits.take(4);
    // 960-sample frames, a core coder or the error-resilience extension: all left to FFmpeg.
    if (channels == 0 || channels > 7 || bits.take(3) != 0 || rate == 0) {
        return std::nullopt;
    }
    bool saysNoReplication = false;
    if (bits.left() >= 16 && bits.take(11) == kSyncExtension) {
        if (bits.take(5) != kSpectralBandReplication || bits.take(1) != 0) {
            return std::nullopt;
        }
        saysNoReplication = true;
    }
    if (!saysNoReplication && rate <= kHighestImplicitCoreRate) {
        return std::nullopt;
    }
    return rate;
}

// A descriptor's tag and the bounds of its payload in `bytes` from `at`; `at` moves past its
// header.
std::optional<size_t> descriptorLength(std::string_view bytes, size_t& at, unsigned tag) {
    if (at >= bytes.size() || static_cast<unsigned char>(bytes[at]) != tag) {
        return std::nullopt;
    }
    ++at;
    size_t length = 0;
    for (int i = 0; i < 4; ++i) {
        if (at >= bytes.size()) {
            return std::nullopt;
        }
        const auto byte = static_cast<unsigned char>(bytes[at++]);
        length = (length << 7) | (byte & 0x7F);
        if ((byte & 0x80) == 0) {
            return length <= bytes.size() - at ? std::optional<size_t>(length) : std::nullopt;
        }
    }
    return std::nullopt;
}

struct AacConfig {
    uint32_t rate = 0;
    uint32_t averageBitRate = 0;
};

// The elementary stream descriptor of an AAC-LC track: its rate and stated average bit rate.
std::optional<AacConfig> aacConfig(std::string_view esds) {
    size_t at = 4; // version and flags
    if (!descriptorLength(esds, at, 0x03) || at + 3 > esds.size()) {
        return std::nullopt;
    }
    const auto flags = static_cast<unsigned char>(esds[at + 2]);
    at += 3;
    if ((flags & 0x80) != 0) {
        at += 2;
    }
    if ((flags & 0x40) != 0) {
        if (at >= esds.size()) {
            return std::nullopt;
        }
        at += 1 + static_cast<unsigned char>(esds[at]);
    }
    if ((flags & 0x20) != 0) {
        at += 2;
    }
    const auto decoder = descriptorLength(esds, at, 0x04);
    if (!decoder || *decoder < 13 || static_cast<unsigned char>(esds[at]) != kObjectTypeAudio) {
        return std::nullopt;
    }
    const uint32_t average = bytes::be32(esds, at + 9);
    at += 13;
    const auto specific = descriptorLength(esds, at, 0x05);
    if (!specific) {
        return std::nullopt;
    }
    const auto rate = aacLowComplexityRate(esds.substr(at, *specific));
    if (!rate) {
        return std::nullopt;
    }
    return AacConfig{*rate, average};
}

// The sound track's sample entry: one "mp4a" entry of the plain (version 0) layout whose only
// box is its elementary stream descriptor.
std::optional<AacConfig> sampleEntryConfig(const Box* stsd, const FileBytes& read) {
    const auto body = bodyOf(stsd, read, 8 + kBoxHeader + kSoundEntryFields);
    if (!body || bytes::be32(*body, 4) != 1) {
        return std::nullopt;
    }
    const std::string_view entries = std::string_view(*body).substr(8);
    const uint32_t entrySize = bytes::be32(entries, 0);
    if (entrySize != entries.size() || entries.compare(4, 4, "mp4a") != 0 ||
        bytes::be32(entries, kBoxHeader + 8) != 0) {
        return std::nullopt; // a QuickTime sound entry of version 1 or 2 adds fields
    }
    const uint64_t boxesStart = stsd->body + 8 + kBoxHeader + kSoundEntryFields;
    const auto boxes = boxesIn(boxesStart, stsd->end, read);
    if (!boxes || boxes->size() != 1) {
        return std::nullopt;
    }
    const auto esds = bodyOf(onlyBox(*boxes, "esds"), read, 4);
    if (!esds) {
        return std::nullopt;
    }
    return aacConfig(*esds);
}

struct SampleTimes {
    uint64_t samples = 0;  // of the track
    uint64_t duration = 0; // in the media timescale
};

std::optional<SampleTimes> sampleTimes(const Box* stts, const FileBytes& read) {
    const auto body = bodyOf(stts, read, 8);
    if (!body) {
        return std::nullopt;
    }
    const uint32_t count = bytes::be32(*body, 4);
    if (body->size() < 8 + uint64_t{8} * count) {
        return std::nullopt;
    }
    SampleTimes times;
    for (uint32_t i = 0; i < count; ++i) {
        const uint64_t samples = bytes::be32(*body, 8 + 8 * size_t{i});
        times.samples += samples;
        times.duration += samples * bytes::be32(*body, 12 + 8 * size_t{i});
    }
    return times;
}

// Whether the sample size table counts `samples` and every chunk the offset tables name
// starts inside the file.
bool samplesInFile(const std::vector<Box>& table, uint64_t samples, uint64_t fileSize,
                   const FileBytes& read) {
    const auto sizes = bodyOf(onlyBox(table, "stsz"), read, 12);
    if (!sizes || bytes::be32(*sizes, 8) != samples) {
        return false;
    }
    const Box* stco = onlyBox(table, "stco");
    const Box* co64 = onlyBox(table, "co64");
    if ((stco == nullptr) == (co64 == nullptr)) {
        return false;
    }
    const size_t width = stco != nullptr ? 4 : 8;
    const auto offsets = bodyOf(stco != nullptr ? stco : co64, read, 8);
    if (!offsets) {
        return false;
    }
    const uint32_t count = bytes::be32(*offsets, 4);
    if (count == 0 || offsets->size() < 8 + uint64_t{width} * count) {
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = 8 + width * i;
        const uint64_t offset = width == 4 ? bytes::be32(*offsets, at) : bytes::be64(*offsets, at);
        if (offset >= fileSize) {
            return false;
        }
    }
    return true;
}

// a × b / c rounded to nearest, halves away from zero, as FFmpeg rescales (all positive).
uint64_t rescaled(uint64_t a, uint64_t b, uint64_t c) {
    return static_cast<uint64_t>((static_cast<unsigned __int128>(a) * b + c / 2) / c);
}

// The length of the one edit, in the media timescale; nothing for an empty edit, several
// edits, another rate, or an edit that starts beyond the media.
std::optional<uint64_t> editLength(const Box* edts, uint32_t movieScale, uint32_t mediaScale,
                                   uint64_t mediaDuration, const FileBytes& read) {
    const auto edits = childrenOf(edts, read);
    if (!edits || edits->size() != 1) {
        return std::nullopt;
    }
    const auto elst = bodyOf(onlyBox(*edits, "elst"), read, 8);
    if (!elst || bytes::be32(*elst, 4) != 1 || movieScale == 0) {
        return std::nullopt;
    }
    uint64_t length = 0;
    int64_t start = 0;
    uint32_t rate = 0;
    if ((*elst)[0] == 0 && elst->size() >= 8 + 12) {
        length = bytes::be32(*elst, 8);
        start = static_cast<int32_t>(bytes::be32(*elst, 12));
        rate = bytes::be32(*elst, 16);
    } else if ((*elst)[0] == 1 && elst->size() >= 8 + 20) {
        length = bytes::be64(*elst, 8);
        start = static_cast<int64_t>(bytes::be64(*elst, 16));
        rate = bytes::be32(*elst, 24);
    } else {
        return std::nullopt;
    }
    if (length == 0 || start < 0 || static_cast<uint64_t>(start) >= mediaDuration ||
        rate != kUnitRate || length > (uint64_t{1} << 40)) {
        return std::nullopt;
    }
    return rescaled(length, mediaScale, movieScale);
}

} // namespace

std::optional<PlainStreamFacts> readMp4Stream(uint64_t fileSize, const FileBytes& read) {
    const std::string head = read(0, kBoxHeader);
    if (head.size() < kBoxHeader || head.compare(4, 4, "ftyp") != 0) {
        return std::nullopt;
    }
    const auto top = boxesIn(0, fileSize, read);
    if (!top || hasBox(*top, "moof") || !hasBox(*top, "mdat")) {
        return std::nullopt;
    }
    const auto movie = childrenOf(onlyBox(*top, "moov"), read);
    if (!movie || hasBox(*movie, "mvex")) {
        return std::nullopt;
    }
    const auto movieHeader = bodyOf(onlyBox(*movie, "mvhd"), read, 20);
    const auto trackBox = onlyBox(*movie, "trak");
    if (!movieHeader || trackBox == nullptr ||
        std::count_if(movie->begin(), movie->end(),
                      [](const Box& box) { return box.type == "trak"; }) != 1) {
        return std::nullopt;
    }
    const auto track = childrenOf(trackBox, read);
    const auto media = track ? childrenOf(onlyBox(*track, "mdia"), read) : std::nullopt;
    if (!media) {
        return std::nullopt;
    }
    const auto handler = bodyOf(onlyBox(*media, "hdlr"), read, 12);
    const auto mediaHeader = bodyOf(onlyBox(*media, "mdhd"), read, 20);
    const auto info = childrenOf(onlyBox(*media, "minf"), read);
    const auto table = info ? childrenOf(onlyBox(*info, "stbl"), read) : std::nullopt;
    if (!handler || handler->compare(8, 4, "soun") != 0 || !mediaHeader || !table ||
        hasBox(*table, "ctts") || hasBox(*table, "stz2")) {
        return std::nullopt;
    }
    const auto movieTiming = headerTiming(*movieHeader);
    const auto mediaTiming = headerTiming(*mediaHeader);
    const auto config = sampleEntryConfig(onlyBox(*table, "stsd"), read);
    const auto times = sampleTimes(onlyBox(*table, "stts"), read);
    // A media header shorter than its samples makes FFmpeg count the bit rate itself.
    if (!movieTiming || !mediaTiming || !config || !times || times->duration == 0 ||
        config->rate != mediaTiming->timescale || config->averageBitRate == 0 ||
        mediaTiming->duration < times->duration ||
        !samplesInFile(*table, times->samples, fileSize, read)) {
        return std::nullopt;
    }
    uint64_t length = times->duration;
    if (const Box* edts = onlyBox(*track, "edts")) {
        const auto edit =
            editLength(edts, movieTiming->timescale, mediaTiming->timescale, times->duration, read);
        if (!edit) {
            return std::nullopt;
        }
        length = std::min(length, *edit);
    } else if (hasBox(*track, "edts")) {
        return std::nullopt;
    }
    if (length == 0) {
        return std::nullopt;
    }
    return PlainStreamFacts{static_cast<int64_t>(length), static_cast<int>(config->rate),
                            config->averageBitRate};
}

std::optional<std::string> readMp4SoundCodec(uint64_t fileSize, const FileBytes& read) {
    const std::string head = read(0, kBoxHeader);
    if (head.size() < kBoxHeader || head.compare(4, 4, "ftyp") != 0) {
        return std::nullopt;
    }
    const auto top = boxesIn(0, fileSize, read);
    const auto movie = top ? childrenOf(onlyBox(*top, "moov"), read) : std::nullopt;
    if (!movie) {
        return std::nullopt;
    }
    for (const Box& trackBox : *movie) {
        if (trackBox.type != "trak") {
            continue;
        }
        const auto track = childrenOf(&trackBox, read);
        const auto media = track ? childrenOf(onlyBox(*track, "mdia"), read) : std::nullopt;
        const auto handler = media ? bodyOf(onlyBox(*media, "hdlr"), read, 12) : std::nullopt;
        if (!handler || handler->compare(8, 4, "soun") != 0) {
            continue;
        }
        const auto info = childrenOf(onlyBox(*media, "minf"), read);
        const auto table = info ? childrenOf(onlyBox(*info, "stbl"), read) : std::nullopt;
        const Box* stsd = table ? onlyBox(*table, "stsd") : nullptr;
        // Version and flags, the entry count, then the first entry's header.
        if (stsd == nullptr || stsd->end - stsd->body < 8 + kBoxHeader) {
            return std::nullopt;
        }
        const std::string entries = read(stsd->body, 8 + kBoxHeader);
        if (entries.size() < 8 + kBoxHeader || bytes::be32(entries, 4) == 0) {
            return std::nullopt;
        }
        return entries.substr(12, 4);
    }
    return std::nullopt;
}

std::optional<std::string> readMp4SoundCodec(const std::filesystem::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    std::optional<std::string> codec;
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        // Box headers only, a few bytes each: no read ahead is worth keeping.
        bool failed = false;
        const FileBytes read = [&](uint64_t offset, size_t count) {
            std::string bytes(count, '\0');
            const ssize_t got = ::pread(fd, bytes.data(), count, static_cast<off_t>(offset));
            failed = failed || got < 0;
            bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
            return bytes;
        };
        try {
            codec = readMp4SoundCodec(static_cast<uint64_t>(info.st_size), read);
        } catch (...) {
            ::close(fd);
            throw;
        }
        if (failed) {
            codec.reset();
        }
    }
    ::close(fd);
    return codec;
}

} // namespace vorrata

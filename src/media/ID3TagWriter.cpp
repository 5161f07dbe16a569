#include "media/ID3TagWriter.h"

#include "media/ArtworkImage.h"
#include "media/ByteOrder.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

namespace vorrata {
namespace {

constexpr uint32_t kSynchsafeLimit = 1u << 28;

uint32_t synchsafe(std::string_view data, size_t at) {
    auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(data[at + i]));
    };
    return (b(0) << 21) | (b(1) << 14) | (b(2) << 7) | b(3);
}

void appendSynchsafe(std::string& out, uint32_t value) {
    out.push_back(static_cast<char>((value >> 21) & 0x7F));
    out.push_back(static_cast<char>((value >> 14) & 0x7F));
    out.push_back(static_cast<char>((value >> 7) & 0x7F));
    out.push_back(static_cast<char>(value & 0x7F));
}

bool isFrameId(std::string_view id) {
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return id.size() == 4;
}

// A v2.3 tag flagged as unsynchronised has a zero byte stuffed after every 0xFF.
std::string resynchronise(std::string_view data) {
    std::string out;
    out.reserve(data.size());
    for (size_t i = 0; i < data.size(); ++i) {
        out.push_back(data[i]);
        if (static_cast<unsigned char>(data[i]) == 0xFF && i + 1 < data.size() &&
            data[i + 1] == 0) {
            ++i;
        }
    }
    return out;
}

// Whether a frame of `size` bytes at `pos` ends where the tag, its padding or a frame ends.
bool endsOnBoundary(std::string_view body, size_t pos, uint64_t size) {
    const uint64_t end = pos + 10 + size;
    if (end > body.size()) {
        return false;
    }
    if (end == body.size() || body[static_cast<size_t>(end)] == '\0') {
        return true;
    }
    return end + 4 <= body.size() && isFrameId(body.substr(static_cast<size_t>(end), 4));
}

// Some writers stored plain sizes in v2.4 frames. Reading those as synch-safe would cut the
// walk short and drop every later frame, pictures and lyrics included, so a size that is not
// synch-safe, or one that only the plain reading puts on a frame boundary, is read plainly.
uint64_t v24FrameSize(std::string_view body, size_t pos) {
    const uint32_t plain = bytes::be32(body, pos + 4);
    const uint64_t safe = synchsafe(body, pos + 4);
    if ((plain & 0x80808080u) != 0) {
        return plain;
    }
    if (plain != safe && !endsOnBoundary(body, pos, safe) && endsOnBoundary(body, pos, plain)) {
        return plain;
    }
    return safe;
}

std::string textBody(std::string_view text) {
    std::string body(1, '\x03');
    body.append(text);
    return body;
}

} // namespace

std::set<std::string> ID3TagWriter::replacedFrameIDs(const TagFields& fields) {
    std::set<std::string> ids{"TIT2", "TPE1", "TALB", "TPE2", "TCOM", "TCON", "TDRC",
                              "TRCK", "TPOS", "TYER", "TDAT", "TIME", "TRDA"};
    if (fields.replacesLyrics()) {
        ids.insert("USLT");
    }
    if (fields.replacesArtwork()) {
        ids.insert("APIC");
    }
    return ids;
}

std::string ID3TagWriter::frame(std::string_view id, std::string_view body, uint8_t statusFlags,
                                uint8_t formatFlags) {
    if (body.size() >= kSynchsafeLimit) {
        throwMalformed("id3 frame too large");
    }
    std::string out(id);
    appendSynchsafe(out, static_cast<uint32_t>(body.size()));
    out.push_back(static_cast<char>(statusFlags));
    out.push_back(static_cast<char>(formatFlags));
    out.append(body);
    return out;
}

ID3TagWriter::ExistingFrames ID3TagWriter::existingFrames(const ByteSource& source,
                                                          const std::set<std::string>& replaced) {
    ExistingFrames result;
    if (source.size() < 10) {
        return result;
    }
    const std::string header = source.read(0, 10);
    if (header.compare(0, 3, "ID3") != 0) {
        return result;
    }
    const int version = static_cast<unsigned char>(header[3]);
    const int flags = static_cast<unsigned char>(header[5]);
    const uint64_t tagSize = synchsafe(header, 6);
    const uint64_t tagEnd = tagSize + 10;
    // A v2.4 footer repeats the header after the frames; it belongs to the tag, not the audio.
    const uint64_t footer = version == 4 && (flags & 0x10) != 0 ? 10 : 0;
    if (source.size() < tagEnd + footer) {
        throwMalformed("bad id3 size");
    }
    result.audioStart = tagEnd + footer;
    if ((version != 3 && version != 4) || tagSize <= 9) {
        return result;
    }

    std::string body = source.read(10, static_cast<size_t>(tagSize));
    if (version == 3 && (flags & 0x80) != 0) {
        body = resynchronise(body);
    }
    size_t pos = 0;
    if ((flags & 0x40) != 0 && body.size() >= 4) {
        // v2.3 counts the extended header without its size field; v2.4 counts all of it.
        uint64_t extended =
            version == 3 ? 4 + static_cast<uint64_t>(bytes::be32(body, 0)) : synchsafe(body, 0);
        if (extended > body.size()) {
            return result;
        }
        pos = static_cast<size_t>(extended);
    }
    while (body.size() >= pos + 10) {
        std::string_view id(body.data() + pos, 4);
        if (!isFrameId(id)) {
            break;
        }
        const uint64_t size = version == 4 ? v24FrameSize(body, pos) : bytes::be32(body, pos + 4);
        if (pos + 10 + size > body.size()) {
            break;
        }
        auto statusFlags = static_cast<uint8_t>(body[pos + 8]);
        auto formatFlags = static_cast<uint8_t>(body[pos + 9]);
        std::string_view frameBody(body.data() + pos + 10, static_cast<size_t>(size));
        pos += 10 + static_cast<size_t>(size);
        if (replaced.count(std::string(id)) != 0) {
            continue;
        }
        if (version == 3) {
            // Compressed, encrypted or grouped v2.3 frames cannot be carried without
            // re-encoding their bodies; the status bits move one place down in v2.4.
            if ((formatFlags & 0xE0) != 0) {
                continue;
            }
            statusFlags = static_cast<uint8_t>((statusFlags & 0xE0) >> 1);
            formatFlags = 0;
        }
        result.frames += frame(id, frameBody, statusFlags, formatFlags);
    }
    return result;
}

std::string ID3TagWriter::newFrames(const TagFields& fields) {
    std::string out;
    auto text = [&](const char* id, const std::optional<std::string>& value) {
        if (const std::string* written = writtenText(value)) {
            out += frame(id, textBody(*written));
        }
    };
    auto number = [&](const char* id, const std::optional<int64_t>& value) {
        if (value) {
            out += frame(id, textBody(decimalText(*value)));
        }
    };
    text("TIT2", fields.title);
    text("TPE1", fields.artist);
    text("TALB", fields.album);
    text("TPE2", fields.albumArtist);
    text("TCOM", fields.composer);
    text("TCON", fields.genre);
    number("TDRC", fields.year);
    number("TRCK", fields.trackNumber);
    number("TPOS", fields.discNumber);
    if (fields.replacesLyrics()) {
        std::string body("\x03"
                         "eng",
                         4);
        body.push_back('\0');
        body += *fields.lyrics;
        out += frame("USLT", body);
    }
    if (fields.replacesArtwork()) {
        ArtworkImage image = ArtworkImage::prepare(*fields.artwork);
        std::string body(1, '\x03');
        body += image.mimeType();
        body.push_back('\0');
        body.push_back('\x03');
        body.push_back('\0');
        body += image.bytes;
        out += frame("APIC", body);
    }
    return out;
}

RewritePlan ID3TagWriter::plan(const ByteSource& source, const TagFields& fields) {
    ExistingFrames old = existingFrames(source, replacedFrameIDs(fields));
    std::string frames = std::move(old.frames) + newFrames(fields);
    if (frames.size() >= kSynchsafeLimit) {
        throwMalformed("id3 tag too large");
    }
    std::string header("ID3\x04\x00\x00", 6);
    appendSynchsafe(header, static_cast<uint32_t>(frames.size()));
    RewritePlan plan;
    plan.append(std::move(header));
    plan.append(std::move(frames));
    plan.appendSource(old.audioStart, source.size() - old.audioStart);
    return plan;
}

void ID3TagWriter::write(const TagFields& fields, const std::filesystem::path& path) const {
    rewriteTagFile(path, ".mp3", fields, &ID3TagWriter::plan);
}

} // namespace vorrata

#include "media/ID3TagWriter.h"

#include "media/ArtworkImage.h"
#include "media/ByteOrder.h"
#include "media/TagText.h"
#include "media/TagWriteError.h"

#include "base/Log.h"

#include <algorithm>
#include <array>
#include <utility>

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

bool isV22FrameId(std::string_view id) {
    for (char c : id) {
        if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
            return false;
        }
    }
    return id.size() == 3;
}

// The v2.2 frames whose bodies are laid out as in v2.4, by their v2.4 ids. The dated-year
// frames map to their v2.3 ids, which every write replaces. Frames whose layout changed
// (EQU, RVA, LNK), that v2.4 dropped (TSI) or that hold encrypted data (CRM) are missing.
constexpr std::pair<std::string_view, std::string_view> kV22Ids[] = {
    {"BUF", "RBUF"}, {"CNT", "PCNT"}, {"COM", "COMM"}, {"CRA", "AENC"}, {"ETC", "ETCO"},
    {"GEO", "GEOB"}, {"IPL", "TIPL"}, {"MCI", "MCDI"}, {"MLL", "MLLT"}, {"POP", "POPM"},
    {"REV", "RVRB"}, {"SLT", "SYLT"}, {"STC", "SYTC"}, {"TAL", "TALB"}, {"TBP", "TBPM"},
    {"TCM", "TCOM"}, {"TCO", "TCON"}, {"TCP", "TCMP"}, {"TCR", "TCOP"}, {"TDA", "TDAT"},
    {"TDY", "TDLY"}, {"TEN", "TENC"}, {"TFT", "TFLT"}, {"TIM", "TIME"}, {"TKE", "TKEY"},
    {"TLA", "TLAN"}, {"TLE", "TLEN"}, {"TMT", "TMED"}, {"TOA", "TOPE"}, {"TOF", "TOFN"},
    {"TOL", "TOLY"}, {"TOR", "TDOR"}, {"TOT", "TOAL"}, {"TP1", "TPE1"}, {"TP2", "TPE2"},
    {"TP3", "TPE3"}, {"TP4", "TPE4"}, {"TPA", "TPOS"}, {"TPB", "TPUB"}, {"TRC", "TSRC"},
    {"TRD", "TRDA"}, {"TRK", "TRCK"}, {"TS2", "TSO2"}, {"TSA", "TSOA"}, {"TSC", "TSOC"},
    {"TSP", "TSOP"}, {"TSS", "TSSE"}, {"TST", "TSOT"}, {"TT1", "TIT1"}, {"TT2", "TIT2"},
    {"TT3", "TIT3"}, {"TXT", "TEXT"}, {"TXX", "TXXX"}, {"TYE", "TYER"}, {"UFI", "UFID"},
    {"ULT", "USLT"}, {"WAF", "WOAF"}, {"WAR", "WOAR"}, {"WAS", "WOAS"}, {"WCM", "WCOM"},
    {"WCP", "WCOP"}, {"WPB", "WPUB"}, {"WXX", "WXXX"},
};

std::optional<std::string_view> v24IdOf(std::string_view v22Id) {
    if (v22Id == "PIC") {
        return "APIC";
    }
    for (const auto& [old, id] : kV22Ids) {
        if (old == v22Id) {
            return id;
        }
    }
    return std::nullopt;
}

// A v2.2 picture names its image format in three letters where v2.4 has a MIME type.
std::optional<std::string> apicBody(std::string_view picBody) {
    if (picBody.size() < 5) {
        return std::nullopt;
    }
    std::string format(picBody.substr(1, 3));
    while (!format.empty() && (format.back() == '\0' || format.back() == ' ')) {
        format.pop_back();
    }
    format = asciiLower(format);
    const bool plain = !format.empty() && std::all_of(format.begin(), format.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    });
    std::string mime;
    if (format == "jpg" || format == "jpeg") {
        mime = "image/jpeg";
    } else if (format == "-->") {
        mime = format; // the picture is a link
    } else if (plain) {
        mime = "image/" + format;
    } else {
        // A zero or control byte would end or garble the MIME type and shift the body.
        mime = "application/octet-stream";
    }
    std::string body(picBody.substr(0, 1));
    body += mime;
    body.push_back('\0');
    body.append(picBody.substr(4));
    return body;
}

// The frames of a v2.2 tag's body in their v2.4 forms, skipping those in `replaced`.
void carryV22Frames(std::string_view body, const std::set<std::string>& replaced,
                    ID3TagWriter::ExistingFrames& result) {
    size_t pos = 0;
    while (body.size() >= pos + 6) {
        std::string_view id(body.data() + pos, 3);
        if (!isV22FrameId(id)) {
            break;
        }
        const auto b = [&](size_t i) {
            return static_cast<uint64_t>(static_cast<unsigned char>(body[pos + i]));
        };
        const uint64_t size = (b(3) << 16) | (b(4) << 8) | b(5);
        if (pos + 6 + size > body.size()) {
            break;
        }
        std::string_view frameBody(body.data() + pos + 6, static_cast<size_t>(size));
        pos += 6 + static_cast<size_t>(size);
        const auto newId = v24IdOf(id);
        if (newId && replaced.count(std::string(*newId)) != 0) {
            continue;
        }
        std::optional<std::string> newBody;
        if (newId == "APIC") {
            newBody = apicBody(frameBody);
        } else if (newId) {
            newBody = std::string(frameBody);
        }
        if (!newBody) {
            result.droppedFrames.emplace_back(id);
            continue;
        }
        result.frames += ID3TagWriter::frame(*newId, *newBody);
    }
}

void appendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// The first text of a text frame's body in UTF-8: Latin-1, UTF-16 with its byte-order mark or
// big-endian, or UTF-8, up to the first terminator. Broken UTF-16 becomes U+FFFD.
std::string frameText(std::string_view body) {
    if (body.empty()) {
        return {};
    }
    const auto encoding = static_cast<unsigned char>(body[0]);
    std::string_view text = body.substr(1);
    std::string out;
    if (encoding == 0 || encoding == 3) {
        text = text.substr(0, text.find('\0'));
        if (encoding == 3) {
            return std::string(text);
        }
        for (const char c : text) {
            appendUtf8(out, static_cast<unsigned char>(c));
        }
        return out;
    }
    bool bigEndian = true;
    if (encoding == 1 && text.size() >= 2) {
        bigEndian = !(text[0] == '\xFF' && text[1] == '\xFE');
        text.remove_prefix(2);
    }
    const auto unit = [&](size_t at) {
        const auto a = static_cast<unsigned char>(text[at]);
        const auto b = static_cast<unsigned char>(text[at + 1]);
        return static_cast<char32_t>(bigEndian ? (a << 8 | b) : (b << 8 | a));
    };
    for (size_t at = 0; at + 1 < text.size(); at += 2) {
        char32_t c = unit(at);
        if (c == 0) {
            break;
        }
        if (c >= 0xD800 && c <= 0xDBFF && at + 3 < text.size() && unit(at + 2) >= 0xDC00 &&
            unit(at + 2) <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(at + 2) - 0xDC00);
            at += 2;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        appendUtf8(out, c);
    }
    return out;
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
    if (version < 2 || version > 4 || tagSize <= 9) {
        return result;
    }
    // A v2.2 tag flagged as compressed has no defined compression: nothing in it is usable.
    if (version == 2 && (flags & 0x40) != 0) {
        return result;
    }

    std::string body = source.read(10, static_cast<size_t>(tagSize));
    if (version != 4 && (flags & 0x80) != 0) {
        body = resynchronise(body);
    }
    if (version == 2) {
        carryV22Frames(body, replaced, result);
        return result;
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
            // Its text, when its body is plain (no compression, encryption, grouping or
            // unsynchronisation of its own), may show it already holds what is written.
            const bool plain = version == 3 ? (formatFlags & 0xE0) == 0 : (formatFlags & 0x4F) == 0;
            if (plain && id.front() == 'T' && result.replaced.count(std::string(id)) == 0) {
                const auto status =
                    version == 3 ? static_cast<uint8_t>((statusFlags & 0xE0) >> 1) : statusFlags;
                result.replaced.emplace(std::string(id),
                                        ReplacedFrame{frameText(frameBody),
                                                      frame(id, frameBody, status,
                                                            version == 3 ? 0 : formatFlags)});
            }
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

std::string ID3TagWriter::newFrames(const TagFields& fields,
                                    const std::map<std::string, ReplacedFrame>& old) {
    // The frame of each replaced field, in ReplacedField's order.
    static constexpr std::array<const char*, 9> kIds{"TIT2", "TPE1", "TALB", "TPE2", "TCOM",
                                                     "TCON", "TDRC", "TRCK", "TPOS"};
    std::string out;
    for (const WrittenField& written : writtenFields(fields)) {
        const char* id = kIds[static_cast<size_t>(written.field)];
        const auto found = old.find(id);
        if (found == old.end()) {
            out += frame(id, textBody(written.text));
        } else if (readsAs(written, found->second.text)) {
            out += found->second.frame;
        } else {
            out += frame(id, textBody(replacingText(written, found->second.text)));
        }
    }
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
    return planWith(source, existingFrames(source, replacedFrameIDs(fields)), fields);
}

RewritePlan ID3TagWriter::planWith(const ByteSource& source, ExistingFrames old,
                                   const TagFields& fields) {
    std::string frames = std::move(old.frames) + newFrames(fields, old.replaced);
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
    std::vector<std::string> dropped;
    rewriteTagFile(path, ".mp3", fields, [&](const ByteSource& source, const TagFields& written) {
        ExistingFrames old = existingFrames(source, replacedFrameIDs(written));
        dropped = old.droppedFrames;
        return planWith(source, std::move(old), written);
    });
    for (const std::string& id : dropped) {
        log("ID3TagWriter",
            "dropped ID3v2.2 frame " + id + " of " + path.string() + ": it has no ID3v2.4 form");
    }
}

} // namespace vorrata

#include "media/FileTagItems.h"

#include "media/AudioFileMetadata.h"
#include "media/MP4Nesting.h"
#include "media/MetadataLookup.h"
#include "media/TagReadFile.h"
#include "media/TagRewrite.h"
#include "media/TagText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tiostream.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <system_error>

namespace vorrata {
namespace {

using namespace ItemIdentifier;

std::string utf8(const TagLib::String& text) {
    return text.to8Bit(true);
}

std::string bytes(const TagLib::ByteVector& data) {
    return std::string(data.data(), data.size());
}

void add(MetadataItems& items, MetadataItem item) {
    if (item.commonKey) {
        // A picture's bytes, which only the common list is asked for, are not held twice.
        std::optional<std::string> picture = std::move(item.dataValue);
        item.dataValue.reset();
        MetadataItem listed = item;
        item.dataValue = std::move(picture);
        items.common.push_back(std::move(item));
        items.all.push_back(std::move(listed));
        return;
    }
    items.all.push_back(std::move(item));
}

std::optional<std::string> id3CommonKey(const std::string& frameId) {
    if (frameId == "TIT2")
        return std::string(CommonKey::kTitle);
    if (frameId == "TPE1")
        return std::string(CommonKey::kArtist);
    if (frameId == "TALB")
        return std::string(CommonKey::kAlbumName);
    if (frameId == "TDRC")
        return std::string(CommonKey::kCreationDate);
    if (frameId == "APIC")
        return std::string(CommonKey::kArtwork);
    return std::nullopt;
}

void addId3Items(MetadataItems& items, TagLib::ID3v2::Tag* tag) {
    if (tag == nullptr) {
        return;
    }
    for (const TagLib::ID3v2::Frame* frame : tag->frameList()) {
        std::string frameId = bytes(frame->frameID());
        // A tagger's own frames (user texts, comments, identifiers, replay gain) can outnumber
        // the read ones; their texts are not made.
        if (!MetadataLookup::readsId3Frame(frameId)) {
            continue;
        }
        MetadataItem item;
        item.identifier = std::string(kId3Prefix) + frameId;
        item.key = frameId;
        item.commonKey = id3CommonKey(frameId);
        if (auto* picture = dynamic_cast<const TagLib::ID3v2::AttachedPictureFrame*>(frame)) {
            item.dataValue = bytes(picture->picture());
        } else if (auto* lyrics =
                       dynamic_cast<const TagLib::ID3v2::UnsynchronizedLyricsFrame*>(frame)) {
            item.stringValue = utf8(lyrics->text());
        } else if (auto* comment = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame)) {
            item.stringValue = utf8(comment->text());
        } else {
            item.stringValue = utf8(frame->toString());
        }
        add(items, std::move(item));
    }
}

std::optional<std::string> mp4CommonKey(const std::string& atom) {
    if (atom == "\xC2\xA9nam")
        return std::string(CommonKey::kTitle);
    if (atom == "\xC2\xA9"
                "ART")
        return std::string(CommonKey::kArtist);
    if (atom == "\xC2\xA9"
                "alb")
        return std::string(CommonKey::kAlbumName);
    if (atom == "\xC2\xA9"
                "day")
        return std::string(CommonKey::kCreationDate);
    if (atom == "covr")
        return std::string(CommonKey::kArtwork);
    return std::nullopt;
}

// trkn and disk are stored as two zero bytes, the number, the total and two zero bytes.
std::string numberPairBytes(int number, int total) {
    std::string data(8, '\0');
    data[2] = static_cast<char>((number >> 8) & 0xFF);
    data[3] = static_cast<char>(number & 0xFF);
    data[4] = static_cast<char>((total >> 8) & 0xFF);
    data[5] = static_cast<char>(total & 0xFF);
    return data;
}

void addMp4Items(MetadataItems& items, TagLib::MP4::Tag* tag) {
    if (tag == nullptr) {
        return;
    }
    for (const auto& [name, value] : tag->itemMap()) {
        std::string atom = utf8(name);
        MetadataItem item;
        item.identifier = std::string(kMp4Prefix) + atom;
        item.key = atom;
        item.commonKey = mp4CommonKey(atom);
        if (atom == "covr") {
            for (const auto& cover : value.toCoverArtList()) {
                MetadataItem picture = item;
                picture.dataValue = bytes(cover.data());
                add(items, std::move(picture));
            }
            continue;
        }
        if (atom == "trkn" || atom == "disk") {
            auto pair = value.toIntPair();
            item.dataValue = numberPairBytes(pair.first, pair.second);
        } else if (!value.toStringList().isEmpty()) {
            item.stringValue = utf8(value.toStringList().front());
        } else if (value.atomDataType() == TagLib::MP4::TypeInteger) {
            item.numberValue = value.toInt();
        }
        add(items, std::move(item));
    }
}

void addVorbisItems(MetadataItems& items, TagLib::Ogg::XiphComment* comment) {
    if (comment == nullptr) {
        return;
    }
    for (const auto& [name, values] : comment->fieldListMap()) {
        std::string key = utf8(name);
        if (!MetadataLookup::readsVorbisComment(key)) {
            continue;
        }
        for (const auto& value : values) {
            MetadataItem item;
            item.identifier = std::string(kVorbisPrefix) + key;
            item.key = key;
            item.stringValue = utf8(value);
            add(items, std::move(item));
        }
    }
}

void addFlacPictures(MetadataItems& items, TagLib::FLAC::File& file) {
    for (const TagLib::FLAC::Picture* picture : file.pictureList()) {
        MetadataItem item;
        item.identifier = std::string(kVorbisPicture);
        item.dataValue = bytes(picture->data());
        // Only in the full list: a FLAC picture is taken when no common artwork exists.
        item.commonKey = std::string(CommonKey::kArtwork);
        items.all.push_back(std::move(item));
    }
}

void addRiffInfoItems(MetadataItems& items, TagLib::RIFF::Info::Tag* tag) {
    if (tag == nullptr) {
        return;
    }
    static const std::pair<const char*, std::string_view> kCommon[] = {
        {"INAM", CommonKey::kTitle},
        {"IART", CommonKey::kArtist},
        {"IPRD", CommonKey::kAlbumName},
        {"ICRD", CommonKey::kCreationDate},
    };
    for (const auto& [chunk, value] : tag->fieldListMap()) {
        std::string name = bytes(chunk);
        MetadataItem item;
        item.identifier = std::string(kRiffPrefix) + name;
        item.key = name;
        item.stringValue = utf8(value);
        for (const auto& [infoName, common] : kCommon) {
            if (name == infoName) {
                item.commonKey = std::string(common);
            }
        }
        add(items, std::move(item));
    }
}

std::string lowerExtension(const std::filesystem::path& path) {
    return asciiLower(path.extension().string());
}

bool isMp4Extension(const std::string& extension) {
    return extension == ".m4a" || extension == ".mp4" || extension == ".m4b";
}

bool hasTagParser(const std::string& extension) {
    return extension == ".mp3" || isMp4Extension(extension) || extension == ".flac" ||
           extension == ".wav";
}

// The opening of a file as the tag parser is shown it: `bytes` in place of the file's first
// `replaced` bytes.
struct TagFront {
    std::string bytes;
    uint64_t replaced = 0;
};

bool isFrameIdByte(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// An ID3v2.3 or v2.4 tag at the start of an MP3 with the frames no rule reads left out. Each
// kept frame keeps its bytes, so the parser makes of it what it made before; at anything this
// walk is less sure of than the parser (a frame it might take differently, a tag-wide
// transformation), the rest of the tag is kept as it stands, and the parser meets it as before.
std::optional<TagFront> id3Front(const TagReadFile& file) {
    constexpr size_t kHeader = 10;
    if (file.size() < kHeader) {
        return std::nullopt;
    }
    const std::string_view head = file.view(0, kHeader);
    const auto byte = [](std::string_view bytes, size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(bytes[at]));
    };
    const unsigned version = byte(head, 3);
    const unsigned flags = byte(head, 5);
    // Unsynchronised or extended-header tags, footers and other versions go as they are.
    if (head.compare(0, 3, "ID3") != 0 || (version != 3 && version != 4) || (flags & 0xF0) != 0 ||
        ((byte(head, 6) | byte(head, 7) | byte(head, 8) | byte(head, 9)) & 0x80) != 0) {
        return std::nullopt;
    }
    const uint64_t bodySize =
        (byte(head, 6) << 21) | (byte(head, 7) << 14) | (byte(head, 8) << 7) | byte(head, 9);
    if (kHeader + bodySize > file.size()) {
        return std::nullopt;
    }
    const std::string_view tag = file.view(0, static_cast<size_t>(kHeader + bodySize));
    const std::string_view body = tag.substr(kHeader);
    auto sizeAt = [&](size_t at) -> uint64_t {
        if (version == 3) {
            return (static_cast<uint64_t>(byte(body, at)) << 24) | (byte(body, at + 1) << 16) |
                   (byte(body, at + 2) << 8) | byte(body, at + 3);
        }
        return (byte(body, at) << 21) | (byte(body, at + 1) << 14) | (byte(body, at + 2) << 7) |
               byte(body, at + 3);
    };
    auto plainFrameAt = [&](size_t at) -> std::optional<uint64_t> {
        if (at + kHeader > body.size() ||
            !std::all_of(body.begin() + at, body.begin() + at + 4, isFrameIdByte)) {
            return std::nullopt;
        }
        if (version == 4 &&
            ((byte(body, at + 4) | byte(body, at + 5) | byte(body, at + 6) | byte(body, at + 7)) &
             0x80) != 0) {
            return std::nullopt;
        }
        const uint64_t size = sizeAt(at + 4);
        const bool lengthIndicator = version == 4 && (byte(body, at + 9) & 0x01) != 0;
        if (size <= (lengthIndicator ? 4u : 0u) || size > body.size() - at - kHeader) {
            return std::nullopt;
        }
        return size;
    };
    std::string kept;
    bool dropped = false;
    size_t at = 0;
    while (at + kHeader <= body.size() && body[at] != '\0') {
        const auto size = plainFrameAt(at);
        // A v2.4 size the parser may read as a v2.3 one, when no frame follows it.
        const bool sizeInDoubt = size && version == 4 && *size > 127 &&
                                 !plainFrameAt(at + kHeader + static_cast<size_t>(*size));
        if (!size || sizeInDoubt) {
            kept.append(body.substr(at));
            at = body.size();
            break;
        }
        const size_t length = kHeader + static_cast<size_t>(*size);
        const std::string_view id = body.substr(at, 4);
        // The parser joins a v2.3 date and time into the recording time.
        if (MetadataLookup::readsId3Frame(id) || id == "TDAT" || id == "TIME" || id == "TRDA") {
            kept.append(body.substr(at, length));
        } else {
            dropped = true;
        }
        at += length;
    }
    if (!dropped) {
        return std::nullopt;
    }
    TagFront front;
    front.replaced = kHeader + bodySize;
    front.bytes.reserve(kHeader + kept.size());
    front.bytes.append(head.substr(0, 6));
    const auto keptSize = static_cast<uint32_t>(kept.size());
    for (int shift : {21, 14, 7, 0}) {
        front.bytes.push_back(static_cast<char>((keptSize >> shift) & 0x7F));
    }
    front.bytes += kept;
    return front;
}

uint32_t le32(std::string_view bytes, size_t at) {
    return static_cast<uint32_t>(static_cast<unsigned char>(bytes[at])) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 1])) << 8) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 2])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(bytes[at + 3])) << 24);
}

void appendLe32(std::string& out, uint32_t value) {
    for (int shift : {0, 8, 16, 24}) {
        out.push_back(static_cast<char>((value >> shift) & 0xFF));
    }
}

// Whether a Vorbis comment "NAME=value" is one to keep: one a rule reads, a picture, or any
// the parser might name otherwise than this plain reading does.
bool keepsVorbisComment(std::string_view entry) {
    const size_t sep = entry.find('=');
    if (sep == std::string_view::npos || sep == 0) {
        return false; // the parser passes over it
    }
    const std::string_view name = entry.substr(0, sep);
    const std::string lower = asciiLower(name);
    return MetadataLookup::readsVorbisComment(name) || lower == "metadata_block_picture" ||
           lower == "coverart";
}

// A FLAC file's metadata up to its first Vorbis comment block, that block holding only the
// comments kept. The blocks keep their order and every other block its bytes, so the parser
// finds the same blocks, and of the comments the same ones for every rule. Any block or comment
// that does not add up leaves the file as it is.
std::optional<TagFront> flacFront(const TagReadFile& file) {
    if (file.size() < 8 || file.view(0, 4) != "fLaC") {
        return std::nullopt;
    }
    uint64_t at = 4;
    for (int blocks = 0;; ++blocks) {
        if (blocks == 1024 || at + 4 > file.size()) {
            return std::nullopt;
        }
        const std::string_view header = file.view(at, 4);
        const unsigned type = static_cast<unsigned char>(header[0]) & 0x7F;
        const bool last = (static_cast<unsigned char>(header[0]) & 0x80) != 0;
        const uint64_t length =
            (static_cast<uint64_t>(static_cast<unsigned char>(header[1])) << 16) |
            (static_cast<unsigned>(static_cast<unsigned char>(header[2])) << 8) |
            static_cast<unsigned char>(header[3]);
        if (at + 4 + length > file.size()) {
            return std::nullopt;
        }
        if (type == 4) {
            break;
        }
        if (last) {
            return std::nullopt;
        }
        at += 4 + length;
    }
    const std::string_view header = file.view(at, 4);
    const size_t length = (static_cast<size_t>(static_cast<unsigned char>(header[1])) << 16) |
                          (static_cast<size_t>(static_cast<unsigned char>(header[2])) << 8) |
                          static_cast<unsigned char>(header[3]);
    const std::string_view opening = file.view(0, static_cast<size_t>(at + 4 + length));
    const std::string_view data = opening.substr(static_cast<size_t>(at + 4));
    if (data.size() < 8) {
        return std::nullopt;
    }
    const uint64_t vendorEnd = 4 + static_cast<uint64_t>(le32(data, 0));
    if (vendorEnd + 4 > data.size()) {
        return std::nullopt;
    }
    const uint32_t count = le32(data, static_cast<size_t>(vendorEnd));
    if (count > (data.size() - 8) / 4) {
        return std::nullopt;
    }
    std::string comments;
    uint32_t kept = 0;
    uint64_t pos = vendorEnd + 4;
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 4 > data.size()) {
            return std::nullopt;
        }
        const uint64_t entryLength = le32(data, static_cast<size_t>(pos));
        if (pos + 4 + entryLength > data.size()) {
            return std::nullopt;
        }
        const std::string_view entry =
            data.substr(static_cast<size_t>(pos + 4), static_cast<size_t>(entryLength));
        if (keepsVorbisComment(entry)) {
            comments.append(data.substr(static_cast<size_t>(pos), 4 + entry.size()));
            ++kept;
        }
        pos += 4 + entryLength;
    }
    if (kept == count) {
        return std::nullopt;
    }
    TagFront front;
    front.replaced = at + 4 + length;
    const size_t newLength = static_cast<size_t>(vendorEnd) + 4 + comments.size();
    front.bytes.reserve(static_cast<size_t>(at) + 4 + newLength);
    front.bytes.append(opening.substr(0, static_cast<size_t>(at) + 1)); // to the block's type
    front.bytes.push_back(static_cast<char>((newLength >> 16) & 0xFF));
    front.bytes.push_back(static_cast<char>((newLength >> 8) & 0xFF));
    front.bytes.push_back(static_cast<char>(newLength & 0xFF));
    front.bytes.append(data.substr(0, static_cast<size_t>(vendorEnd)));
    appendLe32(front.bytes, kept);
    front.bytes += comments;
    return front;
}

// TagLib reads a file in many small reads, each after a seek of its own; they are served from
// the bytes the file read once, in its head or the window last fetched, or from a front put in
// place of the file's opening.
// Read-only, so that reading never looks like a change to file watchers and sync tools.
class TagReadStream final : public TagLib::IOStream {
public:
    TagReadStream(const TagReadFile& file, std::optional<TagFront> front)
        : mFile(file), mName(file.path().string()), mFront(std::move(front)),
          mLength(static_cast<long>(file.size() - (mFront ? mFront->replaced : 0) +
                                    (mFront ? mFront->bytes.size() : 0))) {}

    TagLib::FileName name() const override { return mName.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        if (mPosition >= mLength || length == 0) {
            return {};
        }
        auto at = static_cast<uint64_t>(mPosition);
        auto count =
            static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(mLength) - at));
        TagLib::ByteVector block;
        if (mFront && at < mFront->bytes.size()) {
            const size_t inFront = std::min(count, mFront->bytes.size() - static_cast<size_t>(at));
            block = TagLib::ByteVector(mFront->bytes.data() + at, static_cast<unsigned>(inFront));
            at += inFront;
            count -= inFront;
        }
        if (count > 0) {
            const uint64_t fileAt = mFront ? at - mFront->bytes.size() + mFront->replaced : at;
            const std::string_view bytes = mFile.view(fileAt, count);
            if (block.isEmpty()) {
                block = TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
            } else {
                block.append(
                    TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size())));
            }
        }
        mPosition += static_cast<long>(block.size());
        return block;
    }
    void writeBlock(const TagLib::ByteVector&) override {}
    void insert(const TagLib::ByteVector&, unsigned long, unsigned long) override {}
    void removeBlock(unsigned long, unsigned long) override {}
    bool readOnly() const override { return true; }
    bool isOpen() const override { return true; }
    void seek(long offset, Position from) override {
        const long base = from == Beginning ? 0 : from == Current ? mPosition : mLength;
        // As a file's own seek: before the start is refused, past the end is allowed.
        if (base + offset >= 0) {
            mPosition = base + offset;
        }
    }
    long tell() const override { return mPosition; }
    long length() override { return mLength; }
    void truncate(long) override {}

private:
    const TagReadFile& mFile;
    std::string mName;
    std::optional<TagFront> mFront;
    long mLength;
    long mPosition = 0;
};

[[noreturn]] void throwUnreadable(const std::filesystem::path& path) {
    throw AudioMetadataError("cannot parse the tags of " + path.string());
}

MetadataItems tagItems(TagLib::IOStream& stream, const std::string& extension, bool isMp4,
                       const std::filesystem::path& path) {
    MetadataItems items;
    if (extension == ".mp3") {
        TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) {
            throwUnreadable(path);
        }
        addId3Items(items, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
    } else if (isMp4) {
        TagLib::MP4::File file(&stream, false);
        if (!file.isValid()) {
            throwUnreadable(path);
        }
        addMp4Items(items, file.hasMP4Tag() ? file.tag() : nullptr);
    } else if (extension == ".flac") {
        TagLib::FLAC::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
        if (!file.isValid()) {
            throwUnreadable(path);
        }
        addVorbisItems(items, file.hasXiphComment() ? file.xiphComment() : nullptr);
        addFlacPictures(items, file);
    } else {
        TagLib::RIFF::WAV::File file(&stream, false);
        if (!file.isValid()) {
            throwUnreadable(path);
        }
        addId3Items(items, file.hasID3v2Tag() ? file.ID3v2Tag() : nullptr);
        addRiffInfoItems(items, file.hasInfoTag() ? file.InfoTag() : nullptr);
    }
    return items;
}

} // namespace

std::optional<MetadataItems> readFileTagItems(const TagReadFile& file) {
    const std::filesystem::path& path = file.path();
    const std::string extension = lowerExtension(path);
    const bool isMp4 = isMp4Extension(extension);
    if (!hasTagParser(extension)) {
        return std::nullopt;
    }
    try {
        // The tag library's MP4 parser recurses once per level of nesting.
        if (isMp4 && MP4Nesting::exceedsLimit(file)) {
            throw AudioMetadataError("atoms nested too deep in " + path.string());
        }
        // A tagger's own frames and comments can be most of the tag; the parser is shown the tag
        // without those no rule reads.
        std::optional<TagFront> front;
        if (extension == ".mp3") {
            front = id3Front(file);
        } else if (extension == ".flac") {
            front = flacFront(file);
        }
        TagReadStream stream(file, std::move(front));
        return tagItems(stream, extension, isMp4, path);
    } catch (const std::system_error& error) {
        throw AudioMetadataError(error.what());
    } catch (const std::out_of_range& error) {
        throw AudioMetadataError(error.what());
    }
}

MetadataItems containerTagItems(const std::vector<std::pair<std::string, std::string>>& tags) {
    // The generic keys a container reader uses for ID3-style tags, mapped back to the frames
    // they come from so that the tag rules treat them alike.
    static const std::pair<std::string_view, std::string_view> kIdentifiers[] = {
        {"album_artist", kId3Band}, {"genre", kId3ContentType}, {"composer", kId3Composer},
        {"track", kId3TrackNumber}, {"disc", kId3PartOfASet},   {"date", kId3RecordingTime},
    };
    static const std::pair<std::string_view, std::string_view> kCommon[] = {
        {"title", CommonKey::kTitle},
        {"artist", CommonKey::kArtist},
        {"album", CommonKey::kAlbumName},
    };
    MetadataItems items;
    for (const auto& [rawKey, value] : tags) {
        std::string key = asciiLower(rawKey);
        MetadataItem item;
        item.identifier = std::string(kContainerPrefix) + key;
        item.key = key;
        item.stringValue = value;
        for (const auto& [name, identifier] : kIdentifiers) {
            if (key == name) {
                item.identifier = std::string(identifier);
            }
        }
        if (key.rfind("lyrics", 0) == 0) {
            item.identifier = std::string(kId3UnsynchronizedLyric);
        }
        for (const auto& [name, common] : kCommon) {
            if (key == name) {
                item.commonKey = std::string(common);
            }
        }
        add(items, std::move(item));
    }
    return items;
}

} // namespace vorrata

#include "media/FileTagItems.h"

#include "media/AudioFileMetadata.h"
#include "media/MP4Nesting.h"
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
        items.common.push_back(item);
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

// TagLib reads a file in many small reads, each after a seek of its own; they are served from
// the bytes the file read once, in its head or the window last fetched.
// Read-only, so that reading never looks like a change to file watchers and sync tools.
class TagReadStream final : public TagLib::IOStream {
public:
    explicit TagReadStream(const TagReadFile& file)
        : mFile(file), mName(file.path().string()), mLength(static_cast<long>(file.size())) {}

    TagLib::FileName name() const override { return mName.c_str(); }
    TagLib::ByteVector readBlock(unsigned long length) override {
        if (mPosition >= mLength || length == 0) {
            return {};
        }
        const auto at = static_cast<uint64_t>(mPosition);
        const auto count =
            static_cast<size_t>(std::min<uint64_t>(length, static_cast<uint64_t>(mLength) - at));
        const std::string_view bytes = mFile.view(at, count);
        TagLib::ByteVector block(bytes.data(), static_cast<unsigned int>(bytes.size()));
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
        TagReadStream stream(file);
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

/*
 * Turns the tag items parsed from a file into one metadata record, and derives a bit rate from
 * size and length when none is stated. Two linear searches, by common key and by identifier, give
 * the first match in file order, and the field rules are built on them. A text or number field is
 * looked for in the common list or under MP4 and ID3 identifiers first, with a Vorbis comment as
 * the fallback. Artwork is chosen apart from the other fields so that its bytes can be either
 * copied or moved. No state is kept between calls, but clipping is a separate step that building
 * the record does not perform.
 */
#include "media/MetadataLookup.h"

#include "base/UnicodeText.h"
#include "media/TagText.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace vorrata {
namespace {

using namespace ItemIdentifier;

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr cuts its length to what is there, so a text shorter than the prefix compares unequal
    // instead of throwing.
    return text.substr(0, prefix.size()) == prefix;
}

// The result points into `list`, so it is good only while that vector lives and is not changed.
// Later items with the same key are not looked at, even when the first turns out to have no usable
// value.
const MetadataItem* firstWithCommonKey(const std::vector<MetadataItem>& list,
                                       std::string_view key) {
    for (const auto& item : list) {
        if (item.commonKey && *item.commonKey == key) {
            return &item;
        }
    }
    return nullptr;
}

const MetadataItem* firstWithIdentifier(const std::vector<MetadataItem>& list,
                                        std::string_view identifier) {
    for (const auto& item : list) {
        // The comparison is exact, including case; only Vorbis names are matched without regard to
        // case.
        if (item.identifier && *item.identifier == identifier) {
            return &item;
        }
    }
    return nullptr;
}

// Folds missing, empty and all-trimmed-away text into one absent value, so callers can test for
// presence alone before they fall back.
std::optional<std::string> nonBlank(const std::optional<std::string>& text) {
    if (!text) {
        return std::nullopt;
    }
    auto trimmed = trimTagText(*text);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return trimmed;
}

// A true result also guarantees that the identifier is present. hasVorbisName dereferences it
// without a check when the key is missing, so this test has to come first.
bool isVorbisItem(const MetadataItem& item) {
    return item.identifier && (startsWith(*item.identifier, kVorbisPrefix) ||
                               startsWith(*item.identifier, kVorbisShortPrefix));
}

// Whether ASCII `text`, its letters upper-cased, is `upper`.
bool equalsInUpperCase(std::string_view text, std::string_view upper) {
    // The sizes must be compared first: std::equal reads as many characters from `upper` as `text`
    // has.
    return text.size() == upper.size() &&
           std::equal(text.begin(), text.end(), upper.begin(), [](char c, char u) {
               return (c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c) == u;
           });
}

// Whether the item's Vorbis comment name, upper-cased, is `name` (upper-case ASCII).
bool hasVorbisName(const MetadataItem& item, std::string_view name) {
    std::string_view own;
    if (item.key) {
        own = *item.key;
    } else {
        own = *item.identifier;
        // Trailing slashes go first, or the part after the last slash would be empty:
        // "vorb/TITLE/" becomes "vorb/TITLE" and then "TITLE".
        while (!own.empty() && own.back() == '/') {
            own.remove_suffix(1);
        }
        const auto slash = own.rfind('/');
        own = slash == std::string_view::npos ? own : own.substr(slash + 1);
    }
    // Every item is asked about for every field: plain ASCII names are compared as they are.
    // Others take the full Unicode upper case, under which some letters become ASCII ones.
    if (isAscii(own)) {
        return equalsInUpperCase(own, name);
    }
    return toUpperCase(own) == name;
}

} // namespace

std::optional<int64_t> roundedToInteger(double value) noexcept {
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) {
        return std::nullopt;
    }
    // Halves go away from zero: 2.5 gives 3 and -2.5 gives -3. Doubles near the 64-bit limits have
    // no fraction, so rounding cannot carry a value past the check above.
    return static_cast<int64_t>(std::llround(value));
}

namespace MetadataLookup {

std::optional<std::string> commonText(const MetadataItems& items, std::string_view key) {
    const MetadataItem* item = firstWithCommonKey(items.common, key);
    return item ? nonBlank(item->stringValue) : std::nullopt;
}

std::optional<std::string> identifierText(const MetadataItems& items,
                                          std::initializer_list<std::string_view> identifiers) {
    for (auto identifier : identifiers) {
        if (const MetadataItem* item = firstWithIdentifier(items.all, identifier)) {
            // A blank value moves on to the next identifier, not to a second item with the same
            // one.
            if (auto text = nonBlank(item->stringValue)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> vorbisText(const MetadataItems& items, std::string_view name) {
    for (const auto& item : items.all) {
        if (isVorbisItem(item) && hasVorbisName(item, name)) {
            // Unlike identifierText, a blank comment does not end the search for its name: a later
            // comment of the same name may still supply the text.
            if (auto text = nonBlank(item.stringValue)) {
                return text;
            }
        }
    }
    return std::nullopt;
}

std::optional<int64_t> identifierNumber(const MetadataItems& items,
                                        std::initializer_list<std::string_view> identifiers) {
    for (auto identifier : identifiers) {
        const MetadataItem* item = firstWithIdentifier(items.all, identifier);
        if (item == nullptr) {
            continue;
        }
        // A stored number wins over text and bytes even when it is 0, and then no further
        // identifier is tried.
        if (item->numberValue) {
            return item->numberValue;
        }
        if (item->stringValue) {
            if (auto number = leadingNumber(*item->stringValue)) {
                return number;
            }
        }
        // The number is the big-endian pair in bytes 2 and 3: 00 00 00 03 00 0C gives 3. The casts
        // keep bytes from 0x80 up from being sign-extended where char is signed. A result of 0
        // counts as no number, so the next identifier gets its turn.
        if (item->dataValue && item->dataValue->size() >= 4) {
            const auto& data = *item->dataValue;
            int64_t number =
                (static_cast<unsigned char>(data[2]) << 8) | static_cast<unsigned char>(data[3]);
            if (number != 0) {
                return number;
            }
        }
    }
    return std::nullopt;
}

std::optional<int64_t> vorbisNumber(const MetadataItems& items, std::string_view name) {
    auto text = vorbisText(items, name);
    // Only the first non-blank comment is parsed; if it has no leading number, a later one of the
    // same name is not tried.
    return text ? leadingNumber(*text) : std::nullopt;
}

// A date that yields no year does not stop the search: each source is tried until one parses, with
// the Vorbis DATE last.
std::optional<int64_t> year(const MetadataItems& items) {
    for (auto identifier : {kMp4ReleaseDate, kId3Year, kId3RecordingTime}) {
        const MetadataItem* item = firstWithIdentifier(items.all, identifier);
        if (item && item->stringValue) {
            if (auto number = yearPrefix(*item->stringValue)) {
                return number;
            }
        }
    }
    if (auto text = commonText(items, CommonKey::kCreationDate)) {
        if (auto number = yearPrefix(*text)) {
            return number;
        }
    }
    if (auto text = vorbisText(items, "DATE")) {
        return yearPrefix(*text);
    }
    return std::nullopt;
}

namespace {

// The item whose bytes are the artwork; null when none is.
const MetadataItem* artworkItem(const MetadataItems& items) {
    if (const MetadataItem* item = firstWithCommonKey(items.common, CommonKey::kArtwork)) {
        // Presence decides here, not length: a common artwork item with empty bytes ends the
        // search, while one without bytes lets the Vorbis pictures below be tried.
        if (item->dataValue) {
            return item;
        }
    }
    for (const auto& item : items.all) {
        // Here empty bytes are passed over, so a later picture can still be found.
        if (item.commonKey && *item.commonKey == CommonKey::kArtwork && isVorbisItem(item) &&
            item.dataValue && !item.dataValue->empty()) {
            return &item;
        }
    }
    return nullptr;
}

} // namespace

std::optional<std::string> artwork(const MetadataItems& items) {
    const MetadataItem* item = artworkItem(items);
    return item != nullptr ? item->dataValue : std::nullopt;
}

namespace {

// The frames and comments tagFields reads, by the lists above and below; kept beside them.
constexpr std::string_view kReadId3Frames[] = {"TIT2", "TPE1", "TALB", "TDRC", "APIC", "TPE2",
                                               "TCON", "TCOM", "TRCK", "TPOS", "TYER", "USLT"};
// Entries must be upper-case ASCII, since equalsInUpperCase folds only the other side. A Vorbis
// name newly looked up by the field rules belongs here too, or a reader that filters by
// readsVorbisComment would drop its items.
constexpr std::string_view kReadVorbisComments[] = {
    "TITLE",    "ARTIST",      "ALBUM",      "ALBUMARTIST", "GENRE",
    "COMPOSER", "TRACKNUMBER", "DISCNUMBER", "DATE",        "LYRICS"};

} // namespace

bool readsId3Frame(std::string_view frameId) {
    return std::find(std::begin(kReadId3Frames), std::end(kReadId3Frames), frameId) !=
           std::end(kReadId3Frames);
}

// Answering true too often costs only an item kept for nothing, as vorbisText compares the full
// name again; a wrong false would lose a field.
bool readsVorbisComment(std::string_view name) {
    // A name beyond ASCII may still upper-case to one of them.
    return !isAscii(name) ||
           std::any_of(std::begin(kReadVorbisComments), std::end(kReadVorbisComments),
                       [&](std::string_view read) { return equalsInUpperCase(name, read); });
}

void clipTextFields(AudioFileMetadata& metadata) noexcept {
    // The list holds pointers so that the record's own strings are shortened in place; a new text
    // field stays unbounded until it is added here.
    for (std::optional<std::string>* field :
         {&metadata.title, &metadata.artist, &metadata.album, &metadata.albumArtist,
          &metadata.genre, &metadata.composer}) {
        if (*field) {
            clipToCharacters(**field, kMaxTagCharacters);
        }
    }
    if (metadata.lyrics) {
        clipToCharacters(*metadata.lyrics, kMaxLyricsCharacters);
    }
}

namespace {

AudioFileMetadata fieldsBesidesArtwork(const MetadataItems& items) {
    auto textOf = [&](std::string_view key, std::string_view vorbis) {
        auto text = commonText(items, key);
        return text ? text : vorbisText(items, vorbis);
    };
    auto listed = [&](std::initializer_list<std::string_view> identifiers,
                      std::string_view vorbis) {
        auto text = identifierText(items, identifiers);
        return text ? text : vorbisText(items, vorbis);
    };
    // A 0 from a stored number is still a present value, so it keeps the Vorbis comment from being
    // consulted.
    auto number = [&](std::initializer_list<std::string_view> identifiers,
                      std::string_view vorbis) {
        auto value = identifierNumber(items, identifiers);
        return value ? value : vorbisNumber(items, vorbis);
    };

    AudioFileMetadata metadata;
    metadata.title = textOf(CommonKey::kTitle, "TITLE");
    metadata.artist = textOf(CommonKey::kArtist, "ARTIST");
    metadata.album = textOf(CommonKey::kAlbumName, "ALBUM");
    metadata.albumArtist = listed({kMp4AlbumArtist, kId3Band}, "ALBUMARTIST");
    metadata.genre = listed({kMp4UserGenre, kId3ContentType}, "GENRE");
    metadata.composer = listed({kMp4Composer, kId3Composer}, "COMPOSER");
    metadata.trackNumber = number({kMp4TrackNumber, kId3TrackNumber}, "TRACKNUMBER");
    metadata.discNumber = number({kMp4DiscNumber, kId3PartOfASet}, "DISCNUMBER");
    metadata.year = year(items);
    // ID3 comes before MP4 here, the reverse of the other identifier lists.
    metadata.lyrics = listed({kId3UnsynchronizedLyric, kMp4Lyrics}, "LYRICS");
    return metadata;
}

} // namespace

AudioFileMetadata tagFields(const MetadataItems& items) {
    AudioFileMetadata metadata = fieldsBesidesArtwork(items);
    metadata.artwork = artwork(items);
    return metadata;
}

AudioFileMetadata tagFields(MetadataItems&& items) {
    AudioFileMetadata metadata = fieldsBesidesArtwork(items);
    // The items are the caller's to give up: the picture, often the largest thing in the
    // file, is handed on rather than copied.
    if (const MetadataItem* item = artworkItem(items)) {
        // The const comes only from artworkItem's signature; `items` itself is a mutable rvalue,
        // so the cast is valid. The move runs after the other fields are read and leaves the
        // optional engaged with unspecified contents, so `items` should not be searched for
        // artwork again.
        metadata.artwork = std::move(const_cast<MetadataItem*>(item)->dataValue);
    }
    return metadata;
}

} // namespace MetadataLookup

namespace AudioBitrate {

std::optional<int64_t> resolve(std::optional<int64_t> estimated, std::optional<int64_t> fileSize,
                               std::optional<int64_t> durationMs) noexcept {
    if (estimated && *estimated > 0) {
        return estimated;
    }
    return fromFileSize(fileSize, durationMs);
}

std::optional<int64_t> fromFileSize(std::optional<int64_t> fileSize,
                                    std::optional<int64_t> durationMs) noexcept {
    // The checks for 0 also keep the division below from having a zero divisor.
    if (!fileSize || !durationMs || *fileSize <= 0 || *durationMs <= 0) {
        return std::nullopt;
    }
    // 4,000,000 bytes over 200,000 ms is 32,000,000 bits in 200 s, or 160,000 bits per second.
    // Working in double keeps the multiplication by 8 from overflowing an integer for huge sizes.
    return roundedToInteger(static_cast<double>(*fileSize) * 8.0 /
                            (static_cast<double>(*durationMs) / 1000.0));
}

} // namespace AudioBitrate

} // namespace vorrata

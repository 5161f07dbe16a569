/*
 * Decides, field by field, what a tag write puts into a file and whether the entry already there
 * can stay. writtenFields turns a TagFields into a list of values to write; readsAs then compares
 * one of them with the stored entry, and where they differ replacingText gives the new text, using
 * numberTotal to carry over a stored total. Nothing is kept between calls.
 */
#include "media/TagFields.h"

#include "media/TagText.h"

#include <new>

namespace vorrata {

std::vector<WrittenField> writtenFields(const TagFields& fields) {
    std::vector<WrittenField> written;
    auto text = [&](ReplacedField field, const std::optional<std::string>& value) {
        if (const std::string* present = writtenText(value)) {
            written.push_back({field, *present, 0});
        }
    };
    // A number counts as present even when it is 0, while an empty text is dropped like an absent
    // one.
    auto number = [&](ReplacedField field, const std::optional<int64_t>& value) {
        if (value) {
            written.push_back({field, decimalText(*value), *value});
        }
    };
    text(ReplacedField::Title, fields.title);
    text(ReplacedField::Artist, fields.artist);
    text(ReplacedField::Album, fields.album);
    text(ReplacedField::AlbumArtist, fields.albumArtist);
    text(ReplacedField::Composer, fields.composer);
    text(ReplacedField::Genre, fields.genre);
    number(ReplacedField::Year, fields.year);
    number(ReplacedField::TrackNumber, fields.trackNumber);
    number(ReplacedField::DiscNumber, fields.discNumber);
    return written;
}

namespace {

bool isNumberPair(ReplacedField field) {
    return field == ReplacedField::TrackNumber || field == ReplacedField::DiscNumber;
}

} // namespace

bool readsAs(const WrittenField& written, std::string_view stored) {
    try {
        switch (written.field) {
        case ReplacedField::Year:
            return yearPrefix(stored) == written.number;
        case ReplacedField::TrackNumber:
        case ReplacedField::DiscNumber:
            return leadingNumber(stored) == written.number;
        default:
            // White space is trimmed from the stored side alone; the new text is compared as
            // given.
            return trimTagText(stored) == written.text;
        }
    } catch (const std::bad_alloc&) {
        return false; // written anew, as it always was
    }
}

std::optional<int64_t> numberTotal(std::string_view stored) noexcept {
    const size_t slash = stored.find('/');
    if (slash == std::string_view::npos) {
        return std::nullopt;
    }
    // Everything after the first slash is parsed: "3/10" hands over "10". A total must be above 0,
    // so "3/0" has none.
    const auto total = parseDecimalInteger(stored.substr(slash + 1));
    return total && *total > 0 ? total : std::nullopt;
}

std::string replacingText(const WrittenField& written, std::optional<std::string_view> stored) {
    if (isNumberPair(written.field) && stored) {
        // Track 4 over a stored "3/0" becomes plain "4".
        if (const auto total = numberTotal(*stored)) {
            return written.text + "/" + decimalText(*total);
        }
    }
    return written.text;
}

} // namespace vorrata

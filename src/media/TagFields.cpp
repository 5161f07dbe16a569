#include "media/TagFields.h"

#include "media/TagText.h"

namespace vorrata {

std::vector<WrittenField> writtenFields(const TagFields& fields) {
    std::vector<WrittenField> written;
    auto text = [&](ReplacedField field, const std::optional<std::string>& value) {
        if (const std::string* present = writtenText(value)) {
            written.push_back({field, *present, 0});
        }
    };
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

} // namespace vorrata

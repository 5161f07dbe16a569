/*
 * Holds the rules between tracks, form text and stored changes. seededBulkForm turns tracks into
 * starting text, bulkHints judges the number fields, and bulkChanges turns the form into the edit
 * to write. All are free functions without shared state, and number text is trimmed of spaces and
 * tabs wherever it is read.
 */
#include "ui/editing/EditingRules.h"

#include "base/UnicodeText.h"
#include "media/TagText.h"

#include <set>

namespace vorrata {

std::optional<int64_t> intOrNil(std::string_view text) noexcept {
    return parseDecimalInteger(trimSpacesAndTabs(text));
}

std::optional<int64_t> intOrNil(const QString& text) {
    // Kept in a named variable because the view below points into it.
    const QByteArray utf8 = text.toUtf8();
    return intOrNil(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
}

// Tells blank from wrong, which intOrNil does not: "  " and " 1999 " are taken, "19x" is not.
bool takesNumberText(const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    const std::string_view trimmed =
        trimSpacesAndTabs(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    return trimmed.empty() || parseDecimalInteger(trimmed).has_value();
}

QString numberHint(const QString& text, const QString& what) {
    return takesNumberText(text) ? QString()
                                 : QStringLiteral("Type a %1, or leave it empty").arg(what);
}

QString numberText(const std::optional<int64_t>& number) {
    // Tests whether a number is present, not its value, so 0 becomes "0" and only a missing number
    // becomes empty text.
    return number ? QString::number(static_cast<qlonglong>(*number)) : QString();
}

QString bulkCountText(size_t count) {
    // 1 gives "Editing 1 track"; 0 and 3 give "Editing 0 tracks" and "Editing 3 tracks".
    return QStringLiteral("Editing %1 track%2")
        .arg(static_cast<qulonglong>(count))
        .arg(count == 1 ? QString() : QStringLiteral("s"));
}

namespace {

// Gives the text that all tracks share, else empty, and stops at the second distinct one. Years
// 1999 and 1999 give "1999"; 1999 and 2001 give empty text, as does 1999 beside a track without a
// year. No tracks also give empty text.
template <class Text> QString common(const std::vector<Track>& tracks, Text text) {
    std::set<QString> seen;
    for (const Track& track : tracks) {
        seen.insert(text(track));
        if (seen.size() > 1) {
            return {};
        }
    }
    return seen.size() == 1 ? *seen.begin() : QString();
}

size_t at(BulkField field) {
    return static_cast<size_t>(field);
}

} // namespace

BulkForm seededBulkForm(const std::vector<Track>& tracks) {
    BulkForm form;
    form.value[at(BulkField::Artist)] =
        common(tracks, [](const Track& t) { return QString::fromStdString(t.artistName); });
    // A missing album artist counts as empty text, so it agrees with one stored as empty.
    form.value[at(BulkField::AlbumArtist)] = common(
        tracks, [](const Track& t) { return QString::fromStdString(t.albumArtist.value_or("")); });
    form.value[at(BulkField::Album)] =
        common(tracks, [](const Track& t) { return QString::fromStdString(t.albumName); });
    form.value[at(BulkField::Year)] =
        common(tracks, [](const Track& t) { return numberText(t.year); });
    form.value[at(BulkField::Disc)] =
        common(tracks, [](const Track& t) { return numberText(t.discNumber); });
    return form;
}

std::array<QString, kBulkFieldCount> bulkHints(const BulkForm& form) {
    std::array<QString, kBulkFieldCount> hints;
    const auto check = [&](BulkField field, const QString& what) {
        // An unchecked field is not written, so its text is not judged and its hint stays empty.
        if (form.apply[at(field)]) {
            hints[at(field)] = numberHint(form.value[at(field)], what);
        }
    };
    check(BulkField::Year, QStringLiteral("year"));
    check(BulkField::Disc, QStringLiteral("disc number"));
    return hints;
}

// Unchecked fields become unchanged, which differs from setting an empty value: a checked Album
// with no text writes the empty string, an unchecked one leaves each song's album alone.
BulkMetadataChanges bulkChanges(const BulkForm& form) {
    const auto text = [&](BulkField field) {
        return form.apply[at(field)]
                   ? FieldChange<std::string>::set(form.value[at(field)].toStdString())
                   : FieldChange<std::string>::unchanged();
    };
    const auto number = [&](BulkField field) {
        // Text that does not parse would be set as no number, so callers must check bulkHints
        // first, as the bulk sheet does through canSave.
        return form.apply[at(field)]
                   ? FieldChange<std::optional<int64_t>>::set(intOrNil(form.value[at(field)]))
                   : FieldChange<std::optional<int64_t>>::unchanged();
    };
    BulkMetadataChanges changes;
    changes.artist = text(BulkField::Artist);
    changes.albumArtist = text(BulkField::AlbumArtist);
    changes.album = text(BulkField::Album);
    changes.genre = text(BulkField::Genre);
    changes.composer = text(BulkField::Composer);
    changes.year = number(BulkField::Year);
    changes.discNumber = number(BulkField::Disc);
    return changes;
}

} // namespace vorrata

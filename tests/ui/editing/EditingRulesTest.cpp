/*
 * Checks the rules that carry values between tracks, the texts of an edit form and the changes to
 * store. Several tracks are folded into one form holding a text and a tick per field, and turning
 * the form into changes reads only the ticked fields. Number fields pass through the same parsing
 * rules that the first test pins down.
 */
#include "ui/editing/EditingRules.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vorrata {
namespace {

// An empty result covers blank, malformed and out-of-range text alike, so a caller cannot tell
// these apart. Zero and negative numbers are real values: "0" gives 0, not nothing.
TEST(IntOrNil, ReadsTrimmedDecimalsAndGivesNothingForTheRest) {
    const struct {
        const char* text;
        std::optional<int64_t> number;
    } rows[] = {
        {" 1999 ", 1999},
        {"\t+1999\t", 1999},
        {"\u30001999\u3000", 1999}, // ideographic spaces are space separators
        {"\u00A07\u00A0", 7},
        {"007", 7},
        {"0", 0},
        {"-5", -5},
        {"-1", -1},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
        {"99999999999999999999", std::nullopt},
        {"19a9", std::nullopt},
        {"2004a", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"19 99", std::nullopt},
        {"3/12", std::nullopt},
        {"1.5", std::nullopt},
        {"+-1", std::nullopt},
        {"+", std::nullopt},
        {"\uFF11\uFF19\uFF19\uFF19", std::nullopt}, // full-width digits are not ASCII
        {"1999\n", std::nullopt},                   // line breaks are not trimmed
        {"\n1999", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        // Both overloads must agree, so each row runs once as UTF-8 bytes and once as a QString.
        // In the first form an ideographic space is three bytes that must be recognised together.
        EXPECT_EQ(intOrNil(std::string_view(row.text)), row.number);
        EXPECT_EQ(intOrNil(QString::fromUtf8(row.text)), row.number);
    }
}

TEST(EditingTexts, NumbersAndTrackCounts) {
    EXPECT_EQ(numberText(std::nullopt), "");
    EXPECT_EQ(numberText(int64_t{-5}), "-5");
    EXPECT_EQ(numberText(int64_t{12345678}), "12345678") << "no grouping";
    EXPECT_EQ(bulkCountText(0), "Editing 0 tracks");
    EXPECT_EQ(bulkCountText(1), "Editing 1 track");
    EXPECT_EQ(bulkCountText(2), "Editing 2 tracks");
    EXPECT_EQ(bulkCountText(1000), "Editing 1000 tracks");
}

// Fields without a parameter, such as genre and composer, keep their value-initialised defaults,
// which the seeding test expects to see as empty texts.
Track track(const std::string& artist, const std::string& album,
            std::optional<std::string> albumArtist, std::optional<int64_t> year,
            std::optional<int64_t> disc) {
    Track t{};
    t.artistName = artist;
    t.albumName = album;
    t.albumArtist = std::move(albumArtist);
    t.year = year;
    t.discNumber = disc;
    return t;
}

TEST(BulkForm, SeedsOnlyTheValuesAllTracksShare) {
    const auto at = [](BulkField field) { return static_cast<size_t>(field); };
    // One album by one artist without album artists; years differ, discs mix a value and none.
    const BulkForm form = seededBulkForm({track("Ann", "Alb", std::nullopt, 2001, 1),
                                          track("Ann", "Alb", std::nullopt, 2001, std::nullopt),
                                          track("Ann", "Alb", std::nullopt, 2002, 1)});
    EXPECT_EQ(form.value[at(BulkField::Artist)], "Ann");
    EXPECT_EQ(form.value[at(BulkField::Album)], "Alb");
    EXPECT_EQ(form.value[at(BulkField::AlbumArtist)], "");
    EXPECT_EQ(form.value[at(BulkField::Year)], "") << "differing years";
    // The discs are 1, none and 1. A missing disc counts as a differing value, so nothing is
    // shared and the text stays empty.
    EXPECT_EQ(form.value[at(BulkField::Disc)], "") << "a value beside none";
    EXPECT_EQ(form.value[at(BulkField::Genre)], "");
    EXPECT_EQ(form.value[at(BulkField::Composer)], "");
    // Seeding leaves the ticks off even for shared values, so a form applied untouched changes
    // nothing.
    for (const bool on : form.apply) {
        EXPECT_FALSE(on);
    }

    const BulkForm shared =
        seededBulkForm({track("A", "X", "Various", 1999, 2), track("B", "X", "Various", 1999, 2)});
    EXPECT_EQ(shared.value[at(BulkField::Artist)], "");
    EXPECT_EQ(shared.value[at(BulkField::AlbumArtist)], "Various");
    EXPECT_EQ(shared.value[at(BulkField::Year)], "1999");
    EXPECT_EQ(shared.value[at(BulkField::Disc)], "2");

    EXPECT_EQ(seededBulkForm({}).value[at(BulkField::Artist)], "");
}

TEST(BulkForm, OnlyCheckedFieldsBecomeChanges) {
    const auto at = [](BulkField field) { return static_cast<size_t>(field); };
    BulkForm form;
    EXPECT_EQ(bulkChanges(form), BulkMetadataChanges{}) << "nothing checked, nothing changed";

    form.value[at(BulkField::Artist)] = "typed but unchecked";
    form.apply[at(BulkField::AlbumArtist)] = true; // checked and empty
    form.apply[at(BulkField::Album)] = true;
    form.value[at(BulkField::Album)] = " Spaced ";
    form.apply[at(BulkField::Genre)] = true;
    form.value[at(BulkField::Genre)] = "Jazz";
    form.apply[at(BulkField::Year)] = true; // checked and empty: clears
    form.apply[at(BulkField::Disc)] = true;
    form.value[at(BulkField::Disc)] = " +2 ";
    const BulkMetadataChanges changes = bulkChanges(form);

    EXPECT_FALSE(changes.artist.isSet());
    EXPECT_FALSE(changes.composer.isSet());
    ASSERT_TRUE(changes.albumArtist.isSet());
    // A ticked empty text is a real change to the empty string; the fallback "kept" would show
    // here if the change were unset.
    EXPECT_EQ(changes.albumArtist.valueOr("kept"), "");
    EXPECT_EQ(changes.album.valueOr("kept"), " Spaced ") << "texts go as typed";
    EXPECT_EQ(changes.genre.valueOr("kept"), "Jazz");
    ASSERT_TRUE(changes.year.isSet());
    // The fallback 1 differs from the expected nothing, which tells a year to be cleared from a
    // year left alone.
    EXPECT_EQ(changes.year.valueOr(int64_t{1}), std::nullopt);
    EXPECT_EQ(changes.discNumber.valueOr(std::nullopt), 2);

    // Text that does not parse clears the year just as an empty field does: "2001a" gives no
    // number, so the change is set but carries none. "-5" parses and keeps its sign.
    form.value[at(BulkField::Year)] = "2001a";
    EXPECT_EQ(bulkChanges(form).year.valueOr(int64_t{1}), std::nullopt);
    form.value[at(BulkField::Year)] = "-5";
    EXPECT_EQ(bulkChanges(form).year.valueOr(std::nullopt), -5);
}

} // namespace
} // namespace vorrata

/*
 * Checks how raw metadata items become one record of tags: which item supplies a field when
 * several could, and how its text, number or bytes turn into a value. Items are built in memory,
 * sorted by itemsOf into the `common` and `all` lists, and handed to MetadataLookup::tagFields,
 * mostly from tables with one case per row. The artwork test also calls MetadataLookup::artwork
 * directly and expects both routes to agree. The last two tests cover bitrate, rounding, trimming
 * and integer parsing, which need no items.
 */
#include "media/MetadataLookup.h"

#include "media/TagText.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vorrata {
namespace {

using namespace std::string_literals;

// Builders with named setters, so each case shows only what matters to it.
struct Item {
    // Public because itemsOf reads its keys and the artwork test takes the plain item out of the
    // builder.
    MetadataItem item;
    // Setters return the same object by reference, so a chain can start on a temporary. That
    // reference is good only until the end of the full expression, so callers copy the result at
    // once: into a list, a return value or through `.item`.
    Item& id(std::string value) {
        item.identifier = std::move(value);
        return *this;
    }
    Item& key(std::string value) {
        item.key = std::move(value);
        return *this;
    }
    Item& common(std::string_view value) {
        item.commonKey = std::string(value);
        return *this;
    }
    Item& text(std::string value) {
        item.stringValue = std::move(value);
        return *this;
    }
    Item& number(int64_t value) {
        item.numberValue = value;
        return *this;
    }
    Item& data(std::string value) {
        item.dataValue = std::move(value);
        return *this;
    }
};

// Sorts by which keys are set, keeping the argument order within each list. The cases about
// duplicates and first matches depend on that order.
MetadataItems itemsOf(std::initializer_list<Item> list) {
    MetadataItems items;
    for (const auto& entry : list) {
        if (entry.item.commonKey && !entry.item.identifier) {
            items.common.push_back(entry.item);
        } else if (entry.item.commonKey) {
            // Items with both a common key and an identifier stand in both lists, as a
            // reader lists them; FLAC pictures are built below without a common entry.
            items.common.push_back(entry.item);
            items.all.push_back(entry.item);
        } else {
            items.all.push_back(entry.item);
        }
    }
    return items;
}

// Gives the name both in the identifier and as the key. The "vorb/TITLE" row sets no key, so there
// the name has to come from the identifier.
Item vorbis(const std::string& name, const std::string& value) {
    return Item().id("org.xiph.vorbis-comment/" + name).key(name).text(value);
}

TEST(MetadataLookup, TextFieldsFallBackPastBlankValues) {
    struct Row {
        const char* name;
        MetadataItems items;
        std::optional<std::string> title;
    } rows[] = {
        {"blank common title, Vorbis title",
         itemsOf({Item().common(CommonKey::kTitle).text("   "), vorbis("TITLE", "Song")}), "Song"},
        {"no title anywhere", itemsOf({vorbis("ARTIST", "A")}), std::nullopt},
        {"first Vorbis comment blank, second real",
         itemsOf({vorbis("TITLE", " \n"), vorbis("TITLE", "Real")}), "Real"},
        {"Vorbis names compare in upper case", itemsOf({vorbis("Title", "Mixed")}), "Mixed"},
        {"a name with other letters takes their full upper case",
         itemsOf({vorbis("TİTLE", "Dotted"), vorbis("tıtle", "Dotless")}), "Dotless"},
        {"a name differing only past ASCII does not match", itemsOf({vorbis("TITLÉ", "No")}),
         std::nullopt},
        {"only the first common item is tried",
         itemsOf({Item().common(CommonKey::kTitle).text(""),
                  Item().common(CommonKey::kTitle).text("Second"), vorbis("TITLE", "From file")}),
         "From file"},
        {"Unicode spaces trimmed, inner lines kept",
         itemsOf({Item().common(CommonKey::kTitle).text("\xC2\xA0\u2003Line 1\nLine 2\u3000\r\n")}),
         "Line 1\nLine 2"},
        {"short Vorbis prefix and name from the identifier",
         itemsOf({Item().id("vorb/TITLE").text("Short")}), "Short"},
    };
    // All rows share one expectation, so the trace is what tells which row failed. EXPECT lets the
    // remaining rows run.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MetadataLookup::tagFields(row.items).title, row.title);
    }
}

TEST(MetadataLookup, IdentifierListsTryEachIdentifierInOrder) {
    // The MP4 album artist is blank, so the ID3 one is taken; a later ID3 duplicate is not.
    auto items = itemsOf({Item().id("mp4/aART").text(" "), Item().id("id3/TPE2").text("Band"),
                          Item().id("id3/TPE2").text("Other"), vorbis("ALBUMARTIST", "Vorbis")});
    EXPECT_EQ(MetadataLookup::tagFields(items).albumArtist, "Band");
    // Lyrics prefer ID3 over MP4, unlike the other lists.
    auto lyrics =
        itemsOf({Item().id("mp4/\xC2\xA9lyr").text("mp4"), Item().id("id3/USLT").text("id3")});
    // The MP4 item stands first in the list and still loses, so the order of identifiers decides,
    // not the order of items.
    EXPECT_EQ(MetadataLookup::tagFields(lyrics).lyrics, "id3");
}

// In the pair bytes the track is the big-endian number ending at the fourth byte, 7; the 0x0C
// after it is the total, 12. The `s` suffix keeps the zero bytes, at which a plain literal would
// be cut off. Zero read from bytes means no track, whereas a number value of 0 stands. Text is
// split at "/" and the first piece must be an integer as a whole: "7/12" gives 7, but "3 " from "3
// /12" gives nothing.
TEST(MetadataLookup, TrackNumbersFromNumbersTextsAndPairBytes) {
    struct Row {
        const char* name;
        MetadataItems items;
        std::optional<int64_t> track;
    } rows[] = {
        {"MP4 pair bytes", itemsOf({Item().id("mp4/trkn").data("\0\0\0\x07\0\x0C\0\0"s)}), 7},
        {"zero pair bytes fall through to ID3",
         itemsOf({Item().id("mp4/trkn").data("\0\0\0\0\0\x0C\0\0"s),
                  Item().id("id3/TRCK").text("9/10")}),
         9},
        {"zero pair bytes fall through to Vorbis",
         itemsOf({Item().id("mp4/trkn").data("\0\0\0\0\0\x0C\0\0"s), vorbis("TRACKNUMBER", "03")}),
         3},
        {"a number value of 0 is used unchanged", itemsOf({Item().id("mp4/trkn").number(0)}), 0},
        {"negative number value", itemsOf({Item().id("id3/TRCK").number(-2)}), -2},
        {"7/12", itemsOf({Item().id("id3/TRCK").text("7/12")}), 7},
        {"07", itemsOf({Item().id("id3/TRCK").text("07")}), 7},
        {"+7", itemsOf({Item().id("id3/TRCK").text("+7")}), 7},
        {"/7 (empty pieces dropped)", itemsOf({Item().id("id3/TRCK").text("/7")}), 7},
        {"7 of 12 gives nothing", itemsOf({Item().id("id3/TRCK").text("7 of 12")}), std::nullopt},
        {"Vorbis 3 /12 gives nothing", itemsOf({vorbis("TRACKNUMBER", "3 /12")}), std::nullopt},
        {"beyond 64 bits", itemsOf({Item().id("id3/TRCK").text("99999999999999999999")}),
         std::nullopt},
        {"short pair bytes", itemsOf({Item().id("mp4/trkn").data("\0\0\x07"s)}), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MetadataLookup::tagFields(row.items).trackNumber, row.track);
    }
}

// At most four characters are taken and must parse as a whole: "2019-05-03" gives 2019, "19" gives
// 19, and "MMXI" fails so the next source is tried. Identifier text is cut before any trimming, so
// " 2019" becomes " 201" and fails, while the common date " 1975-01" is trimmed first.
TEST(MetadataLookup, YearFromTheFirstFourCharactersOfEachSource) {
    struct Row {
        const char* name;
        // The MP4 date identifier is written as two adjacent literals because a hex escape takes
        // every hex digit that follows: in one literal, the "da" of "day" would become part of
        // \xA9.
        MetadataItems items;
        std::optional<int64_t> year;
    } rows[] = {
        {"full date", itemsOf({Item().id("id3/TDRC").text("2019-05-03")}), 2019},
        {"short year", itemsOf({Item().id("id3/TYER").text("19")}), 19},
        {"roman numerals fall through to Vorbis",
         itemsOf({Item()
                      .id("mp4/\xC2\xA9"
                          "day")
                      .text("MMXIX"),
                  vorbis("DATE", "2001")}),
         2001},
        {"untrimmed identifier text is not a year",
         itemsOf({Item().id("id3/TYER").text(" 2019"), Item().id("id3/TDRC").text("2018")}), 2018},
        {"MP4 date before ID3 year",
         itemsOf({Item().id("id3/TYER").text("1990"), Item()
                                                          .id("mp4/\xC2\xA9"
                                                              "day")
                                                          .text("1980")}),
         1980},
        {"common creation date, trimmed",
         itemsOf({Item().common(CommonKey::kCreationDate).text(" 1975-01")}), 1975},
        {"month first gives nothing", itemsOf({vorbis("DATE", "May 2019")}), std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MetadataLookup::tagFields(row.items).year, row.year);
    }
}

// A common picture wins over a FLAC one, and of two common pictures the first is taken.
TEST(MetadataLookup, ArtworkPrefersCommonItemEvenWhenEmpty) {
    // Returns a plain item for pushing straight into `all`. It has both keys, so itemsOf would
    // list it under `common` as well and the FLAC-only case could not be built.
    auto flacPicture = [](std::string bytes) {
        Item item;
        item.id("org.xiph.vorbis-comment/METADATA_BLOCK_PICTURE").data(std::move(bytes));
        item.item.commonKey = std::string(CommonKey::kArtwork);
        return item.item;
    };
    MetadataItems commonEmpty;
    commonEmpty.common.push_back(Item().common(CommonKey::kArtwork).data("").item);
    commonEmpty.all.push_back(flacPicture("png"));

    MetadataItems commonBytes;
    commonBytes.common.push_back(Item().common(CommonKey::kArtwork).data("jpeg").item);
    commonBytes.common.push_back(Item().common(CommonKey::kArtwork).data("later").item);
    commonBytes.all.push_back(flacPicture("png"));

    MetadataItems flacOnly;
    flacOnly.all.push_back(flacPicture(""));
    flacOnly.all.push_back(flacPicture("second"));
    flacOnly.all.push_back(flacPicture("third"));

    MetadataItems none;
    none.all.push_back(Item().id("id3/TIT2").text("no picture").item);

    struct Row {
        const char* name;
        // A reference to one of the locals above, which must outlive the table.
        const MetadataItems& items;
        std::optional<std::string> artwork;
    } const rows[] = {
        {"an empty common picture", commonEmpty, ""},
        {"common pictures", commonBytes, "jpeg"},
        {"FLAC pictures only", flacOnly, "second"},
        {"no picture", none, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(MetadataLookup::artwork(row.items), row.artwork);
        EXPECT_EQ(MetadataLookup::tagFields(row.items).artwork, row.artwork);
        // Items given up to the record hand their picture on: the same one.
        EXPECT_EQ(MetadataLookup::tagFields(MetadataItems(row.items)),
                  MetadataLookup::tagFields(row.items));
    }
}

// Size is in bytes and duration in milliseconds: 4000000 * 8 * 1000 / 100000 = 320000 bits per
// second. A stated rate of 0 or below is not taken, and without a positive size and duration there
// is no result.
TEST(AudioBitrate, StatedRateWinsElseSizeOverDuration) {
    struct Row {
        std::optional<int64_t> estimated, size, duration, expected;
    } rows[] = {
        {128001, 1, 1, 128001},
        {0, 4000000, 100000, 320000},
        {std::nullopt, 4000000, 100000, 320000},
        {0, 0, 100000, std::nullopt},
        {0, 4000000, 0, std::nullopt},
        {-5, std::nullopt, 100000, std::nullopt},
        {0, 1, 3, 2667}, // 2666.67 rounds up
    };
    for (const auto& row : rows) {
        // These rows have no names, so the trace prints their inputs, with -1 for a missing one.
        SCOPED_TRACE(testing::Message()
                     << row.estimated.value_or(-1) << " " << row.size.value_or(-1));
        EXPECT_EQ(AudioBitrate::resolve(row.estimated, row.size, row.duration), row.expected);
    }
    // Halves round away from zero. 62.5 giving 63 rules out rounding to the even neighbour, which
    // would give 62.
    EXPECT_EQ(roundedToInteger(128000.5), 128001);
    EXPECT_EQ(roundedToInteger(128000.25), 128000);
    EXPECT_EQ(roundedToInteger(62.5), 63);
    EXPECT_EQ(roundedToInteger(-0.5), -1);
    // Neither value fits a 64-bit integer, and converting such a double directly is undefined
    // behaviour, so the result is empty.
    EXPECT_EQ(roundedToInteger(1e300), std::nullopt);
    EXPECT_EQ(roundedToInteger(std::nan("")), std::nullopt);
}

TEST(TagText, TrimKeepsInvalidBytesAndInnerSpace) {
    EXPECT_EQ(trimTagText(" a b "), "a b");
    // The invalid byte is not white space, so it stops the trim and shields the spaces further in.
    EXPECT_EQ(trimTagText("\xFF x \xFF"), "\xFF x \xFF");
    EXPECT_EQ(trimTagText("x\xC2"), "x\xC2");               // a cut-off sequence is not white space
    EXPECT_EQ(trimTagText("\xE2\x80\x8B"), "\xE2\x80\x8B"); // zero-width space is not trimmed
    // The lowest value has a magnitude one above INT64_MAX, so parsing the digits as a positive
    // number and then negating would overflow.
    EXPECT_EQ(parseDecimalInteger("-9223372036854775808"), INT64_MIN);
    EXPECT_EQ(parseDecimalInteger("9223372036854775808"), std::nullopt);
    EXPECT_EQ(parseDecimalInteger("+"), std::nullopt);
    // The parser does not trim; callers that accept surrounding space must trim first.
    EXPECT_EQ(parseDecimalInteger("1 "), std::nullopt);
}

} // namespace
} // namespace vorrata

/*
 * Checks the wording of the removal question and its two buttons, with no window or library behind
 * it. A table of targets first pins the exact texts that RemoveTarget builds from kind, name and
 * song count. RemovalModel is then asked for the same texts, before any request and after each of
 * two requests, so the second case relies on the wording fixed by the first.
 */
#include "ui/shell/RemovalModel.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vorrata {
namespace {

using Kind = RemoveTarget::Kind;

TEST(RemovalTexts, MessageAndButtonsFollowTheKindAndCount) {
    struct Case {
        RemoveTarget target;
        const char* message;
        const char* keep;
        const char* trash;
    };
    // The count picks singular or plural for albums and artists: 1 gives "1 song" and "Keep File",
    // while 0 and 12 give "songs" and "Keep Files". A song also carries 0 here, yet its buttons
    // stay singular and its message states no number, so the kind must be looked at before the
    // count.
    const std::vector<Case> cases{
        {{Kind::Song, "s1", "Intro", 0},
         "Remove \u201CIntro\u201D from your library?",
         "Keep File",
         "Move File to Trash"},
        {{Kind::Album, "a1", "Demos", 1},
         "Remove \u201CDemos\u201D and its 1 song from your library?",
         "Keep File",
         "Move File to Trash"},
        {{Kind::Album, "a1", "Demos", 0},
         "Remove \u201CDemos\u201D and its 0 songs from your library?",
         "Keep Files",
         "Move Files to Trash"},
        {{Kind::Artist, "r1", "Demos", 0},
         "Remove \u201CDemos\u201D and their 0 songs from your library?",
         "Keep Files",
         "Move Files to Trash"},
        {{Kind::Artist, "r1", "Solo", 1},
         "Remove \u201CSolo\u201D and their 1 song from your library?",
         "Keep File",
         "Move File to Trash"},
        // Plain digits, no grouping, whatever the locale.
        {{Kind::Artist, "r2", "Nova", 1204},
         "Remove \u201CNova\u201D and their 1204 songs from your library?",
         "Keep Files",
         "Move Files to Trash"},
        {{Kind::Album, "a2", "Night Drive", 12},
         "Remove \u201CNight Drive\u201D and its 12 songs from your library?",
         "Keep Files",
         "Move Files to Trash"},
        // A name is inserted as it is: quotes, markup and right-to-left text untouched.
        {{Kind::Song, "s2", "Say \"Hi\" \u201Cnow\u201D", 0},
         "Remove \u201CSay \"Hi\" \u201Cnow\u201D\u201D from your library?",
         "Keep File",
         "Move File to Trash"},
        {{Kind::Album, "a3", "<b>x</b> \u05E9\u05DC\u05D5\u05DD", 2},
         "Remove \u201C<b>x</b> \u05E9\u05DC\u05D5\u05DD\u201D and its 2 songs from your library?",
         "Keep Files",
         "Move Files to Trash"},
    };
    for (const auto& c : cases) {
        // Several rows share the name Demos, so on a failure the expected text is what tells them
        // apart.
        SCOPED_TRACE(c.target.name);
        EXPECT_EQ(c.target.message(), c.message);
        EXPECT_EQ(c.target.keepText(), c.keep);
        EXPECT_EQ(c.target.trashText(), c.trash);
    }
}

TEST(RemovalTexts, TheModelShowsThePendingTargetsTextsAndNothingWithoutOne) {
    RemovalModel model;
    EXPECT_EQ(model.pendingMessage(), "");
    EXPECT_EQ(model.keepText(), "");
    model.requestAlbum("a1", "Demos", 1);
    EXPECT_EQ(model.pendingMessage(),
              QString::fromUtf8("Remove \u201CDemos\u201D and its 1 song from your library?"));
    EXPECT_EQ(model.keepText(), "Keep File");
    EXPECT_EQ(model.trashText(), "Move File to Trash");
    const std::string longName(300, 'n');
    // Requested while the album is still pending: the newer target replaces it, and its 3 songs
    // turn the button plural.
    model.requestArtist("r1", QString::fromStdString(longName), 3);
    // All 300 letters must appear, so the model may not shorten a long name.
    EXPECT_TRUE(model.pendingMessage().contains(QString::fromStdString(longName)));
    EXPECT_EQ(model.trashText(), "Move Files to Trash");
}

} // namespace
} // namespace vorrata

/*
 * Feeds hand-built pickup offers to the card model and checks the texts it gives and the signal it
 * sends. A table test sets one offer on a fresh card per row, so no row sees another's state. The
 * second test keeps one card and changes one field of the offer at a time, counting `changed`
 * after each call.
 */
#include "ui/nowplaying/BroadcastCardModel.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorrata {
namespace {

// A null title gives an offer without a track; artist and art path come only with a track and are
// fixed.
PickupOffer offer(bool playing, std::optional<std::string> title,
                  std::optional<std::string> contextName, std::optional<std::string> device) {
    PickupOffer o;
    o.session.sessionId = "S";
    o.session.isPlaying = playing;
    o.session.contextName = std::move(contextName);
    if (title) {
        Track t{};
        t.id = "a";
        t.title = *title;
        t.artistName = "Artist";
        t.albumArtPath = "/art/a.jpg";
        o.track = t;
    }
    o.sourceDeviceName = std::move(device);
    return o;
}

TEST(BroadcastCard, TextsFollowTheOffer) {
    const std::string markup = "<b>x</b><img src=\"http://127.0.0.1:9/p.png\">";
    struct Row {
        const char* name;
        PickupOffer offer;
        const char* status;
        std::string device;
        std::string title;
        // True when the offer has a track: artist line and art path must then be the helper's
        // fixed values, otherwise empty.
        bool artist;
    };
    const Row rows[] = {
        {"no track, no context name", offer(true, std::nullopt, std::nullopt, "Phone"), "ON AIR",
         "PHONE", "Unknown track", false},
        {"a context name stands in for the track", offer(false, std::nullopt, "Road trip", "Tab"),
         "PAUSED", "TAB", "Road trip", false},
        {"the track wins over the context", offer(true, "Song", "Road trip", "Tab"), "ON AIR",
         "TAB", "Song", true},
        {"no device name", offer(true, "Song", std::nullopt, std::nullopt), "ON AIR",
         "ANOTHER DEVICE", "Song", true},
        {"upper case beyond ASCII", offer(true, "Song", std::nullopt, "mañana"), "ON AIR", "MAÑANA",
         "Song", true},
        {"markup stays text", offer(true, markup, std::nullopt, markup), "ON AIR",
         "<B>X</B><IMG SRC=\"HTTP://127.0.0.1:9/P.PNG\">", markup, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        BroadcastCardModel card;
        card.setOffer(row.offer);
        EXPECT_EQ(card.status().toStdString(), row.status);
        // Compared as UTF-8, so "mañana" must become "MAÑANA" by whole characters; upper-casing
        // single bytes would miss the ñ.
        EXPECT_EQ(card.deviceLine().toStdString(), row.device);
        EXPECT_EQ(card.title().toStdString(), row.title);
        EXPECT_EQ(card.hasArtist(), row.artist);
        EXPECT_EQ(card.artistLine().toStdString(), row.artist ? "Artist" : "");
        EXPECT_EQ(card.artPath().toStdString(), row.artist ? "/art/a.jpg" : "");
    }
}

TEST(BroadcastCard, NotifiesOnlyOnAChangeOfWhatItShows) {
    BroadcastCardModel card;
    int changes = 0;
    QObject::connect(&card, &BroadcastCardModel::changed, [&changes] { ++changes; });
    auto o = offer(true, "Song", std::nullopt, "Phone");
    // The first offer already counts as a change, from the empty card to a filled one.
    card.setOffer(o);
    EXPECT_EQ(changes, 1);
    // A new position shows nothing new.
    o.session.positionMs += 1000;
    card.setOffer(o);
    EXPECT_EQ(changes, 1);
    // The status text goes from ON AIR to PAUSED, so this offer must notify.
    o.session.isPlaying = false;
    card.setOffer(o);
    EXPECT_EQ(changes, 2);
    EXPECT_EQ(card.status(), QStringLiteral("PAUSED"));
}

} // namespace
} // namespace vorrata

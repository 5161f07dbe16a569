/*
 * Checks how add links are recognised, built, held and picked out of raw text. A table of
 * spellings runs through AddLink::parse, and what AddLink::url builds is parsed again so that the
 * two stay inverse. AddLinkModel then receives links one after another while a spy counts its
 * signals, and linksFromIntake receives blocks of several lines. The tests share one web host, and
 * an https link counts only when its host matches that one.
 */
#include "ui/sharing/AddLink.h"

#include "support/QtPrinters.h"
#include "support/TestEnvironment.h"
#include "LibraryModelTestSupport.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vorrata {
namespace {

constexpr const char* kWebHost = "vorrata.example";

TEST(AddLink, ParseAcceptsExactlyTheFourFormsWithAValidToken) {
    using K = AddLinkTarget::Kind;
    struct Case {
        const char* link;
        std::optional<AddLinkTarget> target;
    };
    // Scheme and host are compared without case, the path exactly: "ADD" passes as the host of the
    // vorrata scheme, but "/ADD/" and "/R/" in a path fail. A token is seven ASCII letters or
    // digits, so AbC123 (six) and AbC12345 (eight) both fail. It must also stand there unencoded:
    // "AbC%31234" would decode to AbC1234 and is still refused. The accented literal is split
    // because a hex escape would otherwise swallow the digits after it.
    const std::vector<Case> cases{
        {"vorrata://add/AbC1234", AddLinkTarget{K::Share, "AbC1234"}},
        {"VORRATA://ADD/AbC1234", AddLinkTarget{K::Share, "AbC1234"}},
        {"vorrata://add/r/AbC1234", AddLinkTarget{K::Recording, "AbC1234"}},
        {"vorrata://add/R/AbC1234", std::nullopt},
        {"https://vorrata.example/add/AbC1234", AddLinkTarget{K::Share, "AbC1234"}},
        {"https://VORRATA.example/add/r/AbC1234", AddLinkTarget{K::Recording, "AbC1234"}},
        {"https://vorrata.example/ADD/AbC1234", std::nullopt},
        {"https://vorrata.example/add", std::nullopt},
        {"https://vorrata.example/add/", std::nullopt},
        {"https://vorrata.example/other/AbC1234", std::nullopt},
        {"http://vorrata.example/add/AbC1234", std::nullopt},
        {"https://elsewhere.example/add/AbC1234", std::nullopt},
        {"vorrata://add/AbC1234/", std::nullopt},
        {"vorrata://add//AbC1234", std::nullopt},
        {"vorrata://add/AbC1234?from=mail#top", AddLinkTarget{K::Share, "AbC1234"}},
        {"vorrata://add:80/AbC1234", std::nullopt},
        {"vorrata://me@add/AbC1234", std::nullopt},
        {"https://me:pw@vorrata.example/add/AbC1234", std::nullopt},
        {"vorrata://add/AbC123", std::nullopt},
        {"vorrata://add/AbC12345", std::nullopt},
        {"vorrata://add/AbC-234", std::nullopt},
        {"vorrata://add/AbC_234", std::nullopt},
        {"vorrata://add/AbC%31234", std::nullopt},
        {"vorrata://add/Ab\xC3\xA9"
         "234",
         std::nullopt},
        {"vorrata://add", std::nullopt},
        {"vorrata:/add/AbC1234", std::nullopt},
        {"vorrata://pair/AbC1234", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.link);
        EXPECT_EQ(AddLink::parse(QString::fromUtf8(c.link), kWebHost), c.target);
    }
    for (const AddLinkTarget& target :
         {AddLinkTarget{K::Share, "x1Y2z3W"}, AddLinkTarget{K::Recording, "x1Y2z3W"}}) {
        EXPECT_EQ(AddLink::parse(AddLink::url(target), kWebHost), target);
    }
    EXPECT_EQ(AddLink::url({K::Recording, "x1Y2z3W"}).toString(), "vorrata://add/r/x1Y2z3W");
}

TEST(AddLink, TheModelKeepsOnePendingLinkAndIgnoresEverythingElse) {
    AddLinkModel model(kWebHost);
    // The spy has to be connected before the first link, or the count below would miss a change.
    QSignalSpy changed(&model, &AddLinkModel::pendingChanged);
    model.handle("vorrata://add/AbC1234");
    model.handle("vorrata://add/AbC1234");   // already pending: nobody is told
    model.handle("vorrata://pair/whatever"); // not an add link: the card stays
    EXPECT_EQ(model.pendingToken(), "AbC1234");
    EXPECT_EQ(model.pendingKey(), "share:AbC1234");
    EXPECT_EQ(changed.count(), 1);
    model.handle("vorrata://add/r/AbC1234");
    EXPECT_TRUE(model.pendingIsRecording());
    // The two kinds of one token are two cards.
    EXPECT_EQ(model.pendingKey(), "recording:AbC1234");
    model.clear();
    EXPECT_FALSE(model.hasPending());
    EXPECT_EQ(model.pendingKey(), "");
    // One change each for the share link, the recording link and the clear.
    EXPECT_EQ(changed.count(), 3);
}

TEST(AddLink, TheIntakeKeepsOnlyAddLinkLinesWithinItsLimit) {
    QByteArray bytes = "vorrata://add/AbC1234\n"
                       "rm -rf /\n"
                       "https://vorrata.example/add/AbC1234\n"
                       "\n"
                       "  vorrata://add/r/ZZZ9999  \n"
                       "file:///etc/passwd\n"
                       "vorrata://add/bad";
    // Links come back in line order with surrounding blanks removed; the last line fails on its
    // three-character token.
    EXPECT_EQ(
        AddLink::linksFromIntake(bytes, kWebHost),
        (QList<QUrl>{QUrl("vorrata://add/AbC1234"), QUrl("https://vorrata.example/add/AbC1234"),
                     QUrl("vorrata://add/r/ZZZ9999")}));
    // Another site's path of the same shape is no add link.
    EXPECT_TRUE(
        AddLink::linksFromIntake("https://other.example/add/AbC1234\n", kWebHost).isEmpty());

    // Filler and newline take up all but two bytes of the limit, so no whole link fits within it.
    QByteArray flood(AddLink::kMaxIntake - 3, 'x');
    flood += "\nvorrata://add/AbC1234\n"; // starts beyond the limit: never read
    EXPECT_TRUE(AddLink::linksFromIntake(flood, kWebHost).isEmpty());
}

} // namespace
} // namespace vorrata

/*
 * Checks that the window's enums and the files and screens they lead to stay in step. Each test
 * walks the enumerators through Qt's meta-object, so a newly added case is covered without an edit
 * here. Sets gathered during those walks catch two cases that share a file or a screen.
 */
#include "ui/shell/WindowScreens.h"

#include "support/QtPrinters.h"

#include <QFile>
#include <QMetaEnum>
#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vorrata {
namespace {

// The file a qrc: URL names, as QFile opens it.
QString resourceOf(const QUrl& url) {
    // Turns qrc:/a/b into :/a/b. Another scheme gives an empty string, which the caller treats as
    // a failure.
    return url.scheme() == u"qrc" ? u':' + url.path() : QString();
}

template <typename Kind> void expectEveryCase(const char* what, auto check) {
    const QMetaEnum cases = QMetaEnum::fromType<Kind>();
    // Without this an enum with no keys would skip the loop and pass with nothing checked.
    ASSERT_GT(cases.keyCount(), 0);
    for (int i = 0; i < cases.keyCount(); ++i) {
        SCOPED_TRACE(std::string(what) + "." + cases.key(i));
        check(static_cast<Kind>(cases.value(i)));
    }
}

TEST(WindowScreens, EveryScreenAndPageLoadsAFileTheModuleHolds) {
    // One set serves both walks, so a pushed page that reuses a root screen's file fails as well.
    std::set<QString> files;
    const auto expectFile = [&](const QUrl& url) {
        const QString file = resourceOf(url);
        // An ASSERT inside a lambda leaves only the lambda, so the walk goes on to the next case.
        ASSERT_FALSE(file.isEmpty()) << url.toString().toStdString();
        EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
        EXPECT_TRUE(files.insert(file).second) << file.toStdString() << " serves two kinds";
    };
    expectEveryCase<RootScreen::Kind>(
        "RootScreen", [&](RootScreen::Kind screen) { expectFile(RootScreen::url(screen)); });
    expectEveryCase<PushedPage::Kind>(
        "PushedPage", [&](PushedPage::Kind page) { expectFile(PushedPage::url(page)); });
}

TEST(WindowScreens, EveryDestinationHasAScreenOfItsOwnAndTheRestAreTheUnavailableOnes) {
    // Filled first, because the second walk keeps just the screens that no destination has
    // claimed.
    std::set<RootScreen::Kind> shown;
    expectEveryCase<Destination::Kind>("Destination", [&](Destination::Kind destination) {
        EXPECT_TRUE(shown.insert(RootScreen::of(destination)).second) << "a screen shown twice";
    });
    std::set<RootScreen::Kind> rest;
    expectEveryCase<RootScreen::Kind>("RootScreen", [&](RootScreen::Kind screen) {
        if (shown.count(screen) == 0) {
            rest.insert(screen);
        }
    });
    EXPECT_EQ(rest, (std::set<RootScreen::Kind>{RootScreen::Kind::LibraryUnavailable,
                                                RootScreen::Kind::PlaylistUnavailable}));
}

TEST(WindowScreens, AViewsNumberIsACaseOnlyWhenTheEnumHasIt) {
    expectEveryCase<Destination::Kind>("Destination", [](Destination::Kind destination) {
        EXPECT_EQ(Destination::fromValue(static_cast<int>(destination)), destination);
    });
    expectEveryCase<PushedPage::Kind>("PushedPage", [](PushedPage::Kind page) {
        EXPECT_EQ(PushedPage::fromValue(static_cast<int>(page)), page);
        // A page opened on an item takes its id; the list of playlists opens on none.
        EXPECT_EQ(PushedPage::idProperty(page) == nullptr, page == PushedPage::Kind::AllPlaylists);
    });
    // The key count is the first number past the end only while the enumerators run from 0 without
    // gaps. With explicit values it could be a real case and this check would fail.
    for (const int stray : {-1, QMetaEnum::fromType<Destination::Kind>().keyCount(), 1000}) {
        SCOPED_TRACE(stray);
        EXPECT_FALSE(Destination::fromValue(stray));
    }
    for (const int stray : {-1, QMetaEnum::fromType<PushedPage::Kind>().keyCount()}) {
        SCOPED_TRACE(stray);
        EXPECT_FALSE(PushedPage::fromValue(stray));
    }
}

} // namespace
} // namespace vorrata

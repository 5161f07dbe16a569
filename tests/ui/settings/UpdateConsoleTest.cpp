/*
 * Drives the update console through whole runs and compares its transcript line by line, with a
 * hand-moved clock in place of real time. A test starts the console on an updater, plays the
 * engine by calling the driver found in the shared log, and advances the clock until a poll or a
 * typing step shows the effect. Answers travel the other way: keys go to the console, and the
 * choice comes back through the callback handed over with the offered update. Polls run on the
 * clock, so the order of engine call and advance decides which poll notices an outcome.
 */
#include "ui/settings/TerminalController.h"

#include "fakes/FakeUpdateEngine.h"
#include "support/ManualClock.h"
#include "ui/settings/AppUpdater.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using Transcript = std::vector<std::string>;

// Builds the expected progress bar: 28 cells, the first `full` of them solid, then a space and the
// percentage. Half a download is 14 solid cells, so `bar(14, "50%")` stands for 500 of 1000 bytes.
std::string bar(int full, const char* percent) {
    std::string text;
    for (int i = 0; i < 28; ++i) {
        text += i < full ? "\u2588" : "\u2591";
    }
    return text + " " + percent;
}

// A console over an updater whose engine the test scripts, all in virtual time. The clock
// outlives both.
struct Console {
    test::ManualClock clock;
    // Shared with the engine, which moves into the updater on construction. The test keeps this
    // handle to read the recorded calls and to reach the driver. It is declared before the updater
    // because the updater's initialiser uses it.
    std::shared_ptr<test::FakeUpdateEngine::Log> log =
        std::make_shared<test::FakeUpdateEngine::Log>();
    AppUpdater updater{std::make_unique<test::FakeUpdateEngine>(log), clock};
    TerminalController console{clock};
    std::vector<UpdateChoice> replies;

    UpdateUserDriver& driver() { return *log->driver; }
    // Offers an update as the engine would and records the console's choice in `replies`. The
    // parameter hides the member of the same name, so the driver has to be reached through
    // `driver()`.
    void found(const std::string& version, const std::string& log) {
        driver().showUpdateFound(UpdateItem{version, version, log},
                                 [this](UpdateChoice c) { replies.push_back(c); });
    }
    void press(Qt::Key key, const QString& text = {}) { console.handleKey(key, text); }
    // Runs until the question is asked, with an update found one second in.
    void askAbout(const std::string& version) {
        console.run(&updater);
        clock.advance(1s);
        found(version, "<p>Faster scans</p>");
        // Ten seconds cover the poll that finds the update as well as the typing of the change log
        // and the question, so callers need no exact typing time.
        clock.advance(10s);
        ASSERT_TRUE(console.awaitingAnswer());
    }
    Transcript tail(size_t count) const {
        const Transcript all = console.transcript();
        // Capped at the transcript's size, so asking for more lines than there are gives the whole
        // transcript instead of an iterator before its start.
        return Transcript(all.end() - static_cast<std::ptrdiff_t>(std::min(count, all.size())),
                          all.end());
    }
};

// Pins the timing of a short run: the first line is complete at 750 ms, the outcome given at 2.4 s
// is noticed by the poll at 2.5 s, and the console closes at 2500 + 348 + 1400 = 4248 ms.
TEST(UpdateConsole, UpToDateCheckReadsAndClosesOnTime) {
    Console c;
    c.console.run(&c.updater);
    EXPECT_TRUE(c.console.isRunning());
    EXPECT_TRUE(c.console.expanded());
    EXPECT_EQ(c.log->calls, (std::vector<std::string>{"start", "check"}));
    c.console.run(&c.updater); // a second start changes nothing
    EXPECT_EQ(c.log->calls.size(), 2u);

    c.clock.advance(749ms);
    EXPECT_TRUE(c.console.transcript().empty());
    c.clock.advance(1ms);
    EXPECT_EQ(c.console.transcript(), Transcript{"Connecting to server."});
    c.clock.advance(1650ms); // 2.4 s: the outcome line has one dot
    c.driver().showUpdateNotFound([] {});
    c.clock.advance(100ms); // the poll at 2.5 s finds it
    // The poll at 2.5 s adds its own dot before it acts on the outcome, hence two dots here
    // although the line had one when the outcome came.
    const Transcript expected{"Connecting to server...", "Loading update...",
                              "Getting change log..", "", "You're on the latest version."};
    // The first letter appears with the poll itself and the 29th after 28 steps, at 336 ms. The
    // closing pause starts one step later, at 348 ms, so the last letter gets its 12 ms too.
    c.clock.advance(348ms);
    EXPECT_EQ(c.console.transcript(), expected);
    // 29 characters of 12 ms each, then 1.4 s.
    c.clock.advance(1399ms);
    EXPECT_TRUE(c.console.isRunning());
    c.clock.advance(1ms);
    EXPECT_FALSE(c.console.isRunning());
    EXPECT_FALSE(c.console.expanded());
    EXPECT_EQ(c.console.transcript(), expected) << "closing keeps the lines";
}

// A copy the updater cannot serve (one it did not install, or a build without a feed) gets no
// narration of a server nobody asks: the console types what stands in the way at once.
TEST(UpdateConsole, AnUpdaterThatCannotRunHereSaysWhyAtOnce) {
    const std::string reason = "This copy of Vorrata was not installed by its updater.";
    test::ManualClock clock;
    auto log = std::make_shared<test::FakeUpdateEngine::Log>();
    log->startError = reason;
    AppUpdater updater{std::make_unique<test::FakeUpdateEngine>(log), clock};
    TerminalController console{clock};
    console.run(&updater);
    EXPECT_TRUE(console.isRunning());
    // The first letter is typed inside `run`, before the clock has moved at all.
    EXPECT_EQ(console.transcript(), Transcript{"T"});
    EXPECT_EQ(log->calls, (std::vector<std::string>{"start"})) << "nothing is asked of a feed";

    // The reason is plain ASCII, so its byte count equals its number of typed characters and 12 ms
    // per byte is the full typing time.
    clock.advance(static_cast<int>(reason.size()) * 12ms);
    EXPECT_EQ(console.transcript(), Transcript{reason});
    clock.advance(1399ms);
    EXPECT_TRUE(console.isRunning());
    clock.advance(1ms);
    EXPECT_FALSE(console.isRunning());
    EXPECT_EQ(console.transcript(), Transcript{reason});
    // Still just the "start" call: the failed start was not followed by a check at any later point
    // of the run.
    EXPECT_EQ(log->calls.size(), 1u);
}

TEST(UpdateConsole, TheOutcomeLineKeepsTheDotsItHadWhenTheOutcomeCame) {
    // Polls fall at 2.25 s, 2.5 s, 2.75 s and so on, and the first three show one, two and three
    // dots. An outcome at 1 s waits for the poll at 2.25 s and gets one dot; one at 2.6 s is found
    // at 2.75 s and gets three. After that the line stays at three dots.
    const std::vector<std::pair<std::chrono::milliseconds, const char*>> cases{
        {1000ms, "Getting change log."},   // there before the first poll
        {2600ms, "Getting change log..."}, // at the third animated poll
        {90s, "Getting change log..."},    // among the quiet polls
    };
    for (const auto& [when, line] : cases) {
        SCOPED_TRACE(line);
        Console c;
        c.console.run(&c.updater);
        c.clock.advance(when);
        c.driver().showUpdaterError("No network.", [] {});
        c.clock.advance(2s);
        // Stops the test before the index below could run past the end of a shorter transcript.
        ASSERT_GE(c.console.transcript().size(), 3u);
        EXPECT_EQ(c.console.transcript()[2], line);
    }
}

TEST(UpdateConsole, NoOutcomeTimesOutAfter2403Polls) {
    Console c;
    c.console.run(&c.updater);
    // 2.25 s of lines before the wait, then 2,403 polls of 250 ms.
    c.clock.advance(602999ms);
    EXPECT_EQ(c.console.transcript().size(), 3u);
    c.clock.advance(1ms);
    // "Update failed: timed out" has 24 characters of 12 ms each. The closing pause of 1.4 s
    // begins after them.
    c.clock.advance(24 * 12ms);
    EXPECT_EQ(c.console.transcript(),
              (Transcript{"Connecting to server...", "Loading update...", "Getting change log...",
                          "", "Update failed: timed out"}));
    c.clock.advance(1400ms);
    EXPECT_FALSE(c.console.isRunning());
}

TEST(UpdateConsole, KeysAreTakenOnlyWhileAsking) {
    Console c;
    EXPECT_FALSE(c.console.handleKey(Qt::Key_Y, "y")) << "before any run";
    c.console.run(&c.updater);
    c.clock.advance(1s);
    EXPECT_FALSE(c.console.handleKey(Qt::Key_Y, "y")) << "while narrating";
    c.found("1.1", "x");
    c.clock.advance(10s);
    ASSERT_TRUE(c.console.awaitingAnswer());
    ASSERT_TRUE(c.console.showShell());

    struct Key {
        Qt::Key key;
        const char* text;
        bool handled;
        const char* typed;
    };
    // The rows run in order on one console, so each starts from what the row before left typed.
    // Letters are stored in lower case, a second valid letter replaces the first, and a refused
    // key leaves the answer as it was. After Backspace the answer is empty, and Enter is refused
    // again.
    const std::vector<Key> keys{
        {Qt::Key_Return, "\r", false, ""}, // nothing typed: not taken
        {Qt::Key_Y, "Y", true, "y"},         {Qt::Key_N, "n", true, "n"},
        {Qt::Key_A, "a", false, "n"},        {Qt::Key_Space, " ", false, "n"},
        {Qt::Key_Backspace, "\b", true, ""}, {Qt::Key_Enter, "\r", false, ""},
        {Qt::Key_N, "N", true, "n"},
    };
    const int revision = c.console.revision();
    for (const auto& key : keys) {
        SCOPED_TRACE(key.text);
        EXPECT_EQ(c.console.handleKey(key.key, key.text), key.handled);
        EXPECT_EQ(c.console.typed(), key.typed);
    }
    EXPECT_EQ(c.console.revision(), revision) << "typing is not a transcript change";
    // The last row left "n" typed, so this Enter has an answer to submit and is taken, unlike the
    // two in the table.
    EXPECT_TRUE(c.console.handleKey(Qt::Key_Enter, "\r"));
    EXPECT_FALSE(c.console.awaitingAnswer());
    EXPECT_FALSE(c.console.handleKey(Qt::Key_Y, "y")) << "after the answer";
}

TEST(UpdateConsole, NoDeclinesThenTypesTheCancellation) {
    Console c;
    c.askAbout("1.1");
    // The markup of the release notes is gone, and heading and notes share one transcript entry
    // with a line break inside. `tail` counts entries, not visible rows.
    EXPECT_EQ(c.tail(5), (Transcript{"Getting change log.", "", "change log — 1.1\nFaster scans",
                                     "", "Run update? yes (y) / no (n)"}));
    const int revision = c.console.revision();
    c.press(Qt::Key_N, "n");
    // Sent without text, so Return has to be recognised by its key code.
    c.press(Qt::Key_Return);
    EXPECT_EQ(c.replies, std::vector<UpdateChoice>{UpdateChoice::dismiss}) << "declined first";
    // Declining does not withdraw the offer: the updater goes on reporting 1.1 as available.
    EXPECT_EQ(c.updater.phase(), UpdatePhase(UpdatePhases::Available{"1.1"}));
    EXPECT_FALSE(c.console.showShell());
    EXPECT_EQ(c.console.revision(), revision + 3)
        << "the echo does not count; the empty line and the first typed letter do";
    // "Update cancelled." has 17 characters, typed at 12 ms each. The checks after it bracket the
    // 1.4 s pause to the millisecond.
    c.clock.advance(17 * 12ms);
    EXPECT_EQ(c.tail(3), (Transcript{"user ~ # n", "", "Update cancelled."}));
    c.clock.advance(1399ms);
    EXPECT_TRUE(c.console.isRunning());
    c.clock.advance(1ms);
    EXPECT_FALSE(c.console.isRunning());
}

TEST(UpdateConsole, YesFollowsTheDownloadAndInstallationToTheEnd) {
    // The answer comes at once after the question, or half a second later.
    for (const auto delay : {0ms, 500ms}) {
        SCOPED_TRACE(delay.count());
        Console c;
        c.askAbout("1.1");
        c.clock.advance(delay);
        c.press(Qt::Key_Y, "y");
        c.press(Qt::Key_Return);
        EXPECT_EQ(c.replies, std::vector<UpdateChoice>{UpdateChoice::install});
        // The progress line stands there as soon as the answer is given, still without a bar
        // because no download has been reported.
        EXPECT_EQ(c.tail(3), (Transcript{"user ~ # y", "", "Downloading "}));

        c.driver().showDownloadInitiated();
        c.clock.advance(120ms);
        EXPECT_EQ(c.tail(1), Transcript{"Downloading " + bar(0, "0%")});
        c.driver().showDownloadDidReceiveExpectedContentLength(1000);
        c.driver().showDownloadDidReceiveDataOfLength(500);
        c.clock.advance(120ms);
        // 500 of 1000 bytes fill 14 of the 28 cells. The line is rewritten in place rather than
        // followed by a new one.
        EXPECT_EQ(c.tail(1), Transcript{"Downloading " + bar(14, "50%")});
        c.driver().showDownloadDidStartExtractingUpdate();
        c.clock.advance(120ms);
        EXPECT_EQ(c.tail(1), Transcript{"Installing update..."});
        c.driver().showReadyToInstallAndRelaunch(
            [&](UpdateChoice choice) { c.replies.push_back(choice); });
        c.clock.advance(120ms);
        EXPECT_EQ(c.tail(1), Transcript{"Restarting..."});
        c.driver().dismissUpdateInstallation();
        c.clock.advance(120ms);
        // The empty line still comes directly before, so download, installation, restart and
        // completion have all used the same transcript entry. The text is also set whole: typing
        // its 16 letters would take 192 ms, more than the 120 ms that passed.
        EXPECT_EQ(c.tail(3), (Transcript{"user ~ # y", "", "Update complete."}));
        c.clock.advance(1400ms);
        EXPECT_FALSE(c.console.isRunning());
    }
}

TEST(UpdateConsole, AFailureWhileDownloadingIsTypedAndStaysAfterTheDismissal) {
    Console c;
    c.askAbout("1.1");
    c.press(Qt::Key_Y, "y");
    c.press(Qt::Key_Return);
    c.driver().showDownloadInitiated();
    c.driver().showDownloadDidReceiveExpectedContentLength(1000);
    c.driver().showDownloadDidReceiveDataOfLength(500);
    c.clock.advance(120ms);
    // The engine reports the failure and then ends its run.
    c.driver().showUpdaterError("The update is improperly signed and could not be validated.",
                                [] {});
    // The same call completes a successful run in the test above. Here both calls arrive before
    // the clock moves, so the console must let the earlier error decide the outcome.
    c.driver().dismissUpdateInstallation();
    // One 120 ms step to notice the failure, then 74 characters of 12 ms each: 15 for "Update
    // failed: " and 59 for the message. The half-filled bar stays, and the failure goes below it
    // after an empty line.
    c.clock.advance(120ms + 74 * 12ms);
    EXPECT_EQ(c.tail(3), (Transcript{"Downloading " + bar(14, "50%"), "",
                                     "Update failed: The update is improperly signed and could "
                                     "not be validated."}));
    EXPECT_TRUE(c.console.isRunning());
    c.clock.advance(1400ms);
    EXPECT_FALSE(c.console.isRunning());
}

TEST(UpdateConsole, TypingStepsByWholeCharacters) {
    Console c;
    c.console.run(&c.updater);
    c.clock.advance(1s);
    // "é" as e and a combining accent, and a flag of two code points: one step each.
    c.driver().showUpdaterError("e\u0301\U0001F1EB\U0001F1F7!", [] {});
    c.clock.advance(1250ms);    // the poll at 2.25 s types the first letter
    // The poll typed the first of the 15 prefix characters, so 15 further steps show 16
    // characters: the prefix and the accented letter with its combining mark. Stepping by code
    // points would show a bare "e" here and half a flag one step later.
    c.clock.advance(15 * 12ms); // after "Update failed: "
    EXPECT_EQ(c.tail(1), Transcript{"Update failed: e\u0301"});
    c.clock.advance(12ms);
    EXPECT_EQ(c.tail(1), Transcript{"Update failed: e\u0301\U0001F1EB\U0001F1F7"});
}

} // namespace
} // namespace vorrata

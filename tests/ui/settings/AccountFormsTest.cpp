/*
 * Tests the account forms: the handle field with its delayed check, the sign-up rules, the sign-in
 * form, and the profile section with its name and photo. Two kinds of time are at work. The delay
 * before a handle check runs on a manual clock that the tests advance, while requests travel over
 * HTTP to a fake account service and need the real event loop to be pumped. The fixture connects
 * an account model to that service, and the tests compare what a form shows with the requests the
 * service recorded.
 */
#include "ui/settings/AccountForms.h"

#include "fakes/FakeAccountService.h"
#include "net/QtHttpTransport.h"
#include "support/ManualClock.h"
#include "support/QtPrinters.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPromise>
#include <QScopeGuard>
#include <QThread>
#include <gtest/gtest.h>
#include <qcoro/qcorofuture.h>

#include <atomic>
#include <deque>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vorrata {
namespace {

using namespace std::chrono_literals;
using Status = HandleEntryModel::Status;

/** Runs a name edit to its end. */
void runNameEdit(AccountModel& account) {
    bool done = false;
    // The coroutine takes its references as parameters rather than captures: the lambda object is
    // a temporary that is gone after the first suspension, while parameters live in the
    // coroutine's own frame.
    [](AccountModel& account, bool& done) -> QCoro::Task<void> {
        // A refused edit ends the wait just as a successful one does, so callers learn the outcome
        // from the account or the section, not from here.
        try {
            auto updating = account.updateProfile(std::nullopt, "Pia");
            co_await std::move(updating);
        } catch (...) {
        }
        done = true;
    }(account, done);
    QElapsedTimer waited;
    waited.start();
    while (!done && waited.elapsed() < 10000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    ASSERT_TRUE(done);
}

// Pumps events in real time, whatever a manual clock says. The condition is evaluated once more at
// the end, so one that came true in the last round still counts.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer waited;
    waited.start();
    while (!done() && waited.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

/** A handle check whose answers the test gives, recording what was asked. */
struct Checks {
    std::vector<std::string> asked;
    std::deque<std::shared_ptr<QPromise<HandleAvailability>>> pending;

    // The returned function points back at this object, which must therefore outlive the model
    // using it. It ignores its stop token, so a check the model has given up on can still be
    // answered, and the model has to drop that answer itself.
    HandleEntryModel::Check check() {
        return [this](std::string handle, std::stop_token) -> QCoro::Task<HandleAvailability> {
            asked.push_back(handle);
            auto promise = std::make_shared<QPromise<HandleAvailability>>();
            promise->start();
            pending.push_back(promise);
            QFuture<HandleAvailability> future = promise->future();
            co_return co_await future;
        };
    }
    // Answers the oldest open check first; at least one must be pending. The waiting coroutine is
    // resumed through the event loop, so events are run before the caller looks at the status.
    void answer(HandleAvailability availability) {
        auto promise = pending.front();
        pending.pop_front();
        promise->addResult(std::move(availability));
        promise->finish();
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }
};

TEST(HandleEntry, LocalRulesDecideAtOnceWithoutAsking) {
    test::ManualClock clock;
    Checks checks;
    // The first argument is the handle the account already has. Texts are compared with it after
    // trimming and lower-casing, which is why \" ANN\\n\" counts as unchanged.
    HandleEntryModel entry("ann", 300ms, checks.check(), clock);
    EXPECT_EQ(entry.status(), Status::Unchanged);
    // Lengths 2 and 31 fail while 3 and 30 pass. A dot may stand neither first, last nor next to
    // another dot. A well-formed handle shows Checking at once, before anything has been asked.
    const struct {
        QString text;
        Status status;
    } rows[] = {
        {" ANN\n", Status::Unchanged},
        {"", Status::Idle},
        {"   ", Status::Idle},
        {"ab", Status::Invalid},
        {QString(31, u'a'), Status::Invalid},
        {"a..b", Status::Invalid},
        {".abc", Status::Invalid},
        {"abc.", Status::Invalid},
        {"ab-c", Status::Invalid},
        {"aëb", Status::Invalid},
        {QString(10000, u'a'), Status::Invalid},
        {"abc", Status::Checking},
        {QString(30, u'z'), Status::Checking},
        {"a_b.c", Status::Checking},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text.left(40).toStdString());
        entry.setText(row.text);
        EXPECT_EQ(entry.status(), row.status);
    }
    EXPECT_TRUE(checks.asked.empty()); // the debounce has not passed
    // The last row left a check waiting for its delay. Clearing the text must cancel it, or the
    // second that passes below would send it.
    entry.setText("");
    EXPECT_EQ(entry.message(), "");
    clock.advance(1s);
    EXPECT_TRUE(checks.asked.empty());
}

TEST(HandleEntry, OnePauseOneCheckAndOnlyTheLatestAnswerCounts) {
    test::ManualClock clock;
    Checks checks;
    HandleEntryModel entry(std::nullopt, 300ms, checks.check(), clock);
    entry.setText("anna");
    // Typing restarts the delay. The check for \"anna\" was due at 300 ms, but \"annab\" arrives
    // at 200 ms, so nothing is asked at 499 ms and one check goes out at 500 ms.
    clock.advance(200ms);
    entry.setText("annab");
    clock.advance(299ms);
    EXPECT_TRUE(checks.asked.empty());
    clock.advance(1ms);
    EXPECT_EQ(checks.asked, std::vector<std::string>{"annab"});

    entry.setText("Annabel "); // a new check while the old one is out
    clock.advance(300ms);
    ASSERT_EQ(checks.pending.size(), 2u);
    // Answers come oldest first, so this one belongs to the earlier text. Although it says
    // available, the field must stay on Checking.
    checks.answer({true, std::nullopt}); // for "annab": dropped
    EXPECT_EQ(entry.status(), Status::Checking);
    checks.answer({false, "reserved"});
    EXPECT_EQ(entry.status(), Status::Reserved);
    EXPECT_EQ(entry.tone(), "error");

    // A reason the model does not know and a refusal with no reason both end as Invalid, so an
    // unexpected answer never lets the handle be saved.
    const struct {
        HandleAvailability answer;
        Status status;
        const char* tone;
    } rows[] = {
        {{true, std::nullopt}, Status::Available, "accent"},
        {{false, "taken"}, Status::Taken, "error"},
        {{false, "nope"}, Status::Invalid, "error"},
        {{false, std::nullopt}, Status::Invalid, "error"},
    };
    int n = 0;
    for (const auto& row : rows) {
        // Each round uses a new handle, handle1 to handle4, so that every row starts a check of
        // its own.
        entry.setText(QStringLiteral("handle%1").arg(++n));
        EXPECT_EQ(entry.tone(), "dim");
        clock.advance(300ms);
        checks.answer(row.answer);
        EXPECT_EQ(entry.status(), row.status);
        EXPECT_EQ(entry.tone(), row.tone);
        EXPECT_EQ(entry.canSave(), row.status == Status::Available);
    }
    // A save can still be refused after the check passed. Too many changes has its own message;
    // being signed out falls back to the general one.
    entry.markRefused(ProfileUpdateError(ProfileUpdateError::Kind::TooManyChanges));
    EXPECT_EQ(entry.message(), "You've changed your handle a lot lately. Try again later.");
    entry.markRefused(ProfileUpdateError(ProfileUpdateError::Kind::SignedOut));
    EXPECT_EQ(entry.message(), "Couldn't check. Try again.");
}

TEST(SignupValidation, TheFirstProblemIsTheOneReported) {
    const QString handleRule = "Handles are 3 to 30 characters: a to z, 0 to 9, _ and .";
    const struct {
        QString name, email, password, handle;
        std::optional<QString> problem;
    } rows[] = {
        // Every field wrong: the e-mail address comes first.
        {"", "ann.example.org", "", "", "Enter a valid email address."},
        {"Ann", " \n", "longenough", "ann", "Enter a valid email address."},
        {"", " ann@example.org\n", "short", "", "Password must be at least 8 characters."},
        // Spaces count in a password; a character with a combining mark counts once.
        {"Ann", "a@b", "       x", "ann", std::nullopt},
        {"Ann", "a@b", "pa\u0301ssword", "ann", std::nullopt},
        {"Ann", "a@b", "pa\u0301sswor", "ann", "Password must be at least 8 characters."},
        {" \t\n", "a@b", "longenough", "", "Enter your name."},
        {"Ann", "a@b", "longenough", "  \n", "Pick a handle."},
        {"Ann", "a@b", "longenough", "a", handleRule},
        {"Ann", "a@b", "longenough", "an..n", handleRule},
        {"Ann", "a@b", "longenough", "ann-b", handleRule},
        {"Ann", "a@b", "longenough", QString(31, u'n'), handleRule},
        // The handle is lower-cased and trimmed before the rules.
        {"Ann", "a@b", "longenough", " Ann_B.1 ", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE((row.email + " / " + row.password + " / " + row.handle).toStdString());
        EXPECT_EQ(SignupValidation::problem(row.name, row.email, row.password, row.handle),
                  row.problem);
    }
}

// Holds one service, transport and account model per test. The order of the members matters: the
// account's client uses the transport, and members are destroyed in reverse, so the account goes
// first.
class AccountFormsTest : public testing::Test {
protected:
    test::FakeAccountService fake;
    std::unique_ptr<QtHttpTransport> transport;
    std::unique_ptr<AccountModel> account;
    test::ManualClock clock;

    void SetUp() override {
        fake.addAccount({"ann@example.org", "pw", "Ann", true, "ann", {}});
        OnlineServices services;
        // Allows plain http to this machine, so that the transport may talk to the local fake
        // service.
        services.allowLoopbackHttp = true;
        transport = std::make_unique<QtHttpTransport>(services);
        account = std::make_unique<AccountModel>(AuthClient(fake.base(), *transport, 5s),
                                                 AccountModel::memoryPersistence(),
                                                 [] { return int64_t(1'800'000'000); });
    }
};

TEST_F(AccountFormsTest, SubmitNeedsAnEmailBeyondBlanksAndAPasswordAndKeepsTheTextsAsTyped) {
    SignInForm form(*account, {});
    // Blanks are trimmed from the email only to decide whether it is empty, and a line break is
    // not a blank here. A password of one space is enough, as nothing is trimmed from it.
    const struct {
        QString email;
        QString password;
        bool allowed;
    } rows[] = {
        {"", "pw", false},    {" \t ", "pw", false},  {"a@b.c", "", false},
        {"a@b.c", " ", true}, {"a@b.c ", "pw", true}, {"\n", "pw", true},
    };
    for (const auto& row : rows) {
        form.setEmail(row.email);
        form.setPassword(row.password);
        EXPECT_EQ(form.canSubmit(), row.allowed);
        EXPECT_EQ(form.buttonOpacity(), row.allowed ? 1.0 : 0.5);
    }
    // The trailing space goes to the service as typed; a refused sign-in keeps the password.
    form.setEmail("ann@example.org ");
    form.setPassword("pw");
    form.submit();
    // The form is busy as soon as submit returns. It then blocks a second submit but keeps its
    // button at full opacity, so being busy does not look like a form that is not filled in.
    EXPECT_TRUE(form.working());
    EXPECT_FALSE(form.canSubmit());
    EXPECT_EQ(form.buttonOpacity(), 1.0);
    EXPECT_EQ(form.buttonLabel(), "Signing In...");
    ASSERT_TRUE(waitUntil([&] { return !form.working(); }));
    EXPECT_EQ(fake.requests("POST /api/auth/login").at(0).body,
              R"({"email":"ann@example.org ","password":"pw"})");
    EXPECT_EQ(form.password(), "pw");
    EXPECT_EQ(account->errorMessage(), AccountModel::kBadCredentials);

    // Only the email is corrected. This sign-in succeeds because the password survived the
    // refusal; after success the password is cleared and the email stays.
    form.setEmail("ann@example.org");
    form.submit();
    ASSERT_TRUE(waitUntil([&] { return account->stateName() == "signedIn"; }));
    EXPECT_EQ(form.password(), "");
    EXPECT_EQ(form.email(), "ann@example.org");
}

TEST_F(AccountFormsTest, ProfileNameSaveAndBusy) {
    // The two empty arguments are the photo picker and the step that prepares a picture, neither
    // of which is used here. The section is made before the sign-in and has no handle field until
    // the account has a profile.
    ProfileSection section(*account, clock, {}, {});
    EXPECT_EQ(section.handleEntry(), nullptr);
    account->requestSignIn("ann@example.org", "pw");
    ASSERT_TRUE(waitUntil([&] { return account->stateName() == "signedIn"; }));
    ASSERT_NE(section.handleEntry(), nullptr);
    EXPECT_EQ(section.handleEntry()->status(), Status::Unchanged);
    EXPECT_EQ(section.initial(), "A");
    EXPECT_EQ(section.photoLabel(), "Add Photo...");
    EXPECT_FALSE(section.removeShown());
    // A name can be saved when its trimmed text is neither empty nor the current name. Case
    // counts, so \"ann\" is a change from \"Ann\", while \" Ann \" is not.
    const struct {
        QString name;
        bool canSave;
    } rows[] = {{"Ann", false}, {" Ann ", false}, {"ann", true},
                {"Anna", true}, {"", false},      {"   ", false}};
    for (const auto& row : rows) {
        section.setName(row.name);
        EXPECT_EQ(section.canSaveName(), row.canSave) << row.name.toStdString();
    }
    section.setName("  Anna ");
    section.saveName();
    EXPECT_TRUE(section.busy());
    EXPECT_FALSE(section.canSaveName());
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    // The trimmed name is what gets sent, and the field takes it over once the save is done.
    EXPECT_EQ(fake.requests("PUT /api/me/profile").at(0).body, R"({"displayName":"Anna"})");
    EXPECT_EQ(section.name(), "Anna");
    EXPECT_EQ(section.error(), "");
    EXPECT_EQ(section.initial(), "A");

    // A refused name shows the service's reason in the error line.
    fake.script("PUT /api/me/profile",
                test::FakeReply::json(R"({"error":"invalid_display_name"})", 400));
    section.setName("Bob");
    section.saveName();
    ASSERT_TRUE(waitUntil([&] { return !section.busy(); }));
    // The service's error code is turned into a sentence for the user and not shown raw.
    EXPECT_EQ(section.error(), "Names are 1 to 60 characters.");
}

TEST_F(AccountFormsTest, AHandleCheckStoppedByTypingNeverSetsTheStatus) {
    ProfileSection section(*account, clock, {}, {});
    account->requestSignIn("ann@example.org", "pw");
    ASSERT_TRUE(waitUntil([&] { return section.handleEntry() != nullptr; }));
    HandleEntryModel& entry = *section.handleEntry();
    const std::string route = "GET /api/handles/{h}/available";
    // The first check's answer ("taken") comes late; the second's ("available") at once.
    test::FakeReply late = test::FakeReply::json(R"({"available":false,"reason":"taken"})");
    late.delay = 1500ms;
    // Scripted replies are used up in order, one per request: the first check gets the slow answer
    // and the second the quick one.
    fake.script(route, late);
    fake.script(route, test::FakeReply::json(R"({"available":true})"));

    entry.setText("annabel");
    // The manual clock only ends the typing delay. The request itself takes real time, hence the
    // wait that follows.
    clock.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return fake.requests(route).size() == 1; }));
    // Typed away and back to the same handle while the first check is out: the first one is
    // stopped, so only the new check may answer, though both name the text now shown.
    entry.setText("annabelx");
    entry.setText("annabel");
    // Both edits fall within one delay, so they lead to a single check for the final text. That
    // makes two requests in all, as counted at the end.
    clock.advance(300ms);
    ASSERT_TRUE(waitUntil([&] { return entry.status() == Status::Available; }));
    // Past the late answer's moment: still the second check's outcome.
    QElapsedTimer waited;
    waited.start();
    // The late answer is held for 1.5 seconds of real time, so pumping events for 2.5 seconds goes
    // safely past the moment it would arrive.
    while (waited.elapsed() < 2500) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(entry.status(), Status::Available);
    EXPECT_EQ(fake.requests(route).size(), 2u);
}

TEST_F(AccountFormsTest, ThePhotoComesWithoutCredentialsAndOnlyFromAnAllowedAddress) {
    QImage picture(80, 60, QImage::Format_RGB32);
    picture.fill(Qt::green);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    fake.addAccount({"pic@example.org", "pw", "Pia", false, std::nullopt, jpeg});

    // The last argument lets the section fetch pictures through the given transport.
    ProfileSection section(*account, clock, {}, {}, ProfileSection::fetchWith(*transport));
    account->requestSignIn("pic@example.org", "pw");
    ASSERT_TRUE(waitUntil([&] { return section.photoShown(); }));
    EXPECT_EQ(section.photo().size(), QSize(80, 60));
    EXPECT_EQ(section.photoLabel(), "Change Photo...");
    EXPECT_TRUE(section.removeShown());
    // The request for the picture carries no Authorization header, although the account is signed
    // in by then.
    const auto fetched = fake.requests("GET /avatars/{file}");
    ASSERT_EQ(fetched.size(), 1u);
    EXPECT_EQ(fetched[0].header("Authorization"), "");

    // A profile whose picture lives elsewhere than https (or loopback http here) shows the
    // placeholder and fetches nothing.
    for (const char* address : {"file:///etc/passwd", "http://10.0.0.1/a.jpg", "/avatars/x.jpg"}) {
        // The profile in the reply to a name edit replaces the account's own, which is how each
        // address reaches the section. In turn they are a local file, plain http to another
        // machine, and a path without a host.
        fake.script("PUT /api/me/profile",
                    test::FakeReply::json(
                        QByteArray(R"({"email":"pic@example.org","displayName":"Pia",)"
                                   R"("emailVerified":false,"betaTester":true,"avatarUrl":")") +
                        address + "\"}"));
        EXPECT_NO_THROW(runNameEdit(*account));
        EXPECT_FALSE(section.photoShown()) << address;
    }
    QCoreApplication::processEvents();
    // Still the one fetch from the start: none of the three addresses led to a request.
    EXPECT_EQ(fake.requests("GET /avatars/{file}").size(), 1u);
}

TEST_F(AccountFormsTest, ThePickedFileIsReadAndPreparedOffTheWindowsThread) {
    // The picked file is a named pipe: opening it to read waits for its writer, and the writer
    // waits in turn for the window's thread to answer while the reader waits.
    const std::string path = QDir::homePath().toStdString() + "/picked.jpg";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    std::atomic<bool> readerWaiting = false;
    std::atomic<bool> windowAnswered = false;
    std::atomic<bool> windowBlocked = false;
    std::thread writer([&] {
        // Opening a pipe for writing blocks until someone opens it for reading, so getting past
        // this line shows that the section has begun to read the picked file.
        const int pipe = ::open(path.c_str(), O_WRONLY);
        readerWaiting = true;
        // Waits at most 300 times 100 ms, or 30 seconds. If the window's thread were itself stuck
        // in the read, the writer would give up, note that and write anyway, so the test fails
        // instead of hanging.
        for (int waited = 0; waited < 300 && !windowAnswered; ++waited) {
            std::this_thread::sleep_for(100ms);
        }
        windowBlocked = !windowAnswered;
        const std::string_view bytes = "picture bytes";
        EXPECT_EQ(::write(pipe, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(pipe);
    });
    // Runs on every way out of the test, including a failed assertion, and before the thread
    // object is destroyed; destroying a thread that was not joined would end the program.
    const auto joinWriter = qScopeGuard([&] {
        // A reader that never came: open one so the writer's wait ends.
        windowAnswered = true;
        // A non-blocking open for reading returns at once and also frees a writer still stuck in
        // its own open. It is closed only after the join, since writing to a pipe without a reader
        // raises a signal.
        const int unblock = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        writer.join();
        ::close(unblock);
    });
    QImage picture(40, 30, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(picture.save(&buffer, "JPEG"));
    QThread* const windowThread = QThread::currentThread();
    std::atomic<QThread*> preparedOn = nullptr;
    ProfileSection section(
        *account, clock,
        [path]() -> QCoro::Task<std::optional<QString>> { co_return QString::fromStdString(path); },
        [&preparedOn, jpeg](const QByteArray& bytes) -> std::optional<QByteArray> {
            // Records the thread it runs on. It returns the JPEG only for exactly the bytes the
            // writer sent, so an upload of that JPEG also proves that the file's content arrived
            // whole.
            preparedOn = QThread::currentThread();
            return bytes == "picture bytes" ? std::optional(jpeg) : std::nullopt;
        });
    account->requestSignIn("ann@example.org", "pw");
    ASSERT_TRUE(waitUntil([&] { return account->stateName() == "signedIn"; }));

    section.pickPhoto();
    ASSERT_TRUE(waitUntil([&] { return readerWaiting.load(); }, 30000));
    // Reached only if this thread kept running while the reader waited, which is the point of the
    // test.
    windowAnswered = true;
    ASSERT_TRUE(waitUntil(
        [&] { return fake.requests("PUT /api/me/avatar").size() == 1 && !section.busy(); }));
    EXPECT_FALSE(windowBlocked) << "the picked file was read on the window's thread";
    // Without this check the next one would also pass if the picture had never been prepared.
    EXPECT_NE(preparedOn.load(), nullptr);
    EXPECT_NE(preparedOn.load(), windowThread);
    EXPECT_EQ(fake.requests("PUT /api/me/avatar").at(0).body, jpeg);
    EXPECT_EQ(section.error(), "");
    EXPECT_TRUE(section.removeShown());
}

// A picture file past the bound is refused by its size, before any of it is read or prepared,
// and nothing is sent; one at the bound is read and prepared.
TEST_F(AccountFormsTest, APickedFilePastTheBoundIsRefusedBeforeItIsRead) {
    account->requestSignIn("ann@example.org", "pw");
    ASSERT_TRUE(waitUntil([&] { return account->stateName() == "signedIn"; }));
    const std::string path = QDir::homePath().toStdString() + "/huge.jpg";
    struct Case {
        int64_t size;
        bool prepared;
        const char* error;
    };
    // The second size is 8 GiB. Cut down to 32 bits it would become 0 and slip under the bound, so
    // the comparison has to use the full 64-bit size.
    const Case cases[] = {
        {ProfileSection::kMaxPickedPhotoBytes + 1, false, "That picture is too big."},
        {int64_t{1} << 33, false, "That picture is too big."},
        {ProfileSection::kMaxPickedPhotoBytes, true, "That picture couldn't be read."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        // Sparse: its size is all the disk holds of it.
        const int out = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(out, 0);
        ASSERT_EQ(::ftruncate(out, c.size), 0);
        ::close(out);
        // Stays at -1 unless the preparing step runs. It is declared before the section, whose
        // callback refers to it, so it outlives that section.
        std::atomic<int64_t> preparedSize = -1;
        ProfileSection section(
            *account, clock,
            [path]() -> QCoro::Task<std::optional<QString>> {
                co_return QString::fromStdString(path);
            },
            [&preparedSize](const QByteArray& bytes) -> std::optional<QByteArray> {
                preparedSize = bytes.size();
                // Preparing always fails here, so the file at the bound gets a different message
                // from the ones that are too big, and nothing is uploaded in its case either.
                return std::nullopt;
            });
        section.pickPhoto();
        // Each case has a new section with an empty error line, so an error seen here belongs to
        // this pick and not to the one before.
        ASSERT_TRUE(waitUntil([&] { return !section.error().isEmpty() && !section.busy(); }));
        EXPECT_EQ(section.error(), c.error);
        EXPECT_EQ(preparedSize.load(), c.prepared ? c.size : -1);
    }
    EXPECT_TRUE(fake.requests("PUT /api/me/avatar").empty());
}

} // namespace
} // namespace vorrata

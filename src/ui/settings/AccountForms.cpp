/*
 * Holds the logic behind the account forms: checking a handle while it is typed, signing up,
 * signing in, editing the profile, and painting its round photo. Account state flows in through
 * AccountModel's stateChanged signal, and edits flow back through its coroutines. Work that
 * finishes late is the main hazard: a coroutine can resume after its object has gone or its input
 * has changed. So each one that touches members after a wait first tests a liveness guard, and the
 * handle check and the photo load also compare a generation number taken when they started.
 */
#include "ui/settings/AccountForms.h"

#include "account/ProfileEditor.h"
#include "base/Log.h"
#include "lib/image/ImageDecode.h"

#include <QFile>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QTextBoundaryFinder>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorosignal.h>

#include <algorithm>

namespace vorrata {
namespace {

constexpr std::string_view kComponent = "AccountForms";

using Status = HandleEntryModel::Status;

// Counts characters as a reader sees them, not UTF-16 units: a letter followed by a combining
// accent is one. The finder starts at position 0 and reports only later boundaries, so "ab" gives
// 1, 2, then -1, a count of 2, and empty text gives 0.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) {
        ++count;
    }
    return count;
}

// Narrower than QString::trimmed(), which would also strip line breaks. Text made up of blanks
// alone drives begin up to end, so the second loop does not run and the result is empty.
QString trimmedBlanksAndTabs(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && (text[begin] == u' ' || text[begin] == u'\t')) {
        ++begin;
    }
    while (end > begin && (text[end - 1] == u' ' || text[end - 1] == u'\t')) {
        --end;
    }
    return text.mid(begin, end - begin);
}

} // namespace

// Evaluates at once, so a model built with a current handle starts as Unchanged without asking the
// server, provided that handle is already in normalized form.
HandleEntryModel::HandleEntryModel(std::optional<std::string> current,
                                   std::chrono::milliseconds debounce, Check check,
                                   LoopClock& clock, QObject* parent)
    : QObject(parent), mCurrent(std::move(current)), mDebounce(debounce), mCheck(std::move(check)),
      mClock(&clock) {
    mText = mCurrent ? QString::fromStdString(*mCurrent) : QString();
    evaluate();
}

// A running check holds its own reference to the mAlive flag, so it can still read it after this
// object is gone. The stop request lets the check end early; the flag is what keeps it off the
// dead members.
HandleEntryModel::~HandleEntryModel() {
    *mAlive = false;
    mStop.request_stop();
}

// Expects text already trimmed and in lower case, as both callers pass it: "Ann" would fail the
// pattern below.
bool HandleEntryModel::locallyInvalid(const QString& handle) {
    // Counted in characters as seen; a pasted wall of text fails before any pattern runs.
    if (handle.size() > 30 * 8) {
        return true;
    }
    const int length = graphemeCount(handle);
    if (length < 3 || length > 30) {
        return true;
    }
    // The pattern below allows dots anywhere, so their placement is ruled on here: "a.b" passes,
    // while ".ab", "ab." and "a..b" do not.
    if (handle.startsWith(u'.') || handle.endsWith(u'.') || handle.contains(QStringLiteral(".."))) {
        return true;
    }
    static const QRegularExpression allowed(QStringLiteral("^[a-z0-9_.]+$"));
    return !allowed.match(handle).hasMatch();
}

// Reports just the first problem, in the order email, password, name, handle; nullopt means none
// was found. The handle is normalized as HandleEntryModel does it, so both forms judge it alike.
std::optional<QString> SignupValidation::problem(const QString& displayName, const QString& email,
                                                 const QString& password, const QString& handle) {
    if (!email.trimmed().contains(u'@')) {
        return QStringLiteral("Enter a valid email address.");
    }
    // The password counts as typed: its spaces are characters too.
    if (graphemeCount(password) < 8) {
        return QStringLiteral("Password must be at least 8 characters.");
    }
    if (displayName.trimmed().isEmpty()) {
        return QStringLiteral("Enter your name.");
    }
    const QString normalized = handle.trimmed().toLower();
    if (normalized.isEmpty()) {
        return QStringLiteral("Pick a handle.");
    }
    if (HandleEntryModel::locallyInvalid(normalized)) {
        return QStringLiteral("Handles are 3 to 30 characters: a to z, 0 to 9, _ and .");
    }
    return std::nullopt;
}

QString HandleEntryModel::normalized() const {
    return mText.trimmed().toLower();
}

// Each change of the raw text starts over, even one of case or outer spaces that leaves the
// normalized handle the same.
void HandleEntryModel::setText(const QString& text) {
    if (text == mText) {
        return;
    }
    mText = text;
    emit textChanged();
    evaluate();
}

void HandleEntryModel::setStatus(Status status) {
    if (status != mStatus) {
        mStatus = status;
        emit statusChanged();
    }
}

// Cancels whatever check came before, then settles the status locally if it can and asks the
// server only for a handle that passes. The new generation is taken before any early return, so
// clearing the field also makes a pending answer stale.
void HandleEntryModel::evaluate() {
    mStop.request_stop();
    mStop = std::stop_source();
    ++mGeneration;
    const QString handle = normalized();
    if (handle.isEmpty()) {
        setStatus(Status::Idle);
        return;
    }
    // Comes before the format test, so the user's existing handle is not called invalid should it
    // break the local rules.
    if (mCurrent && handle.toStdString() == *mCurrent) {
        setStatus(Status::Unchanged);
        return;
    }
    if (locallyInvalid(handle)) {
        setStatus(Status::Invalid);
        return;
    }
    setStatus(Status::Checking);
    const uint64_t generation = mGeneration;
    std::stop_token stop = mStop.get_token();
    // Waits for a pause in typing. If "ann" is scheduled under generation 4 and "anna" follows
    // before the delay ends, the first callback finds 4 against 5 and returns, so only "anna" is
    // sent.
    mClock->callAfter(mDebounce, this, [this, generation, stop, text = handle.toStdString()] {
        if (generation != mGeneration || stop.stop_requested()) {
            return;
        }
        runCheck(text, generation, stop);
    });
}

// Takes the handle and the stop token by value because they must outlive the caller, whose
// callback ends at the first suspension.
QCoro::Task<void> HandleEntryModel::runCheck(std::string handle, uint64_t generation,
                                             std::stop_token stop) {
    std::shared_ptr<bool> alive = mAlive;
    Status status = Status::Failed;
    try {
        auto checking = mCheck(handle, stop);
        const HandleAvailability answer = co_await std::move(checking);
        if (answer.available) {
            status = Status::Available;
        } else if (answer.reason == "taken") {
            status = Status::Taken;
        } else if (answer.reason == "reserved") {
            // Reasons other than "taken" and "reserved" count as a fault of the handle's form.
            status = Status::Reserved;
        } else {
            status = Status::Invalid;
        }
    } catch (...) {
        logCaught(kComponent, "checking the handle failed");
        status = Status::Failed;
    }
    // The alive flag has to be tested first, since the later conditions read members. An answer is
    // used only if it belongs to the newest evaluation and to the text now in the field.
    if (!*alive || stop.stop_requested() || generation != mGeneration ||
        normalized().toStdString() != handle) {
        co_return;
    }
    setStatus(status);
}

// Turns a refusal met while saving into the same statuses a check produces, so the entry can
// explain it. Kinds not about the handle, such as Network, become Failed.
void HandleEntryModel::markRefused(const ProfileUpdateError& error) {
    using K = ProfileUpdateError::Kind;
    switch (error.kind()) {
    case K::Taken:
        setStatus(Status::Taken);
        break;
    case K::Invalid:
        setStatus(Status::Invalid);
        break;
    case K::Reserved:
        setStatus(Status::Reserved);
        break;
    case K::TooManyChanges:
        setStatus(Status::TooManyChanges);
        break;
    default:
        setStatus(Status::Failed);
        break;
    }
}

QString HandleEntryModel::statusName() const {
    // Indexed by the status's numeric value, so the names must stay in the order of the Status
    // enumerators, with one for each.
    static const char* const kNames[] = {"idle",      "checking",       "available",
                                         "unchanged", "taken",          "invalid",
                                         "reserved",  "tooManyChanges", "failed"};
    return QString::fromLatin1(kNames[static_cast<int>(mStatus)]);
}

QString HandleEntryModel::message() const {
    switch (mStatus) {
    case Status::Idle:
        return {};
    case Status::Checking:
        return QStringLiteral("Checking.");
    case Status::Available:
        return QStringLiteral("Available.");
    case Status::Unchanged:
        return QStringLiteral("That's your handle.");
    case Status::Taken:
        return QStringLiteral("That handle is taken.");
    case Status::Invalid:
        return QStringLiteral("3 to 30 characters: a to z, 0 to 9, _ and .");
    case Status::Reserved:
        return QStringLiteral("That handle is reserved.");
    case Status::TooManyChanges:
        return QStringLiteral("You've changed your handle a lot lately. Try again later.");
    case Status::Failed:
        return QStringLiteral("Couldn't check. Try again.");
    }
    return {};
}

QString HandleEntryModel::tone() const {
    switch (mStatus) {
    case Status::Idle:
    case Status::Checking:
        return QStringLiteral("dim");
    case Status::Available:
    case Status::Unchanged:
        return QStringLiteral("accent");
    // Failed checks share this tone with refused handles, and so would a newly added status unless
    // it is given a case.
    default:
        return QStringLiteral("error");
    }
}

SignInForm::SignInForm(AccountModel& account, std::function<void(const QUrl&)> openUrl,
                       QObject* parent)
    : QObject(parent), mAccount(&account), mOpenUrl(std::move(openUrl)) {
    connect(mAccount, &AccountModel::stateChanged, this, &SignInForm::changed);
    // The password is dropped as soon as a sign-in is accepted, and kept after a refusal so that
    // it can be corrected and sent again.
    connect(mAccount, &AccountModel::signInFinished, this, [this](bool accepted) {
        if (accepted && !mPassword.isEmpty()) {
            mPassword.clear();
            emit changed();
        }
    });
}

void SignInForm::setEmail(const QString& email) {
    if (email != mEmail) {
        mEmail = email;
        emit changed();
    }
}

void SignInForm::setPassword(const QString& password) {
    if (password != mPassword) {
        mPassword = password;
        emit changed();
    }
}

bool SignInForm::working() const {
    return mAccount->state() == AccountModel::State::Working;
}

// The password is tested as typed, so one made of spaces counts, while an email of only blanks and
// tabs does not. Working blocks a second request during the first.
bool SignInForm::canSubmit() const {
    return !working() && !trimmedBlanksAndTabs(mEmail).isEmpty() && !mPassword.isEmpty();
}

QString SignInForm::buttonLabel() const {
    return working() ? QStringLiteral("Signing In...") : QStringLiteral("Sign In");
}

void SignInForm::submit() {
    if (canSubmit()) {
        mAccount->requestSignIn(mEmail, mPassword);
    }
}

void SignInForm::openJoin() {
    if (mOpenUrl) {
        // The leading slash makes this replace the base address's whole path: a base with path /v1
        // gives /join, not /v1/join.
        mOpenUrl(mAccount->client().baseURL().resolved(QUrl(QStringLiteral("/join"))));
    }
}

void SignInForm::openForgot() {
    if (mOpenUrl) {
        mOpenUrl(mAccount->client().baseURL().resolved(QUrl(QStringLiteral("/forgot"))));
    }
}

ProfileSection::ProfileSection(AccountModel& account, LoopClock& clock, ChooseFile chooseFile,
                               Prepare prepare, FetchPhoto fetchPhoto, QObject* parent)
    : QObject(parent), mAccount(&account), mClock(&clock), mChooseFile(std::move(chooseFile)),
      mPrepare(std::move(prepare)), mFetchPhoto(std::move(fetchPhoto)) {
    // The signal covers later changes; the direct call below picks up a profile that is already
    // there.
    connect(mAccount, &AccountModel::stateChanged, this, &ProfileSection::loadProfile);
    loadProfile();
}

// The returned function keeps a reference to the transport, which must therefore outlive it. A
// failed request and any status but 200 both come back as nullopt.
ProfileSection::FetchPhoto ProfileSection::fetchWith(HttpTransport& transport) {
    return [&transport](QUrl url) -> QCoro::Task<std::optional<QByteArray>> {
        HttpRequest request;
        request.url = std::move(url);
        request.maxBodyBytes = kMaxPhotoBytes;
        auto sending = transport.send(std::move(request), {});
        HttpResult result = co_await std::move(sending);
        auto* response = std::get_if<HttpResponse>(&result);
        if (response == nullptr || response->status != 200) {
            co_return std::nullopt;
        }
        co_return std::move(response->body);
    };
}

// Fetches, then decodes on a worker thread, testing after each wait that the section lives and the
// photo is still the wanted one. If photo A starts as generation 1 and B as 2, A's late bytes are
// dropped. A failure leaves the photo empty.
QCoro::Task<void> ProfileSection::loadPhoto(QUrl url, uint64_t generation) {
    QPointer<ProfileSection> self(this);
    auto fetching = mFetchPhoto(std::move(url));
    const std::optional<QByteArray> bytes = co_await std::move(fetching);
    if (!self || generation != mPhotoGeneration || !bytes) {
        co_return;
    }
    // The lambda holds its own QByteArray, which keeps the bytes behind the string_view valid
    // while the worker decodes.
    auto decoding = QtConcurrent::run([data = *bytes] {
        return ImageDecode::fromBytes(
            std::string_view(data.constData(), static_cast<size_t>(data.size())), 256);
    });
    QImage picture = co_await decoding;
    if (!self || generation != mPhotoGeneration || picture.isNull()) {
        co_return;
    }
    mPhoto = std::move(picture);
    emit photoChanged();
}

void ProfileSection::loadProfile() {
    const auto& profile = mAccount->profile();
    // The account's state can change without its profile changing, for example while it is
    // working. Returning here keeps the name and handle being typed, which the rest of this method
    // would overwrite.
    if (profile == mShown) {
        return;
    }
    const std::optional<QUrl> oldPhoto = mShown ? mShown->avatarURL : std::nullopt;
    const std::optional<QUrl> newPhoto = profile ? profile->avatarURL : std::nullopt;
    // Saving just a name leaves the address equal, so the photo stays. When it differs, the
    // generation rises even if there is no new photo, which discards a fetch still running for the
    // old one.
    if (oldPhoto != newPhoto) {
        ++mPhotoGeneration;
        if (!mPhoto.isNull()) {
            mPhoto = QImage();
            emit photoChanged();
        }
        // Only an absolute address is fetched; the transport then refuses all but https
        // (and loopback http where allowed), and no credential goes with it.
        if (newPhoto && mFetchPhoto && !newPhoto->isRelative() && !newPhoto->host().isEmpty()) {
            loadPhoto(*newPhoto, mPhotoGeneration);
        }
    }
    mShown = profile;
    if (mHandle) {
        // Deletion waits for the event loop, so an entry whose signal or method is still on the
        // call stack can finish first.
        mHandle->deleteLater();
        mHandle = nullptr;
    }
    if (profile) {
        mName = QString::fromStdString(profile->displayName);
        AccountModel* account = mAccount;
        // The check captures the account pointer, not this section, so it does not depend on the
        // section while it runs. With a 300 ms delay, keys struck 100 ms apart lead to one
        // request, 300 ms after the last.
        mHandle = new HandleEntryModel(
            profile->handle, std::chrono::milliseconds(300),
            [account](std::string handle, std::stop_token stop) -> QCoro::Task<HandleAvailability> {
                // The editor is a local of the coroutine, so it stays alive until the answer
                // arrives.
                ProfileEditor editor(account->client(), account->store());
                auto checking = editor.availability(std::move(handle), std::move(stop));
                co_return co_await std::move(checking);
            },
            *mClock, this);
        connect(mHandle, &HandleEntryModel::statusChanged, this, &ProfileSection::changed);
    }
    emit changed();
}

void ProfileSection::setName(const QString& name) {
    if (name != mName) {
        mName = name;
        emit changed();
    }
}

// Compares the trimmed name, the form saveName() sends: with "Ann" saved, typing "Ann " offers
// nothing to save.
bool ProfileSection::canSaveName() const {
    const QString trimmed = mName.trimmed();
    return mShown && !busy() && !trimmed.isEmpty() && trimmed.toStdString() != mShown->displayName;
}

bool ProfileSection::canSaveHandle() const {
    return mHandle && mHandle->canSave() && !busy();
}

QString ProfileSection::initial() const {
    if (!mShown || mShown->displayName.empty()) {
        return {};
    }
    const QString name = QString::fromStdString(mShown->displayName);
    // Cuts at the first grapheme boundary, so a letter with a combining accent or an emoji of
    // several units is not split. Upper-casing can lengthen the result: "ß" becomes "SS".
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return name.left(end < 0 ? name.size() : end).toUpper();
}

QString ProfileSection::photoLabel() const {
    return removeShown() ? QStringLiteral("Change Photo...") : QStringLiteral("Add Photo...");
}

// Goes by the profile's address, not by the loaded picture, so the photo can be removed even while
// it is being fetched or has failed to load.
bool ProfileSection::removeShown() const {
    return mShown && mShown->avatarURL.has_value();
}

// The shared path for name and photo edits: it marks the section busy, awaits the edit and turns a
// failure into mError. The edit is taken by value because its closure must stay alive in this
// coroutine's frame while the task it returned is suspended.
QCoro::Task<void> ProfileSection::runEdit(std::function<QCoro::Task<void>()> edit) {
    QPointer<ProfileSection> self(this);
    // A count rather than a flag, since edits can overlap: removePhoto() does not test for a
    // running one. With two under way it falls from 2 to 1 when the first ends.
    ++mBusy;
    emit changed();
    QString error;
    try {
        auto editing = edit();
        co_await std::move(editing);
    } catch (const ProfileUpdateError& failure) {
        error = QString::fromUtf8(failure.message().data(),
                                  static_cast<qsizetype>(failure.message().size()));
    } catch (...) {
        logCaught(kComponent, "editing the profile failed");
        error = QString::fromUtf8(
            ProfileUpdateError(ProfileUpdateError::Kind::Network).message().data());
    }
    if (!self) {
        co_return;
    }
    // Assigned on success too, where it is empty, so a finished edit clears the previous message.
    mError = error;
    --mBusy;
    emit changed();
}

void ProfileSection::saveName() {
    if (!canSaveName()) {
        return;
    }
    const std::string name = mName.trimmed().toStdString();
    AccountModel* account = mAccount;
    runEdit([account, name]() { return account->updateProfile(std::nullopt, name); });
}

void ProfileSection::saveHandle() {
    if (!canSaveHandle()) {
        return;
    }
    saveHandleTask(mHandle->normalized().toStdString());
}

// Separate from runEdit() because a refusal goes to the handle entry as a status, leaving mError
// as it was.
QCoro::Task<void> ProfileSection::saveHandleTask(std::string handle) {
    QPointer<ProfileSection> self(this);
    // A changed profile makes loadProfile() replace the entry during the save, so the one being
    // saved is tracked here and may be null afterwards.
    QPointer<HandleEntryModel> entry(mHandle);
    ++mBusy;
    emit changed();
    std::optional<ProfileUpdateError> failure;
    try {
        auto saving = mAccount->updateProfile(std::move(handle), std::nullopt);
        co_await std::move(saving);
    } catch (const ProfileUpdateError& error) {
        failure = error;
    } catch (...) {
        logCaught(kComponent, "saving the handle failed");
        failure = ProfileUpdateError(ProfileUpdateError::Kind::Network);
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        mError.clear();
    } else if (entry) {
        entry->markRefused(*failure);
    }
    --mBusy;
    emit changed();
}

void ProfileSection::pickPhoto() {
    pickAndUpload();
}

// Gets a path, reads the file on a worker thread, then prepares and uploads it as one edit.
// Cancelling, or a file that cannot be opened or read, ends it quietly.
QCoro::Task<void> ProfileSection::pickAndUpload() {
    QPointer<ProfileSection> self(this);
    std::optional<QString> file;
    if (mChooseFile) {
        auto choosing = mChooseFile();
        file = co_await std::move(choosing);
    } else {
        // Without a chooser the view is asked instead. Waiting begins only once this signal has
        // been delivered, so the view must call fileChosen() later, not from within its handler,
        // and must call it on cancel too.
        emit fileWanted();
        const QString answered = co_await qCoro(this, &ProfileSection::fileAnswered);
        if (!answered.isEmpty()) {
            file = answered;
        }
    }
    if (!self || !file) {
        co_return;
    }
    // Three outcomes: bytes set for success, tooLarge for a file over the bound, and neither for
    // one that could not be read.
    struct Picked {
        std::optional<QByteArray> bytes;
        bool tooLarge = false;
    };
    auto reading = QtConcurrent::run([path = *file]() -> Picked {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly)) {
            return {};
        }
        // A file's size is known before a byte of it is read; a pipe, or a file that grows
        // meanwhile, is read no further than one byte past the bound.
        if (in.size() > kMaxPickedPhotoBytes) {
            return {std::nullopt, true};
        }
        QByteArray bytes;
        while (bytes.size() <= kMaxPickedPhotoBytes) {
            const QByteArray chunk =
                in.read(std::min<qint64>(1 << 20, kMaxPickedPhotoBytes + 1 - bytes.size()));
            if (chunk.isEmpty()) {
                break;
            }
            bytes += chunk;
        }
        if (bytes.size() > kMaxPickedPhotoBytes) {
            return {std::nullopt, true};
        }
        // An empty chunk means either the end or an error, so the error is tested after the loop
        // and partial bytes are dropped.
        if (in.error() != QFileDevice::NoError) {
            return {};
        }
        return {std::move(bytes), false};
    });
    Picked picked = co_await reading;
    if (!self) {
        co_return;
    }
    if (picked.tooLarge) {
        // Sent through runEdit() as an edit that fails, so the message reaches mError like any
        // other. The unreachable co_return makes the lambda a coroutine, which delivers the
        // exception when awaited.
        runEdit([]() -> QCoro::Task<void> {
            throw ProfileUpdateError(ProfileUpdateError::Kind::TooLarge);
            co_return;
        });
        co_return;
    }
    if (!picked.bytes) {
        co_return;
    }
    const std::optional<QByteArray> bytes = std::move(picked.bytes);
    AccountModel* account = mAccount;
    Prepare prepare = mPrepare;
    // Captures copies instead of this, so preparing and uploading need nothing from the section.
    // The prepare function runs on a worker thread and must not touch GUI objects.
    auto uploading = runEdit([account, prepare, data = *bytes]() -> QCoro::Task<void> {
        auto preparing = QtConcurrent::run([prepare, data] { return prepare(data); });
        const std::optional<QByteArray> jpeg = co_await preparing;
        if (!jpeg) {
            throw ProfileUpdateError(ProfileUpdateError::Kind::Unreadable);
        }
        auto sending = account->uploadAvatar(*jpeg);
        co_await std::move(sending);
    });
    co_await std::move(uploading);
}

void ProfileSection::fileChosen(const QUrl& file) {
    // A cancelled dialog can pass an empty address: it is not a local file, so it becomes an empty
    // string, which pickAndUpload() takes as no choice.
    emit fileAnswered(file.isLocalFile() ? file.toLocalFile() : QString());
}

void ProfileSection::removePhoto() {
    AccountModel* account = mAccount;
    runEdit([account]() { return account->removeAvatar(); });
}

ProfilePhoto::ProfilePhoto(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void ProfilePhoto::setSection(ProfileSection* section) {
    if (section == mSection) {
        return;
    }
    if (mSection) {
        // Without this, the former section would go on triggering repaints here.
        disconnect(mSection, nullptr, this, nullptr);
    }
    mSection = section;
    if (mSection) {
        connect(mSection, &ProfileSection::photoChanged, this, [this] { update(); });
    }
    emit sectionChanged();
    update();
}

void ProfilePhoto::paint(QPainter* painter) {
    if (!mSection || mSection->photo().isNull()) {
        return;
    }
    const QImage picture = mSection->photo();
    // Fill the square: crop the longer side to the middle.
    const int side = std::min(picture.width(), picture.height());
    // For a 400 × 300 picture the side is 300 and the source starts at x = 50, y = 0, losing 50
    // pixels on the left and right.
    const QRect source((picture.width() - side) / 2, (picture.height() - side) / 2, side, side);
    QPainterPath circle;
    circle.addEllipse(boundingRect());
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip must be set before drawing, as it affects only later painting. In an item that is
    // not square the ellipse is not a circle and the picture is stretched to fit.
    painter->setClipPath(circle);
    painter->drawImage(boundingRect(), picture, source);
}

} // namespace vorrata

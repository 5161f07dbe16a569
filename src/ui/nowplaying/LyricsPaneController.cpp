/*
 * Gives a QML lyrics pane its inputs as properties and the resulting display as simple values. The
 * setters store and announce a change, and once componentComplete has run, those that affect the
 * shown song also call reload. The model's displayChanged is passed on, after which kind, message,
 * plainText and timedLines read the model's current display.
 */
#include "ui/nowplaying/LyricsPaneController.h"

#include <type_traits>
#include <utility>

namespace vorrata {

namespace {

// Joins several lambdas into one object with all their call operators, so std::visit picks the
// lambda by the held type. No lambda here is generic, so a new alternative in the display's
// variant fails to compile until it gets a case.
template <class... F> struct Overloaded : F... { using F::operator()...; };
// Lets the compiler deduce the lambda types from the braces.
template <class... F> Overloaded(F...) -> Overloaded<F...>;

} // namespace

LyricsPaneController::LyricsPaneController(QObject* parent) : QObject(parent) {
    // The library may still be set from QML, which makes the model again.
    mModel = std::make_unique<LyricsModel>(defaultRead());
    connect(mModel.get(), &LyricsModel::displayChanged, this,
            &LyricsPaneController::displayChanged);
}

// Clearing mOwnRead keeps the given read: setLibrary then leaves this model in place.
LyricsPaneController::LyricsPaneController(LyricsModel::Read read, QObject* parent)
    : QObject(parent), mModel(std::make_unique<LyricsModel>(std::move(read))), mOwnRead(false) {
    connect(mModel.get(), &LyricsModel::displayChanged, this,
            &LyricsPaneController::displayChanged);
}

LyricsPaneController::~LyricsPaneController() = default;

// Without a library the read finds nothing stored for any song, so loads still finish and the
// display follows from the look-up and job flags.
LyricsModel::Read LyricsPaneController::defaultRead() const {
    if (!mLibrary) {
        return [](const std::string&) { return std::optional<StoredLyrics>(); };
    }
    return LyricsModel::databaseRead(mLibrary->owner());
}

void LyricsPaneController::setSongId(const QString& songId) {
    if (songId == mSongId) {
        return;
    }
    mSongId = songId;
    emit songIdChanged();
    // Before componentComplete the value is only stored; the first load picks it up.
    if (mStarted) {
        reload();
    }
}

void LyricsPaneController::setLookupOn(bool on) {
    if (on == mLookupOn) {
        return;
    }
    mLookupOn = on;
    emit lookupOnChanged();
    if (mStarted) {
        reload();
    }
}

void LyricsPaneController::setJobRunning(bool running) {
    if (running == mJobRunning) {
        return;
    }
    mJobRunning = running;
    emit jobRunningChanged();
    if (mStarted) {
        reload();
    }
}

void LyricsPaneController::setResolvedSongId(const QString& songId) {
    if (songId == mResolvedSongId) {
        return;
    }
    mResolvedSongId = songId;
    emit resolvedSongIdChanged();
    // Only a resolve of the song on show can change what is displayed; an empty id means no song,
    // even when mSongId is empty too.
    if (mStarted && !songId.isEmpty() && songId == mSongId) {
        reload();
    }
}

// Reloads when the "count" entry moved and "songId" names the shown song. Going from count 4 to 5
// for this song reloads; the same step for another song is stored and announced only.
void LyricsPaneController::setLyricsChange(const QVariantMap& change) {
    if (change == mLyricsChange) {
        return;
    }
    // Compared before mLyricsChange is overwritten, or the two counts would always be equal.
    const bool counted =
        change.value(QStringLiteral("count")) != mLyricsChange.value(QStringLiteral("count"));
    mLyricsChange = change;
    emit lyricsChangeChanged();
    if (mStarted && counted && change.value(QStringLiteral("songId")).toString() == mSongId) {
        reload();
    }
}

void LyricsPaneController::setLibrary(LibraryModel* library) {
    if (library == mLibrary) {
        return;
    }
    mLibrary = library;
    if (mOwnRead) {
        // Destroying the old model also drops its connection, and its unfinished loads find a null
        // pointer and end unheard. The new model therefore has to be connected again.
        mModel = std::make_unique<LyricsModel>(defaultRead());
        connect(mModel.get(), &LyricsModel::displayChanged, this,
                &LyricsPaneController::displayChanged);
    }
    emit libraryChanged();
}

// QML calls this after the initial property values are set, so they lead to one load instead of
// one for each property.
void LyricsPaneController::componentComplete() {
    mStarted = true;
    reload();
}

void LyricsPaneController::reload() {
    // Calls may overlap; the model's generation lets the last one win.
    mModel->load(mSongId.toStdString(), mLookupOn, mJobRunning);
}

// The names are what QML compares against, so they must change together with it. Empty means that
// no load has been applied yet, unlike "none", which is an answer.
QString LyricsPaneController::kind() const {
    const auto& display = mModel->display();
    if (!display) {
        return {};
    }
    return std::visit(
        Overloaded{
            [](const LyricsDisplay::Timed&) { return QStringLiteral("timed"); },
            [](const LyricsDisplay::Plain&) { return QStringLiteral("plain"); },
            [](const LyricsDisplay::Instrumental&) { return QStringLiteral("instrumental"); },
            [](const LyricsDisplay::None&) { return QStringLiteral("none"); },
            [](const LyricsDisplay::Looking&) { return QStringLiteral("looking"); },
            [](const LyricsDisplay::NotYet&) { return QStringLiteral("notYet"); },
        },
        display->value);
}

QString LyricsPaneController::message() const {
    const auto& display = mModel->display();
    if (!display) {
        return {};
    }
    return std::visit(
        Overloaded{
            [](const LyricsDisplay::Timed&) { return QString(); },
            [](const LyricsDisplay::Plain&) { return QString(); },
            [](const LyricsDisplay::Instrumental&) { return QStringLiteral("Instrumental."); },
            [](const LyricsDisplay::None&) { return QStringLiteral("No lyrics for this song."); },
            [](const LyricsDisplay::Looking&) { return QStringLiteral("Looking for lyrics..."); },
            [](const LyricsDisplay::NotYet&) { return QStringLiteral("No lyrics yet."); },
        },
        display->value);
}

QString LyricsPaneController::plainText() const {
    const auto& display = mModel->display();
    if (!display) {
        return {};
    }
    if (const auto* plain = std::get_if<LyricsDisplay::Plain>(&display->value)) {
        return QString::fromStdString(plain->text);
    }
    return {};
}

// Returns a reference, so the empty case needs a static vector to point to. Otherwise it points
// into the model's display and is valid only until that display or the model is replaced; don't
// keep it across a displayChanged.
const std::vector<LyricLine>& LyricsPaneController::timedLines() const {
    static const std::vector<LyricLine> kNone;
    const auto& display = mModel->display();
    if (display) {
        if (const auto* timed = std::get_if<LyricsDisplay::Timed>(&display->value)) {
            return timed->lines;
        }
    }
    return kNone;
}

} // namespace vorrata

/*
 * Gathers a new album cover from a chosen file, from raw bytes or from an online lookup, and holds
 * it until the album is saved. Each source runs as a coroutine that passes the picture through
 * ImageIntake and hands the outcome to arrived(), which stores it as the pending cover. The
 * coroutines hold the model by QPointer, so it may be destroyed while they wait. mFetching admits
 * one lookup at a time.
 */
#include "ui/editing/ArtWellModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "ui/kit/ImageIntake.h"

#include <QMimeData>

#include <exception>
#include <utility>

namespace vorrata {

namespace {

// The parameters are taken by value, so the coroutine's frame owns them after the caller has
// returned.
QCoro::Task<> runFileIntake(QPointer<ArtWellModel> self, QString path) {
    auto read = ImageIntake::fromFile(std::move(path));
    const std::optional<std::string> bytes = co_await std::move(read);
    // The model may have gone during the wait; the QPointer is then null and the picture is
    // dropped.
    if (self) {
        self->arrived(bytes);
    }
}

QCoro::Task<> runBytesIntake(QPointer<ArtWellModel> self, QByteArray data) {
    auto normalised = ImageIntake::fromBytes(std::move(data));
    const std::optional<std::string> bytes = co_await std::move(normalised);
    if (self) {
        self->arrived(bytes);
    }
}

QCoro::Task<> runLookup(QPointer<ArtWellModel> self, MetadataRunner::AlbumArtFetch fetch,
                        std::string artist, std::string album) {
    // Declared outside the try block, so a failed lookup still reaches lookupEnded below, with no
    // bytes.
    std::optional<std::string> bytes;
    // An exception that escaped here would skip lookupEnded, leaving mFetching true and the button
    // on "Searching...".
    try {
        auto found = fetch(std::move(artist), std::move(album));
        std::optional<std::string> raw = co_await std::move(found);
        if (raw) {
            auto normalised = ImageIntake::fromBytes(
                QByteArray(raw->data(), static_cast<qsizetype>(raw->size())));
            bytes = co_await std::move(normalised);
        }
    } catch (const std::exception& error) {
        log("ArtWellModel", std::string("album art lookup failed: ") + error.what());
    }
    if (self) {
        self->lookupEnded(bytes);
    }
}

bool isBlank(const QString& text) {
    // Kept in a local because the string_view points into it and owns nothing.
    const QByteArray utf8 = text.toUtf8();
    return trimSpacesAndTabs(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())))
        .empty();
}

} // namespace

ArtWellModel::ArtWellModel(QObject* parent) : QObject(parent) {}

ArtWellModel::~ArtWellModel() = default;

MetadataRunner* ArtWellModel::runner() const {
    return mRunner.data();
}

void ArtWellModel::setRunner(MetadataRunner* model) {
    if (model == mRunner) {
        return;
    }
    mRunner = model;
    emit runnerChanged();
}

void ArtWellModel::setChooser(ImageFileChooser* chooser) {
    if (chooser == mChooser) {
        return;
    }
    mChooser = chooser;
    emit chooserChanged();
}

void ArtWellModel::setSearchArtist(const QString& artist) {
    if (artist == mSearchArtist) {
        return;
    }
    // Compared before and after the change, so canFetchChanged goes out only when the answer
    // flips: with an album set, artist "" to "A" emits it, "A" to "Ab" does not.
    const bool could = canFetch();
    mSearchArtist = artist;
    emit searchChanged();
    if (could != canFetch()) {
        emit canFetchChanged();
    }
}

void ArtWellModel::setSearchAlbum(const QString& album) {
    if (album == mSearchAlbum) {
        return;
    }
    const bool could = canFetch();
    mSearchAlbum = album;
    emit searchChanged();
    if (could != canFetch()) {
        emit canFetchChanged();
    }
}

void ArtWellModel::setCurrentArtPath(const QString& path) {
    if (path == mCurrentArtPath) {
        return;
    }
    mCurrentArtPath = path;
    emit currentArtPathChanged();
}

std::optional<std::string> ArtWellModel::pendingForSave() const {
    // Null means no new cover was taken in, which is different from an empty array: that one would
    // still be passed on.
    if (mPending.isNull()) {
        return std::nullopt;
    }
    return mPending.toStdString();
}

void ArtWellModel::setDropTargeted(bool targeted) {
    if (targeted == mDropTargeted) {
        return;
    }
    mDropTargeted = targeted;
    emit dropTargetedChanged();
}

bool ArtWellModel::canFetch() const {
    return !mFetching && !isBlank(mSearchArtist) && !isBlank(mSearchAlbum);
}

QString ArtWellModel::buttonText() const {
    return mFetching ? QStringLiteral("Searching...") : QStringLiteral("Get Album Art");
}

void ArtWellModel::chooseImageFile() {
    if (!mChooser) {
        return;
    }
    const QPointer<ArtWellModel> self(this);
    // The answer may come after the model is gone, hence the QPointer; an absent path changes
    // nothing.
    mChooser->choose([self](std::optional<QString> path) {
        if (self && path) {
            self->acceptFile(*path);
        }
    });
}

void ArtWellModel::getAlbumArt() {
    if (!canFetch() || !mRunner || !mRunner->albumArtFetch) {
        return;
    }
    // Must precede runLookup: a QCoro task starts running at once, and a lookup that ended without
    // waiting would call setFetching(false) first, leaving the model stuck on fetching.
    setFetching(true);
    runLookup(QPointer<ArtWellModel>(this), mRunner->albumArtFetch, mSearchArtist.toStdString(),
              mSearchAlbum.toStdString());
}

void ArtWellModel::acceptFile(const QString& path) {
    // The returned task is dropped on purpose; a QCoro coroutine runs on without it.
    runFileIntake(QPointer<ArtWellModel>(this), path);
}

void ArtWellModel::acceptBytes(QByteArray bytes) {
    runBytesIntake(QPointer<ArtWellModel>(this), std::move(bytes));
}

void ArtWellModel::arrived(const std::optional<std::string>& bytes) {
    // A picture that could not be read, or was not found, leaves an earlier pending cover in
    // place.
    if (!bytes) {
        return;
    }
    mPending = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    emit pendingArtDataChanged();
}

void ArtWellModel::lookupEnded(const std::optional<std::string>& bytes) {
    // Ended before the picture is announced, so listeners of pendingArtDataChanged see the lookup
    // as finished. It also runs when nothing was found.
    setFetching(false);
    arrived(bytes);
}

void ArtWellModel::setFetching(bool fetching) {
    if (fetching == mFetching) {
        return;
    }
    mFetching = fetching;
    emit fetchingChanged();
    // canFetch() depends on mFetching, so its signal goes out with each change here, without the
    // comparison the search setters make.
    emit canFetchChanged();
}

} // namespace vorrata

/*
 * Runs the editing form of one song, from the first fill to the save. setTrack fills it from the
 * track in memory; load then starts two independent reads, one for the lyrics state and one for
 * the edit fields, and applyFields fills the form again and makes saving possible. Typing is told
 * by comparing the fields with seeds kept from the last fill. The waiting functions hold model and
 * library through guarded pointers and test them again after a wait. The song must be set before
 * load, which does nothing without an id.
 */
#include "ui/editing/TrackInfoDialogModel.h"

#include "database/LibraryPaths.h"
#include "library/AlbumThumbs.h"
#include "lyrics/LyricsInfoLine.h"
#include "ui/editing/EditingRules.h"
#include "ui/editing/EditingTasks.h"
#include "ui/library/LibraryModel.h"

#include <utility>

namespace vorrata {

namespace {

QString text(const std::optional<std::string>& value) {
    return QString::fromStdString(value.value_or(std::string()));
}

// The lyrics state: the stored row, then whether the file may take it.
QCoro::Task<> readLyricsState(QPointer<TrackInfoDialogModel> self, QPointer<MetadataRunner> library,
                              std::string songId, int64_t generation) {
    std::optional<StoredLyrics> stored;
    bool canSave = false;
    try {
        if (library) {
            auto read = library->storedLyrics(songId);
            stored = co_await std::move(read);
        }
        // Tested again because the library may have gone during the first wait. If this second
        // read throws, the lyrics already read are still shown, with saving to the file off.
        if (library) {
            auto check = library->canSaveLyricsToFile(songId);
            canSave = co_await std::move(check);
        }
    } catch (const std::exception& error) {
        log("TrackInfoDialogModel",
            std::string("reading the lyrics state failed: ") + error.what());
    }
    if (self) {
        self->applyLyricsState(generation, std::move(stored), canSave);
    }
}

QCoro::Task<> runSaveLyricsToFile(QPointer<TrackInfoDialogModel> self,
                                  QPointer<MetadataRunner> library, std::string songId) {
    try {
        if (library) {
            auto write = library->saveLyricsToFile(songId);
            co_await std::move(write);
        }
    } catch (const std::exception& error) {
        log("TrackInfoDialogModel",
            std::string("saving lyrics to the file failed: ") + error.what());
    }
    if (!self) {
        co_return;
    }
    // The state is read again even when the write threw, so the sheet shows what is stored and not
    // what was asked for. The fields are read after it, for the lyrics box.
    self->reloadLyricsState();
    std::optional<MetadataEdit> fields;
    try {
        if (library) {
            auto read = library->editFields(songId);
            fields = co_await std::move(read);
        }
    } catch (const std::exception& error) {
        log("TrackInfoDialogModel", std::string("reading edit fields failed: ") + error.what());
    }
    if (self) {
        self->refreshLyricsText(fields);
    }
}

QCoro::Task<> runRemoveLyrics(QPointer<TrackInfoDialogModel> self, QPointer<MetadataRunner> library,
                              std::string songId) {
    try {
        if (library) {
            auto remove = library->removeLyrics(songId);
            co_await std::move(remove);
        }
    } catch (const std::exception& error) {
        log("TrackInfoDialogModel", std::string("removing lyrics failed: ") + error.what());
    }
    if (self) {
        self->reloadLyricsState();
    }
}

} // namespace

TrackInfoDialogModel::TrackInfoDialogModel(QObject* parent) : QObject(parent) {
    mArtWell.setParent(this);
    // Writes to the field properties emit fieldsChanged as well, so the cover search follows what
    // is typed, not just what was loaded.
    connect(this, &TrackInfoDialogModel::fieldsChanged, this, [this] {
        mArtWell.setSearchArtist(mArtist);
        mArtWell.setSearchAlbum(mAlbum);
    });
    // Whether Save may run follows what the number fields hold.
    connect(this, &TrackInfoDialogModel::fieldsChanged, this,
            &TrackInfoDialogModel::stateChanged);
}

TrackInfoDialogModel::~TrackInfoDialogModel() {
    // Leaves the sheets while the model is still whole, so they keep no reference to a form being
    // destroyed.
    if (mSheets) {
        mSheets->leave(*this);
    }
    // The well is a member, not a heap object, so it is detached from its parent and QObject never
    // deletes it as a child.
    mArtWell.setParent(nullptr);
}

void TrackInfoDialogModel::setSheets(OpenSheets* sheets) {
    if (joinSheets(mSheets, sheets, *this, *this)) {
        emit sheetsChanged();
    }
}

// The lyrics are left out and compared with their own seed, since refreshLyricsText renews them
// alone.
TrackInfoDialogModel::Texts TrackInfoDialogModel::texts() const {
    return {mTitle, mArtist, mAlbum,       mAlbumArtist, mComposer,
            mGenre, mYear,   mTrackNumber, mDiscNumber};
}

// A running save outranks the comparison. A differing form counts as refused both for a year such
// as "19x9" and while the stored row is not loaded, because canSave covers both.
SheetForm::State TrackInfoDialogModel::formState() const {
    if (mSaving) {
        return State::Saving;
    }
    if (texts() == mSeeded && mLyrics == mLyricsSeed && !mArtWell.hasPending()) {
        return State::Unchanged;
    }
    return canSave() ? State::Changed : State::Refused;
}

void TrackInfoDialogModel::saveForQuit(std::function<void(bool stored)> done) {
    mQuitSaves.join([this] { return mSaving; }, [this] { save(); }, std::move(done));
}

MetadataRunner* TrackInfoDialogModel::runner() const {
    return mRunner.data();
}

void TrackInfoDialogModel::setRunner(MetadataRunner* model) {
    if (model == mRunner) {
        return;
    }
    mRunner = model;
    mArtWell.setRunner(model);
    emit runnerChanged();
}

QString TrackInfoDialogModel::songId() const {
    return QString::fromStdString(mTrack.id);
}

void TrackInfoDialogModel::setSongId(const QString& id) {
    const std::string wanted = id.toStdString();
    if (mRunner) {
        for (const Track& track : mRunner->library().tracks()) {
            if (track.id == wanted) {
                setTrack(track);
                return;
            }
        }
    }
    // An id not found, or one set before the runner, still gives a track holding just that id, so
    // load can ask for the row; until then the fields are empty.
    Track unknown{};
    unknown.id = wanted;
    setTrack(unknown);
}

void TrackInfoDialogModel::setTrack(const Track& track) {
    mTrack = track;
    mTitle = QString::fromStdString(track.title);
    mArtist = QString::fromStdString(track.artistName);
    mAlbum = QString::fromStdString(track.albumName);
    mAlbumArtist = text(track.albumArtist);
    // The track value has no composer, genre or lyrics to offer; these stay empty until
    // applyFields brings the row.
    mComposer.clear();
    mGenre.clear();
    mYear = numberText(track.year);
    mTrackNumber = numberText(track.trackNumber);
    mDiscNumber = numberText(track.discNumber);
    mLyrics.clear();
    mLyricsSeed.clear();
    QString art;
    if (track.albumArtPath && !track.albumArtPath->empty()) {
        const auto file =
            AlbumThumbs::imageURL(track.albumId, track.albumArtPath, LibraryPaths::artDirectory());
        art = file ? QString::fromStdString(file->string()) : QString();
    }
    mArtWell.setCurrentArtPath(art);
    // Taken after the last field is set and before the signals, so a listener asking for formState
    // does not see the fresh fill as typing.
    mSeeded = texts();
    emit trackChanged();
    emit fieldsChanged();
}

QString TrackInfoDialogModel::subtitle() const {
    return QString::fromStdString(mTrack.title);
}

// Before the row is loaded, composer, genre and lyrics are mere blanks; a save then would send
// them as the song's values.
bool TrackInfoDialogModel::canSave() const {
    return mLoaded && !mSaving && !refused();
}

bool TrackInfoDialogModel::refused() const {
    return !takesNumberText(mYear) || !takesNumberText(mTrackNumber) ||
           !takesNumberText(mDiscNumber);
}

QString TrackInfoDialogModel::yearHint() const {
    return numberHint(mYear, QStringLiteral("year"));
}

QString TrackInfoDialogModel::trackNumberHint() const {
    return numberHint(mTrackNumber, QStringLiteral("track number"));
}

QString TrackInfoDialogModel::discNumberHint() const {
    return numberHint(mDiscNumber, QStringLiteral("disc number"));
}

QString TrackInfoDialogModel::lyricsLine() const {
    return mLyricsChecked ? QString::fromStdString(lyricsInfoLine(mStoredLyrics))
                          : QStringLiteral(" ");
}

MetadataEdit TrackInfoDialogModel::edit() const {
    MetadataEdit edit;
    edit.title = mTitle.toStdString();
    edit.artist = mArtist.toStdString();
    edit.album = mAlbum.toStdString();
    edit.albumArtist = mAlbumArtist.toStdString();
    edit.composer = mComposer.toStdString();
    edit.genre = mGenre.toStdString();
    // "1999" gives 1999 and an empty field gives none, but "19x9" gives none too. A save therefore
    // has to pass canSave first, or a slip would be sent as a cleared year.
    edit.year = intOrNil(mYear);
    edit.trackNumber = intOrNil(mTrackNumber);
    edit.discNumber = intOrNil(mDiscNumber);
    edit.lyrics = mLyrics.toStdString();
    // The lyrics as loaded go along with the typed ones. Before loading, the seed is just the
    // cleared text, so it is not sent.
    if (mLoaded) {
        edit.originalLyrics = mLyricsSeed.toStdString();
    }
    return edit;
}

void TrackInfoDialogModel::load() {
    if (!mRunner || mTrack.id.empty()) {
        return;
    }
    reloadLyricsState();
    // Either read may end first. A throw arrives in applyFields as no fields, the same as a
    // missing row.
    EditingTasks::deliver(QPointer<TrackInfoDialogModel>(this), mRunner->editFields(mTrack.id),
                          std::optional<MetadataEdit>(),
                          [](TrackInfoDialogModel& self, std::optional<MetadataEdit> fields) {
                              self.applyFields(fields);
                          });
}

void TrackInfoDialogModel::reloadLyricsState() {
    // With reads 4 and 5 both running, the result of 4 is dropped by applyLyricsState even when it
    // comes in last.
    const int64_t generation = ++mLyricsGeneration;
    readLyricsState(QPointer<TrackInfoDialogModel>(this), mRunner, mTrack.id, generation);
}

void TrackInfoDialogModel::applyLyricsState(int64_t generation, std::optional<StoredLyrics> stored,
                                            bool canSave) {
    if (generation != mLyricsGeneration) {
        return;
    }
    mStoredLyrics = std::move(stored);
    mCanSaveLyrics = canSave;
    mLyricsChecked = true;
    emit lyricsStateChanged();
}

void TrackInfoDialogModel::applyFields(const std::optional<MetadataEdit>& fields) {
    if (!fields) {
        emit loadEnded();
        return; // "Save" stays disabled for the life of the sheet
    }
    mTitle = QString::fromStdString(fields->title);
    mArtist = QString::fromStdString(fields->artist);
    mAlbum = QString::fromStdString(fields->album);
    mAlbumArtist = QString::fromStdString(fields->albumArtist);
    mComposer = QString::fromStdString(fields->composer);
    mGenre = QString::fromStdString(fields->genre);
    mYear = numberText(fields->year);
    mTrackNumber = numberText(fields->trackNumber);
    mDiscNumber = numberText(fields->discNumber);
    mLyrics = QString::fromStdString(fields->lyrics);
    // The seeds and mLoaded are set before fieldsChanged, which also raises stateChanged through
    // the constructor's connection; listeners then find canSave and formState already right.
    mLyricsSeed = mLyrics;
    mSeeded = texts();
    mLoaded = true;
    emit fieldsChanged();
    emit stateChanged();
    emit loadEnded();
}

void TrackInfoDialogModel::refreshLyricsText(const std::optional<MetadataEdit>& fields) {
    // Typed lyrics win: a box seeded with "la" and now holding "la la" is left alone. An untouched
    // box takes the row's text and its seed moves along, so the form does not count as changed.
    if (!fields || mLyrics != mLyricsSeed) {
        return;
    }
    mLyrics = QString::fromStdString(fields->lyrics);
    mLyricsSeed = mLyrics;
    emit fieldsChanged();
}

void TrackInfoDialogModel::save() {
    if (!canSave() || !mRunner) {
        return;
    }
    // Set before the library is called, so a second save() stops at canSave and a result that
    // comes at once still finds the flag set. A throw also reaches saveEnded, as a failure text.
    mSaving = true;
    mFailureText.clear();
    emit stateChanged();
    EditingTasks::deliverSave(QPointer<TrackInfoDialogModel>(this),
                              mRunner->saveTrackEdit(mTrack.id, edit(), mArtWell.pendingForSave()));
}

// Works without a runner too: the write is skipped, and the lyrics state is read again all the
// same.
void TrackInfoDialogModel::saveLyricsToFile() {
    runSaveLyricsToFile(QPointer<TrackInfoDialogModel>(this), mRunner, mTrack.id);
}

void TrackInfoDialogModel::removeLyrics() {
    runRemoveLyrics(QPointer<TrackInfoDialogModel>(this), mRunner, mTrack.id);
}

// The shared save helper gets the outcome with the flag, the failure text and two callbacks, one
// asking for the sheet to close and one announcing the new state.
void TrackInfoDialogModel::saveEnded(const std::optional<std::string>& failure) {
    mQuitSaves.saveEnded(
        failure, mSaving, mFailureText, [this] { emit closeRequested(); },
        [this] { emit stateChanged(); });
}

} // namespace vorrata

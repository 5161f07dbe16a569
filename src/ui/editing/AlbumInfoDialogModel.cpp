/*
 * Holds the text fields and cover of one album while they are edited. setAlbum fills the form from
 * the library's album, load() asks for the stored row, and applyFields puts that row in the fields
 * and makes saving possible. save() sends the fields with any pending cover and ends in saveEnded.
 * mSeeded keeps the texts as last filled in, the baseline that tells typing from an untouched
 * form. Set the runner before the album id, as the lookup goes through it.
 */
#include "ui/editing/AlbumInfoDialogModel.h"

#include "database/LibraryPaths.h"
#include "library/AlbumThumbs.h"
#include "ui/editing/EditingRules.h"
#include "ui/editing/EditingTasks.h"
#include "ui/library/LibraryModel.h"

#include <utility>

namespace vorrata {

namespace {

QString artFile(const std::string& albumId, const std::optional<std::string>& artPath) {
    if (!artPath || artPath->empty()) {
        return {};
    }
    const auto file = AlbumThumbs::imageURL(albumId, artPath, LibraryPaths::artDirectory());
    return file ? QString::fromStdString(file->string()) : QString();
}

} // namespace

AlbumInfoDialogModel::AlbumInfoDialogModel(QObject* parent) : QObject(parent) {
    mArtWell.setParent(this);
    // The online lookup searches what the fields say now.
    connect(this, &AlbumInfoDialogModel::fieldsChanged, this, [this] {
        mArtWell.setSearchArtist(mAlbumArtist);
        mArtWell.setSearchAlbum(mName);
    });
    // Whether Save may run follows what the year holds.
    connect(this, &AlbumInfoDialogModel::fieldsChanged, this,
            &AlbumInfoDialogModel::stateChanged);
}

AlbumInfoDialogModel::~AlbumInfoDialogModel() {
    // mSheets is a QPointer, null if the window's sheets were destroyed first.
    if (mSheets) {
        mSheets->leave(*this);
    }
    // The well is a member, so it leaves the child list before QObject's destructor deletes the
    // children that remain.
    mArtWell.setParent(nullptr);
}

void AlbumInfoDialogModel::setSheets(OpenSheets* sheets) {
    if (joinSheets(mSheets, sheets, *this, *this)) {
        emit sheetsChanged();
    }
}

SheetForm::State AlbumInfoDialogModel::formState() const {
    if (mSaving) {
        return State::Saving;
    }
    // Tested before canSave(), so an untouched form counts as Unchanged even before the row is
    // loaded. A touched one is Refused until then, or while the year is no number.
    if (texts() == mSeeded && !mArtWell.hasPending()) {
        return State::Unchanged;
    }
    return canSave() ? State::Changed : State::Refused;
}

void AlbumInfoDialogModel::saveForQuit(std::function<void(bool stored)> done) {
    // save() may return without starting anything; mSaving is then still false, and the first
    // callback reports that.
    mQuitSaves.join([this] { return mSaving; }, [this] { save(); }, std::move(done));
}

MetadataRunner* AlbumInfoDialogModel::runner() const {
    return mRunner.data();
}

void AlbumInfoDialogModel::setRunner(MetadataRunner* model) {
    if (model == mRunner) {
        return;
    }
    mRunner = model;
    mArtWell.setRunner(model);
    emit runnerChanged();
}

QString AlbumInfoDialogModel::albumId() const {
    return QString::fromStdString(mAlbum.id);
}

void AlbumInfoDialogModel::setAlbumId(const QString& id) {
    const std::string wanted = id.toStdString();
    if (mRunner) {
        for (const Album& album : mRunner->library().albums()) {
            if (album.id == wanted) {
                setAlbum(album);
                return;
            }
        }
    }
    // With no runner or no matching album only the id is kept and the name and artist go blank.
    // load() can still read the row, since the id is all it needs from the album.
    Album unknown{};
    unknown.id = wanted;
    setAlbum(unknown);
}

void AlbumInfoDialogModel::setAlbum(const Album& album) {
    mAlbum = album;
    mName = QString::fromStdString(album.name);
    mAlbumArtist = QString::fromStdString(album.artistName);
    // Genre is not taken from the album; it stays blank until applyFields brings the stored one.
    mGenre.clear();
    mYear = numberText(album.year);
    mArtWell.setCurrentArtPath(artFile(album.id, album.artPath));
    // Taken before the signals go out, so a listener that asks for formState() compares with the
    // new texts.
    mSeeded = texts();
    emit albumChanged();
    emit fieldsChanged();
}

QString AlbumInfoDialogModel::subtitle() const {
    return QString::fromStdString(mAlbum.name);
}

bool AlbumInfoDialogModel::canSave() const {
    return mLoaded && !mSaving && !refused();
}

QString AlbumInfoDialogModel::yearHint() const {
    return numberHint(mYear, QStringLiteral("year"));
}

AlbumMetadataEdit AlbumInfoDialogModel::edit() const {
    AlbumMetadataEdit edit;
    edit.albumName = mName.toStdString();
    edit.albumArtist = mAlbumArtist.toStdString();
    edit.genre = mGenre.toStdString();
    edit.year = intOrNil(mYear);
    return edit;
}

void AlbumInfoDialogModel::load() {
    // Nothing is read in this case, and loadEnded is not emitted.
    if (!mRunner || mAlbum.id.empty()) {
        return;
    }
    EditingTasks::deliver(QPointer<AlbumInfoDialogModel>(this),
                          mRunner->albumEditFields(mAlbum.id), std::optional<AlbumMetadataEdit>(),
                          [](AlbumInfoDialogModel& self, std::optional<AlbumMetadataEdit> fields) {
                              self.applyFields(fields);
                          });
}

void AlbumInfoDialogModel::applyFields(const std::optional<AlbumMetadataEdit>& fields) {
    if (!fields) {
        emit loadEnded();
        return; // "Save" stays disabled; the fields stay editable
    }
    mName = QString::fromStdString(fields->albumName);
    mAlbumArtist = QString::fromStdString(fields->albumArtist);
    mGenre = QString::fromStdString(fields->genre);
    mYear = numberText(fields->year);
    // The stored row becomes the new baseline, so text that merely came from the database does not
    // count as a change.
    mSeeded = texts();
    mLoaded = true;
    emit fieldsChanged();
    emit stateChanged();
    emit loadEnded();
}

void AlbumInfoDialogModel::save() {
    // canSave() is false while a save runs, so a second call does nothing.
    if (!canSave() || !mRunner) {
        return;
    }
    // Set before the save is handed over, so a listener of stateChanged already sees the form as
    // saving.
    mSaving = true;
    mFailureText.clear();
    emit stateChanged();
    // The edit and the cover are gathered at this point; text typed afterwards is not part of this
    // save.
    EditingTasks::deliverSave(QPointer<AlbumInfoDialogModel>(this),
                              mRunner->saveAlbumEdit(mAlbum.id, edit(), mArtWell.pendingForSave()));
}

void AlbumInfoDialogModel::saveEnded(const std::optional<std::string>& failure) {
    // Nothing else in this class ends a save once save() has set mSaving, so each save must arrive
    // here, or canSave and canCancel stay false.
    mQuitSaves.saveEnded(
        failure, mSaving, mFailureText, [this] { emit closeRequested(); },
        [this] { emit stateChanged(); });
}

} // namespace vorrata

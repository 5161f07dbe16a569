/*
 * Holds an editable copy of one playlist's details and hands it over to be stored.
 * setPlaylistValue() fills the fields and keeps a snapshot of them, with which formState()
 * compares the current fields. save() turns `saving` on, waits for a chosen picture if there is
 * one, and then starts a coroutine that passes the details to mSave or, without it, to the edit
 * chain. The outcome reaches saveEnded(), and mQuitSaves links it with the callbacks given to
 * saveForQuit().
 */
#include "ui/playlists/PlaylistDetailsModel.h"

#include "base/UnicodeText.h"
#include "ui/playlists/PlaylistPageRules.h"

#include <utility>

namespace vorrata {

PlaylistDetailsModel::PlaylistDetailsModel(QObject* parent) : QObject(parent) {}

PlaylistDetailsModel::~PlaylistDetailsModel() {
    if (mSheets) {
        mSheets->leave(*this);
    }
}

void PlaylistDetailsModel::setSheets(OpenSheets* sheets) {
    if (joinSheets(mSheets, sheets, *this, *this)) {
        emit sheetsChanged();
    }
}

SheetForm::State PlaylistDetailsModel::formState() const {
    if (mSaving) {
        return State::Saving;
    }
    // A picture still in its crop is not in the fields yet, so it has to be asked for separately
    // to count as a change.
    const bool picture = mPicturePending && mPicturePending();
    // Both sides come from details(), which trims the description but not the name: a space added
    // at the end of the name counts as a change, one at the end of the description does not.
    return details() == mOpened && !picture ? State::Unchanged : State::Changed;
}

void PlaylistDetailsModel::saveForQuit(std::function<void(bool stored)> done) {
    mQuitSaves.join([this] { return mSaving; }, [this] { save(); }, std::move(done));
}

LibraryEditChain* PlaylistDetailsModel::edits() const {
    return mEdits.data();
}

void PlaylistDetailsModel::setEdits(LibraryEditChain* model) {
    if (model == mEdits) {
        return;
    }
    mEdits = model;
    emit editsChanged();
}

PlaylistValue PlaylistDetailsModel::playlist() const {
    return PlaylistValue(mPlaylist);
}

void PlaylistDetailsModel::setPlaylist(const PlaylistValue& playlist) {
    setPlaylistValue(playlist.value);
}

void PlaylistDetailsModel::setPlaylistValue(Playlist playlist) {
    // A fresh value of the playlist being edited must not overwrite unsaved changes or a save
    // under way. Another id, or an empty one, always replaces the fields.
    if (playlist.id == mPlaylist.id && !mPlaylist.id.empty() && formState() != State::Unchanged) {
        return;
    }
    mPlaylist = std::move(playlist);
    mName = QString::fromStdString(mPlaylist.name);
    mDescription = QString::fromStdString(mPlaylist.description.value_or(std::string()));
    mTags.clear();
    for (const std::string& tag : mPlaylist.tags) {
        mTags.append(QString::fromStdString(tag));
    }
    mCoverBgPath = mPlaylist.coverBgPath;
    mCoverFont = mPlaylist.coverFont;
    mCoverFontColor = mPlaylist.coverFontColor;
    mCoverShadow = mPlaylist.coverShadow;
    mTitleStyle = mPlaylist.titleStyle;
    // Taken from the filled fields rather than from the playlist, so conversions do not look like
    // edits: an absent description has become an empty text on both sides.
    mOpened = details();
    emit playlistChanged();
    emit fieldsChanged();
}

bool PlaylistDetailsModel::isSystem() const {
    return PlaylistPage::isSystem(mPlaylist.id);
}

PlaylistValue PlaylistDetailsModel::preview() const {
    // The background alone: neither the stored cover nor the pile of the playlist's art may
    // stand in for a cover the user has not made yet.
    Playlist shown{};
    shown.id = kPreviewId;
    shown.name = mName.toStdString();
    shown.trackCount = 0;
    shown.coverBgPath = mCoverBgPath;
    shown.coverFont = mCoverFont;
    shown.coverFontColor = mCoverFontColor;
    shown.coverShadow = mCoverShadow;
    shown.titleStyle = mTitleStyle;
    return PlaylistValue(std::move(shown));
}

QString PlaylistDetailsModel::coverActionTitle() const {
    return mCoverBgPath ? QStringLiteral("Edit Cover") : QStringLiteral("Add Cover");
}

void PlaylistDetailsModel::setCoverBgPath(std::optional<std::string> path) {
    // An absent path and an empty one are different values here, and coverActionTitle() offers
    // "Add Cover" only for the absent one.
    if (path == mCoverBgPath) {
        return;
    }
    mCoverBgPath = std::move(path);
    emit fieldsChanged();
}

void PlaylistDetailsModel::setCoverFont(std::optional<std::string> key) {
    if (key == mCoverFont) {
        return;
    }
    mCoverFont = std::move(key);
    emit fieldsChanged();
}

void PlaylistDetailsModel::setCoverFontColor(std::optional<std::string> color) {
    if (color == mCoverFontColor) {
        return;
    }
    mCoverFontColor = std::move(color);
    emit fieldsChanged();
}

void PlaylistDetailsModel::setCoverShadow(bool shadow) {
    if (shadow == mCoverShadow) {
        return;
    }
    mCoverShadow = shadow;
    emit fieldsChanged();
}

void PlaylistDetailsModel::setTitleStyle(const CoverTitleStyle& style) {
    if (style == mTitleStyle) {
        return;
    }
    mTitleStyle = style;
    emit fieldsChanged();
}

PlaylistDetails PlaylistDetailsModel::details() const {
    PlaylistDetails details;
    details.id = mPlaylist.id;
    // The library model trims the name and renames only when it changed.
    details.name = mName.toStdString();
    details.description = std::string(trimWhiteSpace(mDescription.toStdString()));
    for (const QString& tag : mTags) {
        details.tags.push_back(tag.toStdString());
    }
    details.coverBackground = mCoverBgPath;
    details.coverFont = mCoverFont;
    details.coverFontColor = mCoverFontColor;
    details.coverShadow = mCoverShadow;
    details.titleStyle = mTitleStyle;
    return details;
}

void PlaylistDetailsModel::save() {
    if (mSaving) {
        return;
    }
    // Set before the picture is applied, so a second save() during that wait returns at once and
    // cancel() does not close the sheet.
    mSaving = true;
    emit savingChanged();
    // A picture chosen and not yet cropped is what the person last did to the cover: saving
    // without it would drop it without a word.
    if (mApplyPendingPicture && mApplyPendingPicture()) {
        // pictureApplied() has to come after the call above has returned: it ignores a report that
        // arrives while this flag is still off.
        mAwaitingPicture = true;
        return;
    }
    // The returned task is not awaited; a QCoro task starts at once and runs on without it.
    runSave(details());
}

void PlaylistDetailsModel::pictureApplied(bool written) {
    if (!mAwaitingPicture) {
        return;
    }
    mAwaitingPicture = false;
    if (written) {
        // The fields are read now rather than when save() was called, so a background path set by
        // applying the picture is included.
        runSave(details());
        return;
    }
    // The picture stays in its crop, the sheet open: nothing was saved.
    mSaving = false;
    emit savingChanged();
    mQuitSaves.ended(false);
}

void PlaylistDetailsModel::cancel() {
    if (!mSaving) {
        emit closed();
    }
}

QCoro::Task<> PlaylistDetailsModel::runSave(PlaylistDetails details) {
    // The model may be destroyed while the save is awaited, so after the wait its members are
    // reached only through this pointer.
    QPointer<PlaylistDetailsModel> self(this);
    mFailureText.clear();
    std::optional<std::string> failure;
    // mSave takes precedence over the edit chain. With neither set, nothing is awaited and the
    // save ends without a failure.
    if (mSave) {
        auto saved = mSave(std::move(details));
        failure = co_await std::move(saved);
    } else if (mEdits) {
        auto saved = mEdits->savePlaylistDetails(std::move(details));
        failure = co_await std::move(saved);
    }
    if (self) {
        self->saveEnded(failure);
    }
}

void PlaylistDetailsModel::saveEnded(const std::optional<std::string>& failure) {
    // Stored, `saving` stays on until the sheet is gone.
    mQuitSaves.saveEnded(
        failure, mSaving, mFailureText, [this] { emit closed(); },
        [this] { emit savingChanged(); });
}

} // namespace vorrata

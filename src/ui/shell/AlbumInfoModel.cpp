/*
 * Keeps one optional album; `request` and `clear` both go through `setPending`, where a single
 * comparison decides whether the properties notify.
 */
#include "ui/shell/AlbumInfoModel.h"

#include <utility>

namespace vorrata {

AlbumInfoModel::AlbumInfoModel(std::function<std::optional<Album>(const std::string&)> findAlbum,
                               QObject* parent)
    : QObject(parent), mFindAlbum(std::move(findAlbum)) {}

void AlbumInfoModel::setPending(std::optional<Album> album) {
    if (album == mPending) {
        return;
    }
    mPending = std::move(album);
    emit pendingChanged();
}

QString AlbumInfoModel::pendingId() const {
    // A null string stands for no pending album, here and in the two getters below.
    return mPending ? QString::fromStdString(mPending->id) : QString();
}

QString AlbumInfoModel::pendingName() const {
    return mPending ? QString::fromStdString(mPending->name) : QString();
}

QString AlbumInfoModel::pendingArtistName() const {
    return mPending ? QString::fromStdString(mPending->artistName) : QString();
}

void AlbumInfoModel::request(const QString& albumId) {
    // Calling an empty `std::function` would throw, so without a finder a request does nothing.
    if (!mFindAlbum) {
        return;
    }
    if (auto album = mFindAlbum(albumId.toStdString())) {
        setPending(std::move(album));
    }
}

void AlbumInfoModel::clear() {
    setPending(std::nullopt);
}

} // namespace vorrata

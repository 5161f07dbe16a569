/*
 * Keeps a copy of the archived playlists for the screen, turns it into row maps, and sends restore
 * and delete requests on as library edits. setLibrary copies the list, follows its change signal
 * and builds mApply, which runs an edit through the chain from setEdits and reloads the library
 * afterwards. Deleting takes two steps: askDeleteForever puts a playlist in mPending, and
 * confirmDeleteForever or cancelDeleteForever empties it. An action leaves the rows alone; they
 * change when the library reports a new list.
 */
#include "ui/playlists/ArchivedPlaylistsModel.h"

#include "ui/library/LibraryValues.h"
#include "ui/library/LibraryModel.h"

#include <unicode/datefmt.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <memory>

namespace vorrata {

namespace {

// ICU's dates run to about ±2.9e17 years; any stored number stays far inside that once
// limited to ±1e16 ms (some 300,000 years), so a wild value prints a wild date, no failure.
constexpr double kDateLimitMs = 1e16;

// Writes the day in ICU's default time zone. An empty locale name means ICU's default locale, and
// a format that can't be made gives an empty text.
std::string mediumDate(int64_t ms, const std::string& localeName) {
    const icu::Locale locale =
        localeName.empty() ? icu::Locale::getDefault() : icu::Locale(localeName.c_str());
    std::unique_ptr<icu::DateFormat> format(
        icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
    if (!format) {
        return {};
    }
    // The largest 64-bit value, about 9.2e18, comes down to 1e16 here.
    const double when = std::max(-kDateLimitMs, std::min(kDateLimitMs, static_cast<double>(ms)));
    icu::UnicodeString text;
    format->format(when, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

} // namespace

ArchivedPlaylistsModel::ArchivedPlaylistsModel(QObject* parent) : QObject(parent) {}

LibraryModel* ArchivedPlaylistsModel::library() const {
    return mLibrary.data();
}

void ArchivedPlaylistsModel::setLibrary(LibraryModel* model) {
    if (model == mLibrary) {
        return;
    }
    // The previous library must stop refreshing the rows before the pointer moves, because the
    // handler reads mLibrary and not the sender.
    disconnect(mConnection);
    mLibrary = model;
    mPlaylists = mLibrary ? mLibrary->archivedPlaylists() : std::vector<Playlist>();
    if (mLibrary) {
        mConnection = connect(mLibrary, &LibraryModel::archivedPlaylistsChanged, this, [this] {
            mPlaylists = mLibrary->archivedPlaylists();
            emit rowsChanged();
        });
        QPointer<ArchivedPlaylistsModel> self(this);
        mApply = [self](std::vector<LibraryEdit::Change> changes) {
            // The chain is looked up at the time of the edit, so setEdits and setLibrary may be
            // called in either order. Without a chain the edit is dropped.
            if (!self || !self->mEdits) {
                return;
            }
            // The lambda captures nothing and takes its values as parameters, which are copied
            // into the coroutine's frame. Captures would die with the temporary lambda at the
            // first suspension.
            [](QPointer<LibraryEditChain> chain, QPointer<LibraryModel> model,
               std::vector<LibraryEdit::Change> edits) -> QCoro::Task<> {
                auto applied = chain->applyEdits(std::move(edits));
                co_await std::move(applied);
                // The library may have been destroyed while the edit was being applied.
                if (model) {
                    auto reloaded = model->reload();
                    co_await std::move(reloaded);
                }
            }(self->mEdits, self->mLibrary, std::move(changes));
        };
    }
    emit libraryChanged();
    emit rowsChanged();
}

void ArchivedPlaylistsModel::useList(std::vector<Playlist> playlists, ApplyAndReload apply) {
    mPlaylists = std::move(playlists);
    mApply = std::move(apply);
    emit rowsChanged();
}

QVariantList ArchivedPlaylistsModel::rows() const {
    QVariantList rows;
    for (const Playlist& playlist : mPlaylists) {
        rows.append(QVariantMap{
            {QStringLiteral("id"), QString::fromStdString(playlist.id)},
            {QStringLiteral("name"), QString::fromStdString(playlist.name)},
            {QStringLiteral("subtitle"),
             QString::fromStdString(subtitle(playlist.trackCount, playlist.archivedAt))},
            {QStringLiteral("playlist"), QVariant::fromValue(PlaylistValue(playlist))}});
    }
    return rows;
}

QString ArchivedPlaylistsModel::pendingId() const {
    return mPending ? QString::fromStdString(mPending->id) : QString();
}

QString ArchivedPlaylistsModel::alertMessage() const {
    return mPending ? QString::fromStdString(alertText(mPending->name)) : QString();
}

void ArchivedPlaylistsModel::apply(std::vector<LibraryEdit::Change> changes) {
    if (mApply) {
        mApply(std::move(changes));
    }
}

void ArchivedPlaylistsModel::showPlaylists(const QVariantList& playlists) {
    mPlaylists.clear();
    for (const QVariant& entry : playlists) {
        mPlaylists.push_back(PlaylistValue::fromMap(entry.toMap()));
    }
    emit rowsChanged();
}

// The signal goes out before the edit and whether or not there is anything to apply it.
void ArchivedPlaylistsModel::restore(const QString& playlistId) {
    emit editStarted(QStringLiteral("restorePlaylist"), playlistId);
    apply({{LibraryEdit::RestorePlaylist{playlistId.toStdString()}}});
}

// Stores a copy, so the alert keeps its name and id even if the list is replaced while it shows.
// An unknown id changes nothing and emits nothing.
void ArchivedPlaylistsModel::askDeleteForever(const QString& playlistId) {
    for (const Playlist& playlist : mPlaylists) {
        if (playlist.id == playlistId.toStdString()) {
            mPending = playlist;
            emit pendingChanged();
            return;
        }
    }
}

void ArchivedPlaylistsModel::confirmDeleteForever() {
    if (!mPending) {
        return;
    }
    // The id is copied out because the reset destroys the pending playlist. Clearing it before the
    // edit starts makes a second confirm stop at the check above.
    const std::string id = mPending->id;
    mPending.reset();
    emit pendingChanged();
    emit editStarted(QStringLiteral("deletePlaylistForever"), QString::fromStdString(id));
    apply({{LibraryEdit::DeletePlaylistForever{id}}});
}

void ArchivedPlaylistsModel::cancelDeleteForever() {
    // A close that comes after a confirm finds nothing pending and stays silent.
    if (mPending) {
        mPending.reset();
        emit pendingChanged();
    }
}

std::string ArchivedPlaylistsModel::subtitle(int64_t trackCount,
                                             std::optional<int64_t> archivedAtMs,
                                             const std::string& locale) {
    // 1 gives "1 song"; 0 and 2 give "0 songs" and "2 songs".
    std::string text = std::to_string(trackCount) + (trackCount == 1 ? " song" : " songs");
    if (archivedAtMs) {
        text += " \u00B7 archived " + mediumDate(*archivedAtMs, locale);
    }
    return text;
}

std::string ArchivedPlaylistsModel::alertText(const std::string& name) {
    return "\u201C" + name +
           "\u201D will be gone from every device. The songs stay in your library.";
}

LibraryEditChain* ArchivedPlaylistsModel::edits() const {
    return mEdits.data();
}

void ArchivedPlaylistsModel::setEdits(LibraryEditChain* edits) {
    if (edits == mEdits) {
        return;
    }
    mEdits = edits;
    emit editsChanged();
}

} // namespace vorrata

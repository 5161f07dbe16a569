/*
 * Edits several tracks through one form. setSongIds resolves ids to tracks, setTracks seeds the
 * form from them, toggle and setValue change it, and save sends the checked fields to the runner,
 * with the outcome returning through saveEnded. The runner has to be set before the ids, because
 * they are looked up only once, in setSongIds. The seeding, the hints and the conversion to
 * changes are left to the functions of EditingRules.
 */
#include "ui/editing/BulkTrackInfoDialogModel.h"

#include "ui/editing/EditingRules.h"
#include "ui/editing/EditingTasks.h"
#include "ui/library/LibraryModel.h"

#include <QVariantList>

#include <unordered_map>
#include <utility>

namespace vorrata {

BulkTrackInfoDialogModel::BulkTrackInfoDialogModel(QObject* parent) : QObject(parent) {}

BulkTrackInfoDialogModel::~BulkTrackInfoDialogModel() {
    if (mSheets) {
        mSheets->leave(*this);
    }
}

void BulkTrackInfoDialogModel::setSheets(OpenSheets* sheets) {
    if (joinSheets(mSheets, sheets, *this, *this)) {
        emit sheetsChanged();
    }
}

SheetForm::State BulkTrackInfoDialogModel::formState() const {
    if (mSaving) {
        return State::Saving;
    }
    // Compared with the seeded copy, so checking a box and unchecking it again without typing
    // counts as no change.
    if (mForm.apply == mSeeded.apply && mForm.value == mSeeded.value) {
        return State::Unchanged;
    }
    // An edited form that cannot be saved is Refused, for example when Year is checked and holds
    // "19x".
    return canSave() ? State::Changed : State::Refused;
}

void BulkTrackInfoDialogModel::saveForQuit(std::function<void(bool stored)> done) {
    mQuitSaves.join([this] { return mSaving; }, [this] { save(); }, std::move(done));
}

MetadataRunner* BulkTrackInfoDialogModel::runner() const {
    return mRunner.data();
}

void BulkTrackInfoDialogModel::setRunner(MetadataRunner* model) {
    if (model == mRunner) {
        return;
    }
    mRunner = model;
    emit runnerChanged();
}

QStringList BulkTrackInfoDialogModel::songIds() const {
    QStringList ids;
    for (const Track& track : mTracks) {
        ids.push_back(QString::fromStdString(track.id));
    }
    return ids;
}

void BulkTrackInfoDialogModel::setSongIds(const QStringList& ids) {
    std::vector<Track> tracks;
    if (mRunner) {
        // Indexes the library once so that each id costs one lookup. The pointers are used only
        // within this call; mTracks receives copies.
        std::unordered_map<std::string, const Track*> byId;
        for (const Track& track : mRunner->library().tracks()) {
            byId.emplace(track.id, &track);
        }
        // Walking the ids, not the library, keeps the caller's order: a, x, b with x unknown gives
        // the tracks a and b.
        for (const QString& id : ids) {
            const auto found = byId.find(id.toStdString());
            if (found != byId.end()) {
                tracks.push_back(*found->second);
            }
        }
    }
    setTracks(std::move(tracks));
}

// Replaces the form, dropping any edits in it. Tracks, form and seed are all in place before the
// first signal, so a handler never reads a new list beside an old form. stateChanged is needed
// too, since canSave depends on the list being non-empty.
void BulkTrackInfoDialogModel::setTracks(std::vector<Track> tracks) {
    mTracks = std::move(tracks);
    mForm = seededBulkForm(mTracks);
    mSeeded = mForm;
    emit tracksChanged();
    emit formChanged();
    emit stateChanged();
}

QString BulkTrackInfoDialogModel::countText() const {
    return bulkCountText(mTracks.size());
}

// A position in this list is the field number that toggle and setValue take, so its order has to
// match placeholders and the arrays of the form.
QStringList BulkTrackInfoDialogModel::titles() {
    return {QStringLiteral("Artist"), QStringLiteral("Album Artist"), QStringLiteral("Album"),
            QStringLiteral("Genre"),  QStringLiteral("Composer"),     QStringLiteral("Year"),
            QStringLiteral("Disc")};
}

QStringList BulkTrackInfoDialogModel::placeholders() {
    return {QStringLiteral("Artist"), QStringLiteral("Album artist"), QStringLiteral("Album"),
            QStringLiteral("Genre"),  QStringLiteral("Composer"),     QStringLiteral("----"),
            QStringLiteral("--")};
}

QVariantList BulkTrackInfoDialogModel::applied() const {
    QVariantList flags;
    for (const bool on : mForm.apply) {
        flags.push_back(on);
    }
    return flags;
}

QStringList BulkTrackInfoDialogModel::values() const {
    return QStringList(mForm.value.begin(), mForm.value.end());
}

QStringList BulkTrackInfoDialogModel::hints() const {
    const auto hints = bulkHints(mForm);
    return QStringList(hints.begin(), hints.end());
}

// Derived from the same hints the sheet shows, so Save is refused exactly when some field has a
// hint.
bool BulkTrackInfoDialogModel::refused() const {
    for (const QString& hint : bulkHints(mForm)) {
        if (!hint.isEmpty()) {
            return true;
        }
    }
    return false;
}

// An empty text in a checked field does not block the save; only a hint does.
bool BulkTrackInfoDialogModel::canSave() const {
    if (mSaving || mTracks.empty() || refused()) {
        return false;
    }
    for (const bool on : mForm.apply) {
        if (on) {
            return true;
        }
    }
    return false;
}

void BulkTrackInfoDialogModel::toggle(int field) {
    if (field < 0 || static_cast<size_t>(field) >= kBulkFieldCount) {
        return;
    }
    // Only the check flips. The text stays, so checking the box again brings it back.
    mForm.apply[static_cast<size_t>(field)] = !mForm.apply[static_cast<size_t>(field)];
    emit formChanged();
    emit stateChanged();
}

void BulkTrackInfoDialogModel::setValue(int field, const QString& text) {
    // The range test must stay ahead of the array reads. Text equal to the held value stops here,
    // so a view writing back what it was just given causes no further signals.
    if (field < 0 || static_cast<size_t>(field) >= kBulkFieldCount ||
        !mForm.apply[static_cast<size_t>(field)] ||
        mForm.value[static_cast<size_t>(field)] == text) {
        return;
    }
    mForm.value[static_cast<size_t>(field)] = text;
    emit formChanged();
    emit stateChanged();
}

void BulkTrackInfoDialogModel::save() {
    if (!canSave() || !mRunner) {
        return;
    }
    std::vector<std::string> ids;
    ids.reserve(mTracks.size());
    for (const Track& track : mTracks) {
        ids.push_back(track.id);
    }
    // Set before the task is started, so that a second call is turned away by canSave.
    mSaving = true;
    mFailureText.clear();
    emit stateChanged();
    // The changes are built from the form at this moment; edits made while the save runs are not
    // part of it.
    EditingTasks::deliverSave(QPointer<BulkTrackInfoDialogModel>(this),
                              mRunner->applyBulkChanges(std::move(ids), bulkChanges(mForm)));
}

void BulkTrackInfoDialogModel::saveEnded(const std::optional<std::string>& failure) {
    mQuitSaves.saveEnded(
        failure, mSaving, mFailureText, [this] { emit closeRequested(); },
        [this] { emit stateChanged(); });
}

} // namespace vorrata

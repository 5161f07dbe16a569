/*
 * Takes a picture from a file or raw bytes to a stored artist image. acceptFile and acceptBytes
 * each start a coroutine that reads and converts on the global thread pool, then resumes and hands
 * the outcome to arrived, which fills mPending. From there save passes a copy to the runner, and
 * the result comes back through saveEnded. mPending and mSaving together decide canSave and
 * formState, so a change to either that alters them has to be followed by stateChanged.
 */
#include "ui/editing/ArtistImageDialogModel.h"

#include "lib/image/NormalizedImage.h"
#include "ui/editing/EditingTasks.h"
#include "ui/kit/ImageIntake.h"
#include "ui/kit/Background.h"

#include <QMimeData>
#include <QThreadPool>

#include <utility>

namespace vorrata {

namespace {

// The path is copied to a std::string before the worker starts, and the worker calls only static
// functions, so no member of the model is touched off the main thread.
QCoro::Task<> runFileIntake(QPointer<ArtistImageDialogModel> self, QString path) {
    auto work = Background::run(
        QThreadPool::globalInstance(), [path = path.toStdString()]() -> std::optional<std::string> {
            const std::optional<std::string> bytes = ImageIntake::readFile(path);
            if (!bytes) {
                return std::nullopt;
            }
            return ArtistImageDialogModel::acceptedBytes(*bytes);
        });
    const std::optional<std::string> bytes = co_await std::move(work);
    // The model can be destroyed while the coroutine is suspended; the QPointer is then null and
    // the result is dropped.
    if (self) {
        self->arrived(bytes);
    }
}

QCoro::Task<> runBytesIntake(QPointer<ArtistImageDialogModel> self, QByteArray data) {
    auto work = Background::run(
        QThreadPool::globalInstance(), [data = std::move(data)]() -> std::optional<std::string> {
            // The view points into the array that the closure owns, so the bytes stay valid for as
            // long as the worker needs them.
            return ArtistImageDialogModel::acceptedBytes(
                std::string_view(data.constData(), static_cast<size_t>(data.size())));
        });
    const std::optional<std::string> bytes = co_await std::move(work);
    if (self) {
        self->arrived(bytes);
    }
}

} // namespace

ArtistImageDialogModel::ArtistImageDialogModel(QObject* parent) : QObject(parent) {}

ArtistImageDialogModel::~ArtistImageDialogModel() {
    // The window's sheets may be gone before this model; the QPointer is null then and there is
    // nothing to leave.
    if (mSheets) {
        mSheets->leave(*this);
    }
}

bool ArtistImageDialogModel::isWebP(std::string_view bytes) noexcept {
    // The length test has to come first: substr throws when its start lies past the end, and a
    // throw here would end the program because of noexcept. Bytes 4 to 7 hold the RIFF size and
    // are not compared.
    return bytes.size() >= 12 && bytes.substr(0, 4) == "RIFF" && bytes.substr(8, 4) == "WEBP";
}

std::optional<std::string> ArtistImageDialogModel::acceptedBytes(std::string_view bytes) {
    // WebP is stored as brought in, undecoded: the artist folder keeps it as ".webp".
    if (isWebP(bytes)) {
        return std::string(bytes);
    }
    return normalizedImageData(bytes);
}

QStringList ArtistImageDialogModel::nameFilters() {
    return {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp)")};
}

MetadataRunner* ArtistImageDialogModel::runner() const {
    return mRunner.data();
}

void ArtistImageDialogModel::setRunner(MetadataRunner* model) {
    if (model == mRunner) {
        return;
    }
    mRunner = model;
    emit runnerChanged();
}

void ArtistImageDialogModel::setChooser(ImageFileChooser* chooser) {
    if (chooser == mChooser) {
        return;
    }
    mChooser = chooser;
    if (mChooser) {
        // WebP too: the artist's folder keeps it as it comes.
        mChooser->setPatterns(ImageFileChooser::patternsIn(nameFilters()));
    }
    emit chooserChanged();
}

void ArtistImageDialogModel::setDropTargeted(bool targeted) {
    if (targeted == mDropTargeted) {
        return;
    }
    mDropTargeted = targeted;
    emit dropTargetedChanged();
}

void ArtistImageDialogModel::chooseImageFile() {
    if (!mChooser) {
        return;
    }
    const QPointer<ArtistImageDialogModel> self(this);
    // The answer can come after the model is gone, so the callback holds a QPointer instead of
    // this. An empty path leaves the pending picture as it was.
    mChooser->choose([self](std::optional<QString> path) {
        if (self && path) {
            self->acceptFile(*path);
        }
    });
}

void ArtistImageDialogModel::acceptFile(const QString& path) {
    // The returned task is dropped on purpose: a QCoro task starts at once, and its coroutine runs
    // on without the task object.
    runFileIntake(QPointer<ArtistImageDialogModel>(this), path);
}

void ArtistImageDialogModel::acceptBytes(QByteArray bytes) {
    runBytesIntake(QPointer<ArtistImageDialogModel>(this), std::move(bytes));
}

void ArtistImageDialogModel::arrived(const std::optional<std::string>& bytes) {
    if (!bytes) {
        return;
    }
    // Taken before mPending changes, so that stateChanged goes out only on a real switch. The
    // first picture turns canSave from false to true and signals; a second one finds it true both
    // times and sends pendingArtDataChanged alone.
    const bool could = canSave();
    mPending = QByteArray(bytes->data(), static_cast<qsizetype>(bytes->size()));
    emit pendingArtDataChanged();
    if (could != canSave()) {
        emit stateChanged();
    }
}

void ArtistImageDialogModel::save() {
    if (!canSave() || !mRunner) {
        return;
    }
    // Set before the task is started, so a second click fails canSave and cannot begin another
    // save.
    mSaving = true;
    mFailureText.clear();
    emit stateChanged();
    // The bytes of this click: a picture dropped during the save is not the one stored.
    EditingTasks::deliverSave(
        QPointer<ArtistImageDialogModel>(this),
        mRunner->setArtistImage(mArtistId.toStdString(), mPending.toStdString()));
}

void ArtistImageDialogModel::saveEnded(const std::optional<std::string>& failure) {
    // Stored, saving stays on: the sheet closes now and is never used again.
    mQuitSaves.saveEnded(
        failure, mSaving, mFailureText, [this] { emit closeRequested(); },
        [this] { emit stateChanged(); });
}

void ArtistImageDialogModel::setSheets(OpenSheets* sheets) {
    if (joinSheets(mSheets, sheets, *this, *this)) {
        emit sheetsChanged();
    }
}

SheetForm::State ArtistImageDialogModel::formState() const {
    // Tested first because mPending keeps its bytes during a save, which would otherwise read as
    // Changed.
    if (mSaving) {
        return State::Saving;
    }
    return hasPending() ? State::Changed : State::Unchanged;
}

void ArtistImageDialogModel::saveForQuit(std::function<void(bool stored)> done) {
    // Goes through the same save() as the button, so its guards hold here too; the first closure
    // lets the helper see whether a save is running.
    mQuitSaves.join([this] { return mSaving; }, [this] { save(); }, std::move(done));
}

} // namespace vorrata

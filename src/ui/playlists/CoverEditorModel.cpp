/*
 * Runs the playlist cover editor: it loads a picture, lets the user crop it, and edits the title's
 * look and place. The title settings live in the details sheet; setters write there, and the
 * sheet's signals are passed on as fieldsChanged. A picture goes from acceptFile, acceptBytes or
 * recrop through a decode on the thread pool to sourceLoaded and beginCrop; applyCrop then writes
 * the crop on the pool and cropWritten hands its path to the sheet. The sheet also holds two
 * callbacks into this editor, through which it can ask for a pending crop and wait for
 * pictureApplied.
 */
#include "ui/playlists/CoverEditorModel.h"

#include "base/Log.h"
#include "base/UnicodeText.h"
#include "database/LibraryPaths.h"
#include "lib/image/CoverCropWriter.h"
#include "lib/image/ImageDecode.h"
#include "ui/kit/ImageIntake.h"
#include "ui/kit/CoverCrop.h"
#include "ui/playlists/PlaylistDetailsModel.h"
#include "ui/kit/Background.h"

#include <QMimeData>
#include <QThreadPool>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <exception>
#include <utility>

namespace vorrata {

namespace {

// Snapping and positions are in fractions of the square's side, so they hold for a cover of any
// size.
constexpr double kSnapDistance = 0.04;
// Neighbours are at least 0.1 apart, more than twice the snap distance, so a value can reach no
// more than one target and their order doesn't matter. 0.13 goes to 0.1, while 0.05 stays where it
// is.
constexpr std::array<double, 5> kSnapTargets{0, 0.1, 0.5, 0.9, 1};
// The title's position may lie up to a quarter of the side beyond an edge.
constexpr double kMinPosition = -0.25;
constexpr double kMaxPosition = 1.25;

QImage decodeSource(std::string_view bytes) {
    return ImageDecode::fromBytes(bytes, CoverEditorModel::kSourcePixels);
}

// Parameters are taken by value because the coroutine outlives its caller's arguments. An
// unreadable file becomes a null picture, which sourceLoaded ignores.
QCoro::Task<> runFileLoad(QPointer<CoverEditorModel> self, quint64 generation, QString path,
                          bool remember) {
    auto work = Background::run(QThreadPool::globalInstance(), [path = path.toStdString()] {
        // The same bounded read as every picture the user brings in.
        const std::optional<std::string> bytes = ImageIntake::readFile(path);
        return bytes ? decodeSource(*bytes) : QImage();
    });
    const QImage picture = co_await std::move(work);
    // The editor may have been closed while the picture was decoded.
    if (self) {
        self->sourceLoaded(generation, picture, remember);
    }
}

QCoro::Task<> runBytesLoad(QPointer<CoverEditorModel> self, quint64 generation, QByteArray data) {
    // The worker owns the byte array, since the view given to the decoder points into it.
    auto work = Background::run(QThreadPool::globalInstance(), [data = std::move(data)] {
        return decodeSource(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    });
    const QImage picture = co_await std::move(work);
    if (self) {
        self->sourceLoaded(generation, picture, true);
    }
}

// What a crop write brings back from the worker: a path means success, and the error text is
// filled when the write threw.
struct CropOutcome {
    std::optional<std::string> path;
    std::string error;
};

// Works on its own QImage handle, so the editor may let go of its source while the file is
// written. An exception is turned into text inside the worker and comes back as an ordinary
// result.
QCoro::Task<> runCropWrite(QPointer<CoverEditorModel> self, QImage picture, QRectF rect,
                           std::filesystem::path folder) {
    auto work = Background::run(QThreadPool::globalInstance(), [picture = std::move(picture), rect,
                                                                folder = std::move(folder)] {
        CropOutcome outcome;
        try {
            outcome.path = CoverCropWriter::write(picture, rect, folder);
        } catch (const std::exception& error) {
            outcome.error = error.what();
        }
        return outcome;
    });
    const CropOutcome outcome = co_await std::move(work);
    if (!outcome.path) {
        // Logged whether or not the editor is still open: the user may look for the cause.
        log("CoverEditorModel", "writeCrop failed: " + outcome.error);
    }
    if (self) {
        self->cropWritten(outcome.path, outcome.error);
    }
}

std::string upper(const std::string& text) {
    return toUpperCase(text);
}

} // namespace

CoverEditorModel::CoverEditorModel(QObject* parent)
    : QObject(parent), mCropFolder(LibraryPaths::coverCropsDirectory()) {}

CoverEditorModel::~CoverEditorModel() {
    if (auto* model = sheet()) {
        // Both callbacks go before pictureApplied, so whatever the sheet does on that call can't
        // lead back into an editor being destroyed.
        model->setApplyPendingPicture({});
        model->setPicturePending({});
        model->pictureApplied(false); // a save waiting for this editor's crop waits no more
    }
}

double CoverEditorModel::snap(double value) noexcept {
    for (const double target : kSnapTargets) {
        if (std::abs(value - target) <= kSnapDistance) {
            return target;
        }
    }
    return value;
}

// Turns a pointer position inside a square of the given side into fractions of it. With side 200,
// (104, 300) gives 0.52 and 1.5; x snaps to 0.5, y is too far from 1 to snap and is limited to
// 1.25. With bypass x stays 0.52, but the limits still apply. Values that aren't finite give
// nothing, since clamping would let NaN through.
std::optional<QPointF> CoverEditorModel::titlePosition(QPointF pointer, double side,
                                                       bool bypass) noexcept {
    if (!std::isfinite(side) || side <= 0 || !std::isfinite(pointer.x()) ||
        !std::isfinite(pointer.y())) {
        return std::nullopt;
    }
    double x = pointer.x() / side;
    double y = pointer.y() / side;
    if (!bypass) {
        x = snap(x);
        y = snap(y);
    }
    return QPointF(std::clamp(x, kMinPosition, kMaxPosition),
                   std::clamp(y, kMinPosition, kMaxPosition));
}

// Trims the text and puts "#" in front where it is missing: "ff0000" becomes "#ff0000" and an
// empty field becomes "#". The digits are not checked, so half-typed colors pass through as they
// are.
std::string CoverEditorModel::normalizedColor(const QString& text) {
    const std::string utf8 = text.toStdString();
    std::string trimmed(trimSpacesAndTabs(utf8));
    if (trimmed.empty() || trimmed.front() != '#') {
        trimmed.insert(trimmed.begin(), '#');
    }
    return trimmed;
}

// Ignores case, and no color counts as white, the same default that colorText shows.
bool CoverEditorModel::swatchSelected(const QString& hex, const std::optional<std::string>& color) {
    return upper(hex.toStdString()) == upper(color.value_or("#FFFFFF"));
}

QString CoverEditorModel::fontEntry(const std::optional<std::string>& key) {
    if (!key) {
        return QStringLiteral("SHARPIE");
    }
    const QString entry = QString::fromStdString(upper(*key));
    // A key outside the list gives an empty text, so it matches none of the font entries.
    return fontNames().contains(entry) ? entry : QString();
}

QString CoverEditorModel::percentText(double widthPct) {
    const double percent = widthPct * 100;
    if (!std::isfinite(percent)) {
        return QStringLiteral("0%");
    }
    // Cut, not rounded: 0.789 shows as 78%.
    return QString::number(static_cast<long long>(std::trunc(percent))) + QLatin1Char('%');
}

QString CoverEditorModel::decimalText(double value) {
    if (!std::isfinite(value)) {
        return QStringLiteral("0.00");
    }
    std::array<char, 64> buffer{};
    // to_chars writes a point whatever the locale, so 1.234 is "1.23" everywhere. A number too
    // long for the buffer reports an error and falls back to "0.00".
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, 2);
    if (error != std::errc()) {
        return QStringLiteral("0.00");
    }
    return QString::fromLatin1(buffer.data(), static_cast<qsizetype>(end - buffer.data()));
}

QString CoverEditorModel::tooltipText(bool hasBackground) {
    return hasBackground ? QStringLiteral("Drag the title to place it. Hold Alt to bypass "
                                          "snapping. Click to replace the image, or drop one here.")
                         : QStringLiteral("Click to choose an image, or drop one here");
}

double CoverEditorModel::clampZoom(double zoom) noexcept {
    // NaN compares false with everything and would pass through the min and max below unchanged.
    if (std::isnan(zoom)) {
        return kMinZoom;
    }
    return std::min(std::max(zoom, kMinZoom), kMaxZoom);
}

// Gives the preview units per picture pixel. A 1600 by 800 picture in a side of 400 gets 0.5 at
// zoom 1 and 1 at zoom 2. The shorter side counts as at least 1, so an empty picture doesn't
// divide by zero, and a zoom under 1 is raised to 1, so the picture can't become smaller than the
// square.
double CoverEditorModel::cropScale(QSizeF picture, double side, double zoom) noexcept {
    const double shorter = std::max(std::min(picture.width(), picture.height()), 1.0);
    return side / shorter * std::max(std::isnan(zoom) ? 1.0 : zoom, 1.0);
}

// Keeps the picture covering the square by limiting the pan to half of what sticks out on each
// axis. For 1600 by 800 in 400 at zoom 1 the picture shows as 800 by 400, so x may move 200 either
// way and y not at all: (250, 30) becomes (200, 0).
QPointF CoverEditorModel::clampPan(QPointF pan, QSizeF picture, double side, double zoom) noexcept {
    const double scale = cropScale(picture, side, zoom);
    const auto limit = [&](double component, double extent) {
        const double bound = std::max((extent * scale - side) / 2, 0.0);
        // Without this check NaN would come out of the min and max as the bound and push the
        // picture to its edge.
        if (std::isnan(component)) {
            return 0.0;
        }
        return std::min(bound, std::max(component, -bound));
    };
    return {limit(pan.x(), picture.width()), limit(pan.y(), picture.height())};
}

QStringList CoverEditorModel::fontNames() {
    return {QStringLiteral("SHARPIE"), QStringLiteral("INTER"), QStringLiteral("OXANIUM"),
            QStringLiteral("DOTO"), QStringLiteral("INSTRUMENT")};
}

QStringList CoverEditorModel::swatchHexes() {
    return {QStringLiteral("#FFFFFF"), QStringLiteral("#000000"), QStringLiteral("#FF1B5E"),
            QStringLiteral("#00E5FF"), QStringLiteral("#FFD600"), QStringLiteral("#76FF03"),
            QStringLiteral("#FF6D00")};
}

QStringList CoverEditorModel::nameFilters() {
    return {QStringLiteral("Images (*.png *.jpg *.jpeg *.webp *.gif *.bmp)")};
}

QObject* CoverEditorModel::details() const {
    return mDetails.data();
}

// Null when there are no details or they are of another type; the getters then fall back to
// defaults and the setters do nothing.
PlaylistDetailsModel* CoverEditorModel::sheet() const {
    return qobject_cast<PlaylistDetailsModel*>(mDetails.data());
}

void CoverEditorModel::setDetails(QObject* details) {
    if (details == mDetails) {
        return;
    }
    // The old sheet has to lose its callbacks, or it would go on asking this editor about its
    // picture.
    if (auto* previous = sheet()) {
        previous->setApplyPendingPicture({});
        previous->setPicturePending({});
    }
    if (mDetails) {
        disconnect(mDetails, nullptr, this, nullptr);
    }
    mDetails = details;
    if (auto* model = sheet()) {
        // Returning true tells the sheet that a crop is on its way and pictureApplied will follow;
        // false means there is nothing to wait for.
        model->setApplyPendingPicture([self = QPointer<CoverEditorModel>(this)] {
            if (!self || !self->isCropping()) {
                return false;
            }
            self->applyCrop(); // or the write already under way
            return true;
        });
        model->setPicturePending(
            [self = QPointer<CoverEditorModel>(this)] { return self && self->isCropping(); });
        connect(model, &PlaylistDetailsModel::fieldsChanged, this,
                &CoverEditorModel::fieldsChanged);
        connect(model, &PlaylistDetailsModel::playlistChanged, this,
                &CoverEditorModel::fieldsChanged);
    }
    // A new sheet brings other values for the title fields, so those are announced along with the
    // sheet itself.
    emit detailsChanged();
    emit fieldsChanged();
}

void CoverEditorModel::setChooser(ImageFileChooser* chooser) {
    if (chooser == mChooser) {
        return;
    }
    mChooser = chooser;
    if (mChooser) {
        mChooser->setPatterns(ImageFileChooser::patternsIn(nameFilters()));
    }
    emit chooserChanged();
}

bool CoverEditorModel::hasBackground() const {
    const auto* model = sheet();
    // An empty path counts as no picture, the same as a missing one.
    return model != nullptr && model->coverBgPath().has_value() && !model->coverBgPath()->empty();
}

QString CoverEditorModel::selectedFont() const {
    const auto* model = sheet();
    return fontEntry(model ? model->coverFont() : std::nullopt);
}

QString CoverEditorModel::colorText() const {
    const auto* model = sheet();
    return QString::fromStdString(model && model->coverFontColor() ? *model->coverFontColor()
                                                                   : std::string("#FFFFFF"));
}

bool CoverEditorModel::shadow() const {
    const auto* model = sheet();
    return model != nullptr && model->coverShadow();
}

void CoverEditorModel::setShadow(bool shadow) {
    if (auto* model = sheet()) {
        model->setCoverShadow(shadow);
    }
}

qreal CoverEditorModel::widthPct() const {
    const auto* model = sheet();
    return model ? model->titleStyle().widthPct : CoverTitleStyle::standard().widthPct;
}

void CoverEditorModel::setWidthPct(qreal value) {
    updateStyle([value](CoverTitleStyle& style) { style.widthPct = value; });
}

qreal CoverEditorModel::lineHeight() const {
    const auto* model = sheet();
    return model ? model->titleStyle().lineHeight : CoverTitleStyle::standard().lineHeight;
}

void CoverEditorModel::setLineHeight(qreal value) {
    updateStyle([value](CoverTitleStyle& style) { style.lineHeight = value; });
}

int CoverEditorModel::align() const {
    const auto* model = sheet();
    const CoverTitleAlign value = model ? model->titleStyle().align : CoverTitleAlign::Center;
    switch (value) {
    case CoverTitleAlign::Leading:
        return Leading;
    case CoverTitleAlign::Center:
        return Center;
    case CoverTitleAlign::Trailing:
        return Trailing;
    }
    // Reached if the stored value is none of the named alignments.
    return Center;
}

void CoverEditorModel::setAlign(int align) {
    CoverTitleAlign value = CoverTitleAlign::Center;
    if (align == Leading) {
        value = CoverTitleAlign::Leading;
    } else if (align == Trailing) {
        value = CoverTitleAlign::Trailing;
    } else if (align != Center) {
        return;
    }
    updateStyle([value](CoverTitleStyle& style) { style.align = value; });
}

// Reads the sheet's whole style, lets the caller change it and writes it back. Nothing is emitted
// here; the notice comes through the signals connected in setDetails.
void CoverEditorModel::updateStyle(const std::function<void(CoverTitleStyle&)>& change) {
    auto* model = sheet();
    if (model == nullptr) {
        return;
    }
    // Only the named field changes; the others keep what the sheet holds.
    CoverTitleStyle style = model->titleStyle();
    change(style);
    model->setTitleStyle(style);
}

// Builds a playlist that exists just for drawing, from the sheet's unsaved fields. Without a sheet
// it has no name and the shadow is on.
PlaylistValue CoverEditorModel::preview() const {
    Playlist shown{};
    shown.id = "cover-editor-preview";
    shown.trackCount = 0;
    shown.coverShadow = true;
    if (const auto* model = sheet()) {
        shown.name = model->nameText().toStdString();
        shown.coverBgPath = model->coverBgPath();
        shown.coverFont = model->coverFont();
        shown.coverFontColor = model->coverFontColor();
        shown.coverShadow = model->coverShadow();
        shown.titleStyle = model->titleStyle();
    }
    return PlaylistValue(std::move(shown));
}

QString CoverEditorModel::playlistName() const {
    const auto* model = sheet();
    return model ? model->nameText() : QString();
}

std::optional<QPointF> CoverEditorModel::titlePos() const {
    const auto* model = sheet();
    if (model == nullptr) {
        return std::nullopt;
    }
    return QPointF(model->titleStyle().posX, model->titleStyle().posY);
}

void CoverEditorModel::setDropTargeted(bool targeted) {
    if (targeted == mDropTargeted) {
        return;
    }
    mDropTargeted = targeted;
    emit dropTargetedChanged();
}

void CoverEditorModel::pickFont(const QString& key) {
    if (auto* model = sheet()) {
        model->setCoverFont(key.toStdString());
    }
}

void CoverEditorModel::pickSwatch(const QString& hex) {
    if (auto* model = sheet()) {
        model->setCoverFontColor(hex.toStdString());
    }
}

void CoverEditorModel::editColor(const QString& text) {
    if (auto* model = sheet()) {
        model->setCoverFontColor(normalizedColor(text));
    }
}

void CoverEditorModel::resetLineHeight() {
    setLineHeight(1.0);
}

bool CoverEditorModel::isSwatchSelected(const QString& hex) const {
    const auto* model = sheet();
    return swatchSelected(hex, model ? model->coverFontColor() : std::nullopt);
}

// Expects coordinates in a square of kPreviewSide. Without a picture the title can't be placed.
void CoverEditorModel::dragTitle(qreal x, qreal y, bool bypassSnapping) {
    if (!hasBackground()) {
        return;
    }
    const std::optional<QPointF> position =
        titlePosition(QPointF(x, y), kPreviewSide, bypassSnapping);
    if (!position) {
        return;
    }
    updateStyle([&](CoverTitleStyle& style) {
        style.posX = position->x();
        style.posY = position->y();
    });
}

void CoverEditorModel::chooseImage() {
    if (!mChooser || isCropping()) {
        return;
    }
    const QPointer<CoverEditorModel> self(this);
    // The answer may arrive after the editor has closed, and without a path when nothing was
    // chosen.
    mChooser->choose([self](std::optional<QString> path) {
        if (self && path) {
            self->acceptFile(*path);
        }
    });
}

void CoverEditorModel::acceptFile(const QString& path) {
    loadFile(path, true);
}

void CoverEditorModel::loadFile(const QString& path, bool remember) {
    // Each load takes a new number, so starting one makes those still running out of date.
    runFileLoad(QPointer<CoverEditorModel>(this), ++mLoadGeneration, path, remember);
}

void CoverEditorModel::acceptBytes(QByteArray bytes) {
    runBytesLoad(QPointer<CoverEditorModel>(this), ++mLoadGeneration, std::move(bytes));
}

void CoverEditorModel::sourceLoaded(quint64 generation, const QImage& picture, bool remember) {
    // If loads 4 and 5 are started and 4 finishes last, its number no longer matches and the older
    // picture can't replace the newer one. A picture that failed to decode leaves the editor as it
    // was.
    if (generation != mLoadGeneration || picture.isNull()) {
        return;
    }
    beginCrop(picture, remember);
}

void CoverEditorModel::beginCrop(const QImage& picture, bool remember) {
    if (picture.isNull()) {
        return;
    }
    // Read before the state changes, so the end of the method can tell whether fieldsChanged is
    // due.
    const bool recropShown = showsRecrop();
    mSource = picture;
    // Off for a recrop: a crop read back from its file must not take the place of an original.
    if (remember) {
        mOriginal = picture;
    }
    mPan = mPanStart = QPointF();
    mZoom = mZoomStart = 1;
    mCropping = true;
    emit cropChanged();
    if (recropShown != showsRecrop()) {
        emit fieldsChanged();
    }
}

void CoverEditorModel::removeCover() {
    // The original goes as well; otherwise recrop could still bring back the removed picture.
    mOriginal = QImage();
    if (auto* model = sheet()) {
        model->setCoverBgPath(std::nullopt);
    }
    emit fieldsChanged();
}

void CoverEditorModel::recrop() {
    if (isCropping()) {
        return;
    }
    // The full original is preferred because it still has the parts outside the last crop. The
    // saved file holds no more than the crop itself.
    if (!mOriginal.isNull()) {
        beginCrop(mOriginal, false);
        return;
    }
    if (hasBackground()) {
        // The saved crop, read as any picture is; a file gone or unreadable does nothing.
        loadFile(QString::fromStdString(*sheet()->coverBgPath()), false);
    }
}

void CoverEditorModel::cancelCrop() {
    if (!mCropping && mSource.isNull()) {
        return;
    }
    mCropping = false;
    // mOriginal stays, so recrop can still start from it.
    mSource = QImage();
    emit cropChanged();
}

QSizeF CoverEditorModel::pictureSize() const {
    return QSizeF(mSource.width(), mSource.height());
}

void CoverEditorModel::applyCrop() {
    // A second call during a write does nothing; the write under way reports for both.
    if (!isCropping() || mApplying) {
        return;
    }
    const QSizeF size = pictureSize();
    // The same side that limited the pan is passed on, since zoom and pan mean nothing without it.
    const PixelRect rect =
        CoverCrop::cropRect(size.width(), size.height(), kPreviewSide, mZoom, mPan.x(), mPan.y());
    // Set before the write starts, so a repeated call from a cropChanged handler already finds it.
    mApplying = true;
    emit cropChanged();
    runCropWrite(QPointer<CoverEditorModel>(this), mSource,
                 QRectF(rect.x, rect.y, rect.width, rect.height), mCropFolder);
}

void CoverEditorModel::cropWritten(const std::optional<std::string>& path,
                                   const std::string& /*error*/) {
    mApplying = false;
    // On failure the source, zoom and pan stay and cropping goes on, so the user can apply again.
    if (path) {
        if (auto* model = sheet()) {
            model->setCoverBgPath(*path);
        }
        mCropping = false;
        mSource = QImage();
    }
    emit cropChanged();
    emit fieldsChanged();
    if (auto* model = sheet()) {
        // Comes last, when the sheet already holds the new path and this editor no longer counts
        // as busy, so a waiting save sees the finished state.
        model->pictureApplied(path.has_value());
    }
}

// dx and dy are the distance since the gesture began, not since the last call: from a start of 10,
// calls with 5 and then 8 give 15 and then 18.
void CoverEditorModel::panBy(qreal dx, qreal dy) {
    if (!isCropping()) {
        return;
    }
    mPan = clampPan(mPanStart + QPointF(dx, dy), pictureSize(), kPreviewSide, mZoom);
    emit cropChanged();
}

void CoverEditorModel::panEnded() {
    // The limited pan becomes the next start, so movement past the edge isn't carried into the
    // next drag.
    mPanStart = mPan;
}

// The magnification is likewise relative to the start of the pinch: a start of 1.5 and a factor of
// 2 ask for zoom 3, before the limits.
void CoverEditorModel::pinchBy(qreal magnification) {
    if (!isCropping()) {
        return;
    }
    setZoom(mZoomStart * magnification);
}

void CoverEditorModel::pinchEnded() {
    mZoomStart = mZoom;
}

void CoverEditorModel::setZoom(qreal zoom) {
    mZoom = clampZoom(zoom);
    // Zooming out narrows the room to pan, so the pan is limited again with the new zoom. For a
    // 1600 by 800 picture in a side of 400, x may reach 600 at zoom 2 but 200 at zoom 1; an old
    // pan of 600 would uncover part of the square.
    mPan = clampPan(mPan, pictureSize(), kPreviewSide, mZoom);
    emit cropChanged();
}

} // namespace vorrata

/*
 * Takes image drags for a tile and paints a picture held as bytes. The drop item keeps a guarded
 * pointer to a model and asks it, through the drop target interface, whether a drag may enter and
 * whether a drop is taken. The preview decodes non-empty bytes on a pool thread and numbers each
 * change, so a late result of an older one is dropped.
 */
#include "ui/editing/ImageDropArea.h"

#include "lib/image/ImageDecode.h"
#include "ui/kit/ImageIntake.h"
#include "ui/kit/Background.h"

#include <QDropEvent>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>
#include <QQuickWindow>

namespace vorrata {

ImageDropArea::ImageDropArea(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemAcceptsDrops, true);
}

void ImageDropArea::setWell(ArtWellModel* well) {
    setTarget(well);
}

void ImageDropArea::setTarget(QObject* target) {
    if (target == mTarget) {
        return;
    }
    mTarget = target;
    emit wellChanged();
}

// The cast runs from QObject to an interface that is no QObject, so it is decided at run time. It
// gives null for a target that is gone as well as for one without the interface, hence the null
// checks in the callers.
ImageDropTarget* ImageDropArea::dropTarget() const {
    return dynamic_cast<ImageDropTarget*>(mTarget.data());
}

void ImageDropArea::dragEnterEvent(QDragEnterEvent* event) {
    ImageDropTarget* target = dropTarget();
    if (target == nullptr || !target->acceptsDrops() || event->mimeData() == nullptr ||
        ImageIntake::offer(*event->mimeData()).kind == ImageIntake::Offer::Kind::Refused) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    setTargeted(true);
}

void ImageDropArea::dragMoveEvent(QDragMoveEvent* event) {
    event->acceptProposedAction();
}

void ImageDropArea::dragLeaveEvent(QDragLeaveEvent* event) {
    setTargeted(false);
    event->accept();
}

void ImageDropArea::dropEvent(QDropEvent* event) {
    setTargeted(false);
    ImageDropTarget* target = dropTarget();
    if (target != nullptr && target->acceptsDrops() && event->mimeData() != nullptr &&
        target->takeDrop(*event->mimeData())) {
        event->acceptProposedAction();
    } else {
        event->ignore();
    }
}

void ImageDropArea::setTargeted(bool targeted) {
    if (ImageDropTarget* target = dropTarget()) {
        target->setDropTargeted(targeted);
    }
}

namespace {

// The longer side the preview decodes to: the tile's pixels, with room for a dense screen.
constexpr int kPreviewPixels = 512;

QCoro::Task<> runDecode(QPointer<ArtPreview> self, qint64 generation, QByteArray bytes) {
    // The pool job owns its bytes, so the view handed to the decoder stays valid even if the item
    // takes other bytes meanwhile.
    auto work = Background::run(QThreadPool::globalInstance(), [bytes = std::move(bytes)] {
        return ImageDecode::fromBytes(
            std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())), kPreviewPixels);
    });
    QImage image = co_await std::move(work);
    if (self) {
        self->decoded(generation, image);
    }
}

} // namespace

ArtPreview::ArtPreview(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void ArtPreview::setBytes(const QByteArray& bytes) {
    // Null and empty byte arrays compare equal in Qt; the second test makes a step from one to the
    // other count as a change.
    if (bytes == mBytes && bytes.isNull() == mBytes.isNull()) {
        return;
    }
    mBytes = bytes;
    emit bytesChanged();
    // Counted before the empty case, so clearing outdates a running decode too: bytes set as 1 and
    // cleared as 2 leave result 1 ignored.
    const qint64 generation = ++mGeneration;
    if (mBytes.isEmpty()) {
        decoded(generation, QImage());
        return;
    }
    runDecode(QPointer<ArtPreview>(this), generation, mBytes);
}

void ArtPreview::decoded(qint64 generation, const QImage& image) {
    if (generation != mGeneration) {
        return;
    }
    const bool had = hasImage();
    mImage = image;
    if (had != hasImage()) {
        emit imageChanged();
    }
    update();
}

void ArtPreview::setRound(bool round) {
    if (round == mRound) {
        return;
    }
    mRound = round;
    emit roundChanged();
    update();
}

void ArtPreview::paint(QPainter* painter) {
    if (mImage.isNull()) {
        return;
    }
    if (mRound) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        QPainterPath circle;
        circle.addEllipse(QRectF(0, 0, width(), height()));
        painter->setClipPath(circle);
    }
    // A 400x200 image in a 200x200 item is drawn 200x100 at y 50; when round it is 400x200 at x
    // -100, and the circle cuts the sides.
    const QSizeF fitted =
        QSizeF(mImage.size())
            .scaled(size(), mRound ? Qt::KeepAspectRatioByExpanding : Qt::KeepAspectRatio);
    const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2,
                        fitted.width(), fitted.height());
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter->drawImage(target, mImage);
}

} // namespace vorrata

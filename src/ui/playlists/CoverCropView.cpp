/*
 * Paints the crop square from the editor's picture, zoom and pan, then the preview title over it.
 * It keeps no crop state of its own: the editor's cropChanged and fieldsChanged each schedule a
 * repaint, and paint reads the values afresh.
 */
#include "ui/playlists/CoverCropView.h"

#include "ui/playlists/CoverTitleLayout.h"
#include "ui/playlists/PlaylistCoverRenderer.h"

#include <QPainter>
#include <QPainterPath>

namespace vorrata {

CoverCropView::CoverCropView(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
}

void CoverCropView::setEditor(CoverEditorModel* editor) {
    if (editor == mEditor) {
        return;
    }
    if (mEditor) {
        disconnect(mEditor, nullptr, this, nullptr);
    }
    mEditor = editor;
    if (mEditor) {
        connect(mEditor, &CoverEditorModel::cropChanged, this, [this] { update(); });
        connect(mEditor, &CoverEditorModel::fieldsChanged, this, [this] { update(); });
    }
    emit editorChanged();
    update();
}

void CoverCropView::paint(QPainter* painter) {
    const QRectF square(0, 0, width(), height());
    if (square.isEmpty()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    QPainterPath clip;
    clip.addRoundedRect(square, PlaylistCover::kCornerRadius, PlaylistCover::kCornerRadius);
    // Filled ahead of the editor check, so the square shows black even without an editor.
    painter->fillPath(clip, Qt::black);
    if (!mEditor) {
        return;
    }
    painter->save();
    painter->setClipPath(clip);
    const QImage& picture = mEditor->source();
    if (!picture.isNull()) {
        const double side = width();
        const double scale =
            CoverEditorModel::cropScale(QSizeF(picture.size()), side, mEditor->zoom());
        const QSizeF shown(picture.width() * scale, picture.height() * scale);
        // A 1000 by 500 picture in a 200 wide square at zoom 1 has scale 0.4 and is drawn 400 by
        // 200, starting at x = -100 plus the pan. The editor limits the pan for a square of
        // kPreviewSide, and it is added here unscaled, so the item has to be that wide for the two
        // to agree.
        const QRectF target((side - shown.width()) / 2 + mEditor->panX(),
                            (side - shown.height()) / 2 + mEditor->panY(), shown.width(),
                            shown.height());
        painter->drawImage(target, picture);
    }
    // The title sits centred while cropping; its stored place applies on the cover.
    const PlaylistValue shown = mEditor->preview();
    const CoverTitleLayout title = CoverTitleLayout::make(
        QString::fromStdString(shown.value.name), shown.value.coverFont, shown.value.coverFontColor,
        shown.value.coverShadow, width(), shown.value.titleStyle);
    title.draw(*painter, square.center());
    painter->restore();
}

} // namespace vorrata

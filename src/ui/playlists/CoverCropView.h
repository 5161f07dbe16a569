#pragma once

#include "ui/playlists/CoverEditorModel.h"

#include <QPointer>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace vorrata {

/**
 * The cover editor's crop square: the picture being cropped on black, scaled so its shorter
 * side fills the square at zoom 1, centred and moved by the pan; the title centred over it;
 * all clipped to the cover's rounded square. Draws what the editor holds. Main thread only.
 */
class CoverCropView : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(
        vorrata::CoverEditorModel* editor READ editor WRITE setEditor NOTIFY editorChanged FINAL)

public:
    explicit CoverCropView(QQuickItem* parent = nullptr);

    [[nodiscard]] CoverEditorModel* editor() const { return mEditor; }
    void setEditor(CoverEditorModel* editor);

    void paint(QPainter* painter) override;

signals:
    void editorChanged();

private:
    QPointer<CoverEditorModel> mEditor;
};

} // namespace vorrata

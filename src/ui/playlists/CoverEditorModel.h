#pragma once

#include "library/CoverTitleStyle.h"
#include "ui/library/LibraryValues.h"
#include "ui/kit/ImageDropTarget.h"
#include "ui/kit/ImageFileChooser.h"

#include <QImage>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QMimeData;

namespace vorrata {

class PlaylistDetailsModel;

/**
 * The playlist cover editor over the details sheet: every rule of the title controls, of
 * placing the title on the preview, and of the background crop (choosing or dropping a
 * picture, pan and zoom, "Apply Crop", "Remove Cover", "Re-crop"). It writes only the field an
 * action names, through the sheet's setters. Pictures are read and decoded on a worker, turned
 * upright and at most 4,096 px on the longer side; crops are written on a worker. Both always
 * run to their end but reach the editor only while it exists. Main thread only.
 */
class CoverEditorModel : public QObject, public ImageDropTarget {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject* details READ details WRITE setDetails NOTIFY detailsChanged FINAL)
    Q_PROPERTY(vorrata::ImageFileChooser* chooser READ chooser WRITE setChooser NOTIFY
                   chooserChanged FINAL)
    Q_PROPERTY(qreal previewSide READ previewSide CONSTANT FINAL)
    Q_PROPERTY(QStringList fontNames READ fontNames CONSTANT FINAL)
    Q_PROPERTY(QStringList swatchHexes READ swatchHexes CONSTANT FINAL)
    Q_PROPERTY(QStringList nameFilters READ nameFilters CONSTANT FINAL)
    // The sheet's fields as the controls show them.
    Q_PROPERTY(bool hasBackground READ hasBackground NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString tooltip READ tooltip NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString selectedFont READ selectedFont NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString colorText READ colorText NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool shadow READ shadow WRITE setShadow NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(qreal widthPct READ widthPct WRITE setWidthPct NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(qreal lineHeight READ lineHeight WRITE setLineHeight NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(int align READ align WRITE setAlign NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString widthLabel READ widthLabel NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString lineHeightLabel READ lineHeightLabel NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool showsRemoveCover READ showsRemoveCover NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(bool showsRecrop READ showsRecrop NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(vorrata::PlaylistValue preview READ preview NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(QString playlistName READ playlistName NOTIFY fieldsChanged FINAL)
    /** The title's centre, as fractions of the side. */
    Q_PROPERTY(qreal titleX READ titleX NOTIFY fieldsChanged FINAL)
    Q_PROPERTY(qreal titleY READ titleY NOTIFY fieldsChanged FINAL)
    // Crop mode.
    Q_PROPERTY(bool isCropping READ isCropping NOTIFY cropChanged FINAL)
    Q_PROPERTY(qreal zoom READ zoom NOTIFY cropChanged FINAL)
    Q_PROPERTY(qreal panX READ panX NOTIFY cropChanged FINAL)
    Q_PROPERTY(qreal panY READ panY NOTIFY cropChanged FINAL)
    Q_PROPERTY(bool applying READ applying NOTIFY cropChanged FINAL)
    Q_PROPERTY(
        bool dropTargeted READ dropTargeted WRITE setDropTargeted NOTIFY dropTargetedChanged FINAL)

public:
    enum Align { Leading = 0, Center = 1, Trailing = 2 };
    Q_ENUM(Align)

    static constexpr double kPreviewSide = 300;
    static constexpr double kMinZoom = 1;
    static constexpr double kMaxZoom = 5;
    /** The longer side a picture is decoded to for cropping. */
    static constexpr int kSourcePixels = 4096;

    explicit CoverEditorModel(QObject* parent = nullptr);
    ~CoverEditorModel() override;

    // Rules, pure.
    /** The first of 0, 0.1, 0.5, 0.9 and 1 within 0.04 of `value`, else `value`. */
    [[nodiscard]] static double snap(double value) noexcept;
    /**
     * The title's centre for a pointer at `pointer` in a preview of `side`: each coordinate
     * divided by the side, snapped unless `bypass`, clamped to −0.25…1.25. None for a side or
     * pointer that is not finite and positive.
     */
    [[nodiscard]] static std::optional<QPointF> titlePosition(QPointF pointer, double side,
                                                              bool bypass) noexcept;
    /** The colour field's text stored: spaces and tabs trimmed, "#" put in front if missing. */
    [[nodiscard]] static std::string normalizedColor(const QString& text);
    [[nodiscard]] static bool swatchSelected(const QString& hex,
                                             const std::optional<std::string>& color);
    /** The picker's entry: the key upper-cased when listed, "" when not, "SHARPIE" for none. */
    [[nodiscard]] static QString fontEntry(const std::optional<std::string>& key);
    /** The whole part of widthPct × 100 and "%". */
    [[nodiscard]] static QString percentText(double widthPct);
    /** Two decimals, whatever the locale. */
    [[nodiscard]] static QString decimalText(double value);
    [[nodiscard]] static QString tooltipText(bool hasBackground);
    /** Zoom within 1…5; NaN gives 1. */
    [[nodiscard]] static double clampZoom(double zoom) noexcept;
    /** Points per picture pixel in the crop square: the shorter side fills it at zoom 1. */
    [[nodiscard]] static double cropScale(QSizeF picture, double side, double zoom) noexcept;
    /** `pan` limited so the picture covers the square. */
    [[nodiscard]] static QPointF clampPan(QPointF pan, QSizeF picture, double side,
                                          double zoom) noexcept;

    [[nodiscard]] static QStringList fontNames();
    [[nodiscard]] static QStringList swatchHexes();
    /** The chooser's filter: what the decoder reads. */
    [[nodiscard]] static QStringList nameFilters();
    [[nodiscard]] static qreal previewSide() noexcept { return kPreviewSide; }

    [[nodiscard]] QObject* details() const;
    void setDetails(QObject* details);
    [[nodiscard]] ImageFileChooser* chooser() const { return mChooser; }
    void setChooser(ImageFileChooser* chooser);
    /** Where crops are written (the library's cover-crops folder unless a test says else). */
    void setCropFolder(std::filesystem::path folder) { mCropFolder = std::move(folder); }

    [[nodiscard]] bool hasBackground() const;
    [[nodiscard]] QString tooltip() const { return tooltipText(hasBackground()); }
    [[nodiscard]] QString selectedFont() const;
    [[nodiscard]] QString colorText() const;
    [[nodiscard]] bool shadow() const;
    void setShadow(bool shadow);
    [[nodiscard]] qreal widthPct() const;
    void setWidthPct(qreal value);
    [[nodiscard]] qreal lineHeight() const;
    void setLineHeight(qreal value);
    [[nodiscard]] int align() const;
    void setAlign(int align);
    [[nodiscard]] QString widthLabel() const { return percentText(widthPct()); }
    [[nodiscard]] QString lineHeightLabel() const { return decimalText(lineHeight()); }
    [[nodiscard]] bool showsRemoveCover() const { return hasBackground(); }
    [[nodiscard]] bool showsRecrop() const { return !mOriginal.isNull() || hasBackground(); }
    [[nodiscard]] PlaylistValue preview() const;
    [[nodiscard]] QString playlistName() const;
    [[nodiscard]] std::optional<QPointF> titlePos() const;
    [[nodiscard]] qreal titleX() const { return titlePos().value_or(QPointF(0.5, 0.5)).x(); }
    [[nodiscard]] qreal titleY() const { return titlePos().value_or(QPointF(0.5, 0.5)).y(); }

    [[nodiscard]] bool isCropping() const noexcept { return mCropping && !mSource.isNull(); }
    [[nodiscard]] qreal zoom() const noexcept { return mZoom; }
    [[nodiscard]] qreal panX() const noexcept { return mPan.x(); }
    [[nodiscard]] qreal panY() const noexcept { return mPan.y(); }
    [[nodiscard]] QPointF pan() const noexcept { return mPan; }
    [[nodiscard]] bool applying() const noexcept { return mApplying; }
    [[nodiscard]] const QImage& source() const noexcept { return mSource; }
    [[nodiscard]] bool remembersPicture() const noexcept { return !mOriginal.isNull(); }
    [[nodiscard]] bool dropTargeted() const noexcept { return mDropTargeted; }
    void setDropTargeted(bool targeted) override;
    [[nodiscard]] bool acceptsDrops() const override { return !isCropping(); }

    Q_INVOKABLE void pickFont(const QString& key);
    Q_INVOKABLE void pickSwatch(const QString& hex);
    Q_INVOKABLE void editColor(const QString& text);
    Q_INVOKABLE void resetLineHeight();
    Q_INVOKABLE bool isSwatchSelected(const QString& hex) const;
    /** A change of the title drag: the pointer in preview points, Alt held or not. */
    Q_INVOKABLE void dragTitle(qreal x, qreal y, bool bypassSnapping);

    /** The preview's click: asks the chooser; a readable picture enters crop mode. */
    Q_INVOKABLE void chooseImage();
    /** Reads and decodes the file on a worker; a picture enters crop mode, remembered. */
    void acceptFile(const QString& path) override;
    void acceptBytes(QByteArray bytes) override;
    /** Enters crop mode at zoom 1, centred. */
    void beginCrop(const QImage& picture, bool remember);
    /** A decode's outcome: only the newest load may enter crop mode. */
    void sourceLoaded(quint64 generation, const QImage& picture, bool remember);

    Q_INVOKABLE void removeCover();
    Q_INVOKABLE void recrop();
    Q_INVOKABLE void cancelCrop();
    /** Writes the visible square; a second press while a write runs is ignored. */
    Q_INVOKABLE void applyCrop();
    void cropWritten(const std::optional<std::string>& path, const std::string& error);

    Q_INVOKABLE void panBy(qreal dx, qreal dy);
    Q_INVOKABLE void panEnded();
    Q_INVOKABLE void pinchBy(qreal magnification);
    Q_INVOKABLE void pinchEnded();
    Q_INVOKABLE void setZoom(qreal zoom);

signals:
    void detailsChanged();
    void chooserChanged();
    void fieldsChanged();
    void cropChanged();
    void dropTargetedChanged();

private:
    [[nodiscard]] PlaylistDetailsModel* sheet() const;
    void updateStyle(const std::function<void(CoverTitleStyle&)>& change);
    void loadFile(const QString& path, bool remember);
    [[nodiscard]] QSizeF pictureSize() const;

    QPointer<QObject> mDetails;
    QPointer<ImageFileChooser> mChooser;
    std::filesystem::path mCropFolder;
    QImage mSource;
    QImage mOriginal;
    bool mCropping = false;
    QPointF mPan;
    QPointF mPanStart;
    double mZoom = 1;
    double mZoomStart = 1;
    bool mDropTargeted = false;
    bool mApplying = false;
    quint64 mLoadGeneration = 0;
};

} // namespace vorrata

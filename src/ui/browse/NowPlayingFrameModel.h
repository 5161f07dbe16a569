#pragma once

#include "ui/kit/NowPlayingWalker.h"

#include <QObject>
#include <QRectF>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace vorrata {

/**
 * The now-playing frame's walk state for one song list: where the frame stands while it
 * glides to a new row (in rows from the top; absent when it rests on the playing row) and
 * how far it is raised (0 ... 1). The list's walk assigns both at every tick; an assignment
 * of the stored value notifies nobody, so the frame's layers redraw only on a change (a value
 * that is not a number always counts as a change). It is the frame a list's walk moves.
 * Main thread.
 */
class NowPlayingFrameModel : public QObject, public WalkFrame {
    Q_OBJECT
    QML_ELEMENT
    /** A number, or undefined while the frame rests. */
    Q_PROPERTY(QVariant walkPosition READ walkPositionValue WRITE setWalkPositionValue NOTIFY
                   walkPositionChanged FINAL)
    Q_PROPERTY(double lift READ lift WRITE setLift NOTIFY liftChanged FINAL)

public:
    explicit NowPlayingFrameModel(QObject* parent = nullptr);

    [[nodiscard]] std::optional<double> walkPosition() const noexcept override {
        return mWalkPosition;
    }
    [[nodiscard]] double lift() const noexcept override { return mLift; }
    void setWalkPosition(std::optional<double> value) override;
    void setLift(double value) override;
    /** Back at rest: no walk position, lift 0. */
    Q_INVOKABLE void reset() override;

    /**
     * The frame's rectangle in its container (FrameGeometry::rect) for the given inputs; an
     * empty rectangle when nothing is drawn. `restingIndex` below 0 means no playing row.
     * The layer passes `walkPosition` and `lift` itself so its binding follows them.
     */
    Q_INVOKABLE QRectF rect(const QVariant& walkPosition, double lift, int restingIndex,
                            double rowHeight, double containerWidth) const;

signals:
    void walkPositionChanged();
    void liftChanged();

private:
    [[nodiscard]] QVariant walkPositionValue() const;
    void setWalkPositionValue(const QVariant& value);

    std::optional<double> mWalkPosition;
    double mLift = 0;
};

} // namespace vorrata

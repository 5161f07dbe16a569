/*
 * Translates between the loosely typed values of the QML properties and the optional numbers
 * stored here. The property writer and reset both go through setWalkPosition and setLift, so the
 * change test and the signal sit in one place. The rectangle is worked out from its arguments
 * alone, not from the stored state.
 */
#include "ui/browse/NowPlayingFrameModel.h"

#include "ui/browse/FrameGeometry.h"

namespace vorrata {

namespace {

std::optional<double> numberOf(const QVariant& value) {
    if (!value.isValid() || value.isNull()) {
        return std::nullopt;
    }
    bool ok = false;
    // Text that reads as a number converts too: "2.5" gives 2.5, while "abc" clears ok and so
    // counts as absent.
    const double number = value.toDouble(&ok);
    return ok ? std::optional<double>(number) : std::nullopt;
}

} // namespace

NowPlayingFrameModel::NowPlayingFrameModel(QObject* parent) : QObject(parent) {}

void NowPlayingFrameModel::setWalkPosition(std::optional<double> value) {
    // NaN never equals itself, so an assigned NaN always notifies.
    if (value.has_value() == mWalkPosition.has_value() && (!value || *value == *mWalkPosition)) {
        return;
    }
    mWalkPosition = value;
    emit walkPositionChanged();
}

void NowPlayingFrameModel::setLift(double value) {
    if (value == mLift) {
        return;
    }
    mLift = value;
    emit liftChanged();
}

void NowPlayingFrameModel::reset() {
    // The position goes first, so a listener on its signal still reads the old lift.
    setWalkPosition(std::nullopt);
    setLift(0);
}

QVariant NowPlayingFrameModel::walkPositionValue() const {
    return mWalkPosition ? QVariant(*mWalkPosition) : QVariant();
}

void NowPlayingFrameModel::setWalkPositionValue(const QVariant& value) {
    setWalkPosition(numberOf(value));
}

QRectF NowPlayingFrameModel::rect(const QVariant& walkPosition, double lift, int restingIndex,
                                  double rowHeight, double containerWidth) const {
    const auto frame =
        FrameGeometry::rect(numberOf(walkPosition),
                            restingIndex >= 0 ? std::optional<int64_t>(restingIndex) : std::nullopt,
                            lift, rowHeight, containerWidth);
    return frame ? QRectF(frame->x, frame->y, frame->width, frame->height) : QRectF();
}

} // namespace vorrata

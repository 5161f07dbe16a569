import QtQuick
import Qt5Compat.GraphicalEffects

// Never made: the program loads it once its window is on screen (HeldEffects), which loads the
// effects' module and every effect type the views draw, so that each view's halos, shadows and
// masks then load at once.
Item {
    DropShadow {}
    GaussianBlur {}
    OpacityMask {}
    RectangularGlow {}
}

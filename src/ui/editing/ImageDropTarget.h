#pragma once

class QMimeData;

namespace vorrata {

/**
 * What an ImageDropArea hands its drags to: a picture tile's model. `acceptsDrops` false
 * refuses every drag (a tile that takes none at the moment).
 */
class ImageDropTarget {
public:
    virtual ~ImageDropTarget() = default;
    [[nodiscard]] virtual bool acceptsDrops() const { return true; }
    /** Whether the drop is taken; its bytes follow later. */
    virtual bool takeDrop(const QMimeData& mime) = 0;
    virtual void setDropTargeted(bool targeted) = 0;
};

} // namespace vorrata
